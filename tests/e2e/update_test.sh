#!/usr/bin/env bash
# The launcher updates itself from the demo realm's signed feed, in the real window: a test
# build that reports an older version finds the published launcher; ended by SIGTERM during the
# download, it leaves no partial file, nor does an earlier killed launcher; a tampered file is
# refused at the automatic install and the launcher runs on unchanged; the good one, installed
# from the update button with its progress, replaces the program on disk and the launcher
# starts again from it.
set -u
launcher=$1 version=$2 origin=${3%/} key=${4:-}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "$key" ] || [ ! -f "$key" ]; then
  echo "skip: this build trusts no development update key"
  exit 77
fi

. "$here/window_session.sh"
logs=$XDG_DATA_HOME/gg.tallowmere.launcher/logs
launcher_pid=""
finish() {
  wd_stop
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
  if [ "$failures" -gt 0 ]; then
    for f in "$logs"/launcher.log "$work/realm.log" "$work/webdriver.log"; do
      [ -f "$f" ] && { echo "---- $f"; tail -30 "$f"; } >&2
    done
  fi
  cleanup
}
trap finish EXIT
trap 'exit 1' TERM INT HUP

# The program the player runs lives in a folder of its own, which the update may rewrite.
app=$work/app
mkdir -p "$app"
cp "$launcher" "$app/duskhollow"
chmod 0755 "$app/duskhollow"
cp "$app/duskhollow" "$work/original"
# What a launcher killed during a download leaves beside the program.
head -c 100000 /dev/urandom >"$app/.duskhollow.update-999"
published=$work/realm/launcher-update/duskhollow-$version-linux-x86_64

serve_demo_realm "the demo realm publishes $version, sent slowly" --launcher-update slow \
  --launcher "$launcher" --launcher-version "$version" --update-key "$key"

export DUSKHOLLOW_TEST_VERSION=0.0.1  # this copy pretends to be older than the published one
wd_open "$app/duskhollow"

run() {
  wd_async "const done = arguments[arguments.length - 1]; const host = window.__LAUNCHER_HOST__; $1"
}
log_has() { grep -q "$1" "$logs/launcher.log" 2>/dev/null; }

# The automatic install at the first frame starts on the slow file; the session ends meanwhile.
receiving() { find "$app" -name '.duskhollow.update-*' ! -name '.duskhollow.update-999' -size +0 | grep -q .; }
wait_for receiving 900
check "the automatic install is receiving the update" $? "$(ls -la "$app")"
[ ! -e "$app/.duskhollow.update-999" ]
check "the partial file of a killed launcher is removed at start" $? "$(ls -la "$app")"
kill -TERM "$launcher_pid"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 300
check "SIGTERM during the download ends the launcher" $? "pid $launcher_pid still runs"
cmp -s "$app/duskhollow" "$work/original" && [ "$(ls -A "$app")" = duskhollow ]
check "and removes the partial update file" $? "$(ls -la "$app")"
wd_stop
curl -sf -X POST "$origin/__demo/switch?launcher-update=tampered" >/dev/null
wd_start "$app/duskhollow"
[ -n "$wd_session" ] || exit 1
launcher_pid=$(pgrep -P "$wd_pid" -x duskhollow)

# The automatic install at the first frame fetches the tampered file and refuses it.
wait_for 'log_has "updater: the update file does not match its signature"' 900
check "the automatic install refuses the tampered file" $? "$(tail -5 "$logs/launcher.log" 2>/dev/null)"
cmp -s "$app/duskhollow" "$work/original" && [ "$(ls -A "$app")" = duskhollow ]
check "the program on disk is untouched, nothing is left beside it" $? "$(ls -la "$app")"
kill -0 "$launcher_pid" 2>/dev/null && [ "$(run 'done(document.readyState)')" = '"complete"' ]
check "the launcher keeps running" $? "pid $launcher_pid"
wait_for '[ "$(run "done(document.querySelector(\"button.update.refused\")?.disabled ?? null)")" = false ]' 300
check "the update button says the file was refused and offers to check again" $? "$(run 'done(document.querySelector("button.update")?.outerHTML ?? null)')"

# Now the good file; the player presses the button, which reads the feed again, and watches the progress.
curl -sf -X POST "$origin/__demo/switch?launcher-update=on" >/dev/null
events=$(run 'const seen = [];
  host.listen("updater-progress", (e) => {
    seen.push(e.payload.event === "Progress" ? "Progress" : e.payload.event + " " + JSON.stringify(e.payload.data ?? null));
    if (e.payload.event === "Finished") done(seen.filter((s, i) => s !== "Progress" || seen[i - 1] !== "Progress"));
  }).then(() => document.querySelector("button.update").click());')
size=$(stat -c %s "$published" 2>/dev/null)
[ "$events" = "[\"Started {\\\"contentLength\\\":$size}\",\"Progress\",\"Finished null\"]" ]
check "the install reports Started with the size, its progress, then Finished" $? "$events"

wait_for '[ "$(grep -c "launcher .* started" "$logs/launcher.log")" -ge 3 ]' 600
check "the launcher starts again" $? "$(grep "started\|updater" "$logs/launcher.log")"
cmp -s "$app/duskhollow" "$published" && [ "$(stat -c %a "$app/duskhollow")" = 755 ] && [ "$(ls -A "$app")" = duskhollow ]
check "the program on disk is the published one, its mode kept" $? "$(ls -la "$app")"
exe=$(readlink "/proc/$launcher_pid/exe")
[ "$exe" = "$app/duskhollow" ]
check "the running launcher is the new program" $? "$exe"
sleep 2
[ "$(grep -c "updater: .* is in place" "$logs/launcher.log")" = 1 ] && kill -0 "$launcher_pid"
check "the restarted launcher tells its own version and installs nothing more" $? "$(grep updater "$logs/launcher.log")"

[ "$failures" -eq 0 ]
