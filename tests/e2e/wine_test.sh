#!/usr/bin/env bash
# A Linux player and the realm's Windows client, in the real window: log in, install the client,
# pick another Wine command in the settings through the file chooser, press Play, and the game
# starts through that Wine in the launcher's own prefix with the realm and its one-time login.
set -u
launcher=$1 windows_client=$2 origin=${3%/}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_session.sh"
wine_program=$(command -v wine) || { echo "FAIL wine is missing: run scripts/setup"; exit 1; }
# What the game inherits from the launcher: no offer to fetch Mono or Gecko, no menu entries,
# and a stand-in that ends by itself.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" DEMO_CLIENT_SECONDS=300
unset WINEPREFIX
install_dir=$HOME/Games/Duskhollow
prefix=$XDG_DATA_HOME/gg.tallowmere.launcher/wine
logs=$XDG_DATA_HOME/gg.tallowmere.launcher/logs
launcher_pid=""
finish() {
  [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null
  wd_stop
  if [ -n "$launcher_pid" ] && kill -0 "$launcher_pid" 2>/dev/null; then
    kill "$launcher_pid"
    wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 300
  fi
  if [ "$failures" -gt 0 ]; then
    for f in "$logs"/* "$work/realm.log" "$work/webdriver.log"; do
      [ -f "$f" ] && { echo "---- $f"; tail -40 "$f"; } >&2
    done
  fi
  cleanup
}
trap finish EXIT
trap 'exit 1' TERM INT HUP

deadline=$((SECONDS + 780))

# The realm publishes its Windows stand-in as the client.
serve_demo_realm "the demo realm serves $origin with its Windows client" --windows-client "$windows_client"
curl -sf "$origin/api/launcher/manifest" | jq -e '.executable == "Duskhollow.exe"' >/dev/null
check "the manifest names Duskhollow.exe" $? "$(curl -s "$origin/api/launcher/manifest" | head -c 300)"

# The Wine the player will pick: records what it is asked to start, then is the system's.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\nexec "%s" "$@"\n' "$work/my-wine-used" "$wine_program" >"$work/bin/my-wine"
chmod +x "$work/bin/my-wine"

wd_open "$launcher"

within 30 'element "#username" | grep -q .'
type_into '#username' maelis && type_into '#password' ember-vault-7 && press 'form button[type=submit]'
within 40 'view_is ".title == \"The game is not installed yet\" and .button == \"Install\" and .disabled == false"'
check "logged in, the home page offers the install" $? "$view"
press 'button.main'
within 180 'view_is ".title == \"The game is up to date\" and .button == \"Play\" and .disabled == false"'
check "the Windows client installs" $? "$view"

press 'header a[href="/settings"]'
within 30 "view_is '.wine == $(json_text "$wine_program") and (.wineNote | startswith(\"Found on PATH · wine-\"))'"
check "the settings page shows the wine on PATH and its version" $? "$view"
press '[data-testid=wine] button:last-child'
within 60 'host_call shell:test.dialog "$(jq -nc --arg f "$work/bin/my-wine" "{file: \$f}")" | jq -e "has(\"ok\")" >/dev/null'
check "Choose opens the file chooser, which picks $work/bin/my-wine" $? "$(host_call shell:test.dialog '{}')"
within 60 "view_is '.wine == $(json_text "$work/bin/my-wine") and (.wineNote | startswith(\"Chosen by you · wine-\"))'" &&
  jq -e --arg c "$work/bin/my-wine" '.wineCommand == $c' "$XDG_CONFIG_HOME/gg.tallowmere.launcher/settings.json" >/dev/null
check "the chosen Wine is shown with its version and saved" $? "$view $(cat "$XDG_CONFIG_HOME/gg.tallowmere.launcher/settings.json" 2>&1)"

press 'header a[href="/home"]'
within 30 'view_is ".button == \"Play\" and .disabled == false"'
press 'button.main'
check "the player presses play" $? "$view"
seen=$install_dir/client-seen.json
# Wine makes the new prefix first: tens of seconds, more on a busy machine.
within 600 '[ -s "$seen" ]'
check "the Windows game starts under Wine" $? "no $seen; $view; $(tail -3 "$logs/Duskhollow.log" 2>/dev/null)"
grep -qF "$install_dir/Duskhollow.exe" "$work/my-wine-used" 2>/dev/null
check "through the chosen Wine" $? "$(cat "$work/my-wine-used" 2>&1)"
ticket_ok=$(jq -r '.settings.accountName // ""' "$seen" 2>/dev/null | grep -cE '^MAELIS#[2-7][A-Z2-7]{15}$')
jq -e --arg cwd "Z:${install_dir//\//\\}" '.cwd == $cwd and .args == [] and .settings.realmlist == "127.0.0.1"' "$seen" >/dev/null &&
  [ "$ticket_ok" = 1 ]
check "in the install folder, no arguments, with the realm and a one-time login" $? "$(jq -c '{cwd, args}' "$seen" 2>&1)"
[ "$(stat -c %a "$prefix" 2>/dev/null)" = 700 ] && [ -d "$prefix/drive_c" ]
check "in the launcher's own private prefix $prefix" $? "$(ls -ld "$prefix" 2>&1)"
ticket=$(jq -r '.settings.accountName // "" | sub("^[^#]*#"; "")' "$seen" 2>/dev/null)
[ -n "$ticket" ] && ! grep -rqF "$ticket" "$logs"
check "the ticket is in no log" $? "found in $logs"

if grep -q "runtime error\|AddressSanitizer" "$work/webdriver.log"; then
  check "no sanitizer report" 1 "$(grep -h -A30 "runtime error\|AddressSanitizer" "$work/webdriver.log")"
fi
exit $((failures > 0))
