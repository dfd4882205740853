#!/usr/bin/env bash
# Quitting while the game downloads: the window closes at once, the run is stopped first, and
# every byte received stays in the partial file, which the next run resumes from. The real
# window against the demo realm, slowed down, driven through WebDriver (test builds only).
# Usage: quit_test.sh DUSKHOLLOW DUSKHOLLOWCTL ORIGIN
set -u
launcher=$1 ctl=$2 origin=${3%/}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_session.sh"
install_dir=$HOME/Games/Duskhollow
logs=$XDG_DATA_HOME/gg.tallowmere.launcher/logs
realm_pid="" launcher_pid=""
deadline=$((SECONDS + 200))
finish() {
  wd_stop
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
  if [ "$failures" -gt 0 ]; then
    for f in "$logs"/* "$work/realm.log" "$work/webdriver.log"; do [ -f "$f" ] && { echo "---- $f"; tail -30 "$f"; } >&2; done
  fi
  cleanup
}
trap finish EXIT
trap 'exit 1' TERM INT HUP

serve_demo_realm "the demo realm serves $origin" --rate 65536
curl -sf "$origin/api/launcher/manifest" >"$work/manifest.json"
check "the realm publishes a client manifest" $? ""
# a close ends the program, as it does with the tray icon off
"$ctl" invoke settings_set_options '{"minimizeOnLaunch":true,"bandwidthMbps":0,"autoUpdate":false,"closeToTray":false}' >/dev/null

wd_open "$launcher"
within 30 '[ "$(wd_get url)" = "\"duskhollow://app/\"" ]'

# The run, started as the home page starts it: the manifest to game_sync through the bridge.
wd_async "window.__LAUNCHER_HOST__.invoke('game_sync', {manifest: $(cat "$work/manifest.json"), verify: false}).catch(() => {});
  arguments[arguments.length - 1](true)" >/dev/null
partial() { find "$install_dir" -name '*.part' -size +16k 2>/dev/null | head -1; }
within 60 '[ -n "$(partial)" ]'
check "the download is under way, into a partial file" $? "$(find "$install_dir" 2>&1 | head)"
part=$(partial)

wd_async "window.__LAUNCHER_HOST__.invoke('shell:window.close', {}).catch(() => {}); arguments[arguments.length - 1](true)" >/dev/null
within 30 '! kill -0 "$launcher_pid" 2>/dev/null'
check "a close during the run ends the launcher" $? "still running"
grep -q "quit: stopping the run under way first" "$logs/launcher.log" && grep -q "quit: the run has stopped" "$logs/launcher.log"
check "after stopping the run first" $? "$(grep quit: "$logs/launcher.log")"
grep -q "cancelled" "$logs/launcher.log"
check "which ended as cancelled" $? "$(tail -5 "$logs/launcher.log")"

# What the partial file holds is the file's own beginning: the next run resumes from it.
curl -sf -X POST "$origin/__demo/switch?rate=0" >/dev/null  # the reference copy at full speed
name=${part#"$install_dir/"}
name=${name%.part}
size=$(stat -c %s "$part")
url=$(jq -r --arg p "$name" '.baseUrl + $p' "$work/manifest.json")
curl -sf -r "0-$((size - 1))" "$url" -o "$work/head" && cmp -s "$work/head" "$part"
check "the partial file keeps the $size bytes received, the file's own" $? "$(cmp "$work/head" "$part" 2>&1)"
"$ctl" invoke game_check "{\"manifest\": $(cat "$work/manifest.json")}" | jq -e --argjson s "$size" '.ok.plan.heldBytes >= $s' >/dev/null
check "and the check counts them as already downloaded" $? "$("$ctl" invoke game_check "{\"manifest\": $(cat "$work/manifest.json")}" | jq -c .ok.plan.heldBytes)"

if grep -q "runtime error\|AddressSanitizer" "$work/webdriver.log"; then
  check "no sanitizer report" 1 "$(grep -A30 "runtime error\|AddressSanitizer" "$work/webdriver.log")"
fi
exit $((failures > 0))
