#!/usr/bin/env bash
# A Windows player's first evening, end to end: duskhollow.exe under Wine with the WebView2
# stand-in (the real page in headless Chromium), driven as a player clicks, against the demo
# realm on the built-in site origin publishing a Windows client: log in, install, play, a repair
# in the window, settings that survive a restart, a support report, and quit from the tray.
# Usage: player_test.sh REPO STAND_IN_EXE CTL_EXE FAKE_GAME_EXE PREFIX ORIGIN
set -u
repo=$1 stand_in=$2 ctl=$3 game=$4 prefix=$5 origin=${6%/}
. "$repo/tests/windows/stand_in_session.sh"
demo_port "$origin"
deadline=$((SECONDS + 540))
logs=("$work/realm.log")

make_prefix
install_dir=$prefix/drive_c/Games/Duskhollow
rm -rf "$install_dir"
start_display
start_tray
start_host
serve_demo_realm "the demo realm serves $origin with a Windows client" --rate 2097152 --windows-client "$game"
curl -sf "$origin/api/launcher/manifest" >"$work/manifest.json" && jq -e '.files | length > 0' "$work/manifest.json" >/dev/null
check "the realm publishes a client manifest" $? "$(head -c 300 "$work/manifest.json")"
exe=$(jq -r .executable "$work/manifest.json")

files_match() {
  jq -r --arg exe "$exe" '.files[] | select(.path != $exe) | "\(.sha256)  \(.path)"' "$work/manifest.json" >"$work/sums" &&
    (cd "$install_dir" && sha256sum --quiet --strict -c "$work/sums")
}

# 1. The login page, the realm online.
start_launcher
attach_page
check "the launcher opens with its page" $? "$(no_page)"
[ -n "$wd_session" ] || finish
within 60 'view_is ".url == \"duskhollow://app/\" and .heading == \"Log in\" and (.loginRealm // \"\" | contains(\"online\"))"'
check "logged out, on the login page, the realm online" $? "$view"

# 2. Log in; the home page offers the install.
type_into '#username' maelis && type_into '#password' ember-vault-7 && press 'form button[type=submit]'
within 60 'view_is ".url == \"duskhollow://app/home\" and .title == \"The game is not installed yet\" and .button == \"Install\""'
check "the player logs in and is offered the install" $? "$view"

# 3. Install, seen under way, then every file is the manifest's.
press 'button.main'
# The check before it can take a minute or more on two busy cores under Wine.
within 240 'view_is "(.title | test(\"^Downloading · [0-9]+ %$\")) and .button == \"Pause\""'
check "the download shows its percentage and the pause button" $? "$view"
curl -sf -X POST "$origin/__demo/switch?rate=0" >/dev/null
within 180 'view_is ".title == \"The game is up to date\" and .button == \"Play\" and .disabled == false"'
check "the install ends ready to play" $? "$view"
files_match >"$work/match.out" 2>&1
check "every file of the manifest is in the install folder, its digest right" $? "$(head -3 "$work/match.out")"
wd_get screenshot | jq -r . | base64 -d >"${TMPDIR:-/tmp}/duskhollow-windows-home.png" 2>/dev/null

# 4. Play: the client (a small Windows program) starts in the install folder with its login line.
records=$work/records
mkdir -p "$records"
printf 'Z:%s' "${records//\//\\}" >"$install_dir/$exe.records"
press 'button.main'
within 60 '[ -e "$records/started" ]'
check "the player presses play and the client starts" $? "$(read_view; echo "$view")"
grep -q 'SET accountName "MAELIS#[2-7A-Z]\{16\}"' "$records/Config.wtf" 2>/dev/null
check "its Config.wtf carries the account and a one-time ticket" $? "$(cat "$records/Config.wtf" 2>&1 | head -5)"
touch "$records/exit"
within 60 'view_is ".button == \"Play\" and .disabled == false"'
check "once the client ends, play is offered again" $? "$view"

# 5. A repair from the window restores a damaged file.
damaged=$(jq -r --arg exe "$exe" '[.files[] | select(.path != $exe and .size > 0)][0].path' "$work/manifest.json")
size=$(stat -c %s "$install_dir/$damaged")
head -c "$size" /dev/zero | tr '\0' 'D' >"$install_dir/$damaged"
# And a file the manifest does not name, which the repair sets aside.
printf 'an old patch' >"$install_dir/Data/patch-old.MPQ"
status_line() { wd_async 'arguments[arguments.length - 1](document.querySelector(".status-line")?.textContent.replace(/\s+/g, " ").trim() ?? null)'; }
press 'header a[href="/settings"]' && within 60 'element ".repair-link" | grep -q .' && press '.repair-link'
within 120 '[ "$(status_line)" = "\"Done · 100 %\"" ]'
check "the repair page checks every file and ends done" $? "$(status_line)"
files_match >"$work/match.out" 2>&1
check "and $damaged is whole again" $? "$(head -3 "$work/match.out")"
[ ! -e "$install_dir/Data/patch-old.MPQ" ] && [ -f "$install_dir/Removed files/Data/patch-old.MPQ" ]
check "a file the manifest does not name is set aside into Removed files" $? "$(ls -R "$install_dir/Removed files" 2>&1 | head -5)"
# Its notice opens that folder with the system's file manager (Wine's explorer here).
folder_window() { xdotool search --name '^Removed files$' 2>/dev/null | head -1; }
within 60 'element ".set-aside button.btn-light" | grep -q .' && press '.set-aside button.btn-light'
within 60 '[ -n "$(folder_window)" ]'
check "and its notice opens the folder" $? "$(xdotool search --name . getwindowname %@ 2>/dev/null | sort -u | tr '\n' '|')"
[ -n "$(folder_window)" ] && xdotool windowclose "$(folder_window)" 2>/dev/null

# 6. Settings survive a restart: French, and a speed limit.
list_open() { wd_async "arguments[arguments.length - 1](document.querySelector('#$1-list')?.matches(':popover-open') ?? false)" | jq -e '. == true' >/dev/null; }
choose() { press "#$1" && within 30 "list_open $1" && press "#$1-list [data-value=\"$2\"]"; }
lang() { wd_async 'arguments[arguments.length - 1](document.documentElement.lang)'; }
press 'header a[href="/settings"]'
choose language fr && within 60 '[ "$(lang)" = "\"fr\"" ]'
check "the player switches to French" $? "$(lang)"
choose bandwidthMbps 5
settings_file=$(user_folder Roaming)/settings.json
within 60 'jq -e ".bandwidthMbps == 5" "$settings_file" >/dev/null 2>&1'
check "and sets a 5 MB/s limit, which is saved" $? "$(cat "$settings_file" 2>&1)"
# Start at log-on: the Run key of the user's registry names the launcher with "--minimized".
run_entry() { DISPLAY= wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Duskhollow 2>/dev/null | tr -d '\r' | grep REG_SZ; }
autostart() { wd_async 'arguments[arguments.length - 1](document.querySelector("input[name=autostart]")?.checked ?? null)'; }
press 'label:has(input[name=autostart]) .name'
within 60 '[ "$(autostart)" = true ] && run_entry | grep -q "duskhollow.exe\"\? --minimized$"'
check "start at log-on writes the Run entry" $? "$(autostart) $(run_entry)"
press 'label:has(input[name=autostart]) .name'
within 60 '[ "$(autostart)" = false ] && [ -z "$(run_entry)" ]'
check "and switched off removes it" $? "$(autostart) $(run_entry)"
tray() { host_call shell:test.tray "$1"; }
within 60 'tray "{}" | jq -e ".ok == {open: \"Ouvrir\", quit: \"Quitter\"}" >/dev/null'
check "the notification icon's menu speaks French" $? "$(tray '{}')"
tray '{"activate": "quit"}' >/dev/null
wait_for 'ended "$launcher_pid"' 300
check "Quit in the notification icon's menu ends the launcher" $? "still running"
launcher_code
code=$?
[ "$code" -eq 0 ]
check "with exit code 0" $? "exit code $code"
launcher_pid=""
start_launcher
attach_page || { check "started again, the launcher opens with its page" 1 "$(no_page)"; finish; }
within 60 'view_is ".url == \"duskhollow://app/home\" and .lang == \"fr\" and .disabled == false"'
check "started again: still logged in, in French, ready to play" $? "$view"
jq -e ".bandwidthMbps == 5" "$settings_file" >/dev/null 2>&1
check "the speed limit is kept" $? "$(cat "$settings_file" 2>&1)"

# The game folder is changed with the system's folder chooser (Wine's), the path typed in.
chooser() { xdotool search --classname duskhollow.exe 2>/dev/null | while read -r id; do
    name=$(xdotool getwindowname "$id" 2>/dev/null)
    [ -n "$name" ] && [ "$name" != Duskhollow ] && [ "$name" != "Default IME" ] && [ "$(map_state "$id")" = IsViewable ] &&
      { echo "$id"; break; }
  done; }
folder_value() { wd_async 'arguments[arguments.length - 1](document.querySelector(".folder input")?.value ?? null)'; }
moved=$prefix/drive_c/Games/Duskhollow-moved
rm -rf "$moved" && mkdir -p "$moved"
press 'header a[href="/settings"]' && within 60 'element ".folder button" | grep -q .' && press '.folder button'
within 60 '[ -n "$(chooser)" ]'
check "Change opens the system's folder chooser" $? "$(xdotool search --name . getwindowname %@ 2>/dev/null | sort -u | tr '\n' '|')"
c=$(chooser)
[ -n "$c" ] && xdotool windowactivate --sync "$c" 2>/dev/null && xdotool type --delay 20 'C:\Games\Duskhollow-moved' && xdotool key Return
moved_to() { [ "$(folder_value | jq -r .)" = 'C:\Games\Duskhollow-moved' ] && [ "$(jq -r .installDir "$settings_file" 2>/dev/null)" = 'C:\Games\Duskhollow-moved' ]; }
within 60 moved_to
check "the folder chosen there is the game's folder, and saved" $? "$(folder_value) $(jq -c .installDir "$settings_file" 2>&1)"

# 7. A link of an article goes to the system's browser, through Wine's to the desktop's handler,
# which here only writes the address down.
opened=$work/opened.txt
mkdir -p "$XDG_DATA_HOME/applications"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened" >"$work/browser.sh"
chmod +x "$work/browser.sh"
printf '[Desktop Entry]\nType=Application\nName=Test browser\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n' \
  "$work/browser.sh" >"$XDG_DATA_HOME/applications/duskhollow-test-browser.desktop"
printf '[Default Applications]\nx-scheme-handler/http=duskhollow-test-browser.desktop\nx-scheme-handler/https=duskhollow-test-browser.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"
press 'a.tab[href="/home"]' && within 60 'element "a.card[href^=\"/article?slug=\"]" | grep -q .' && press 'a.card[href^="/article?slug="]'
within 60 'element ".prose a" | grep -q .' && press '.prose a'
within 60 '[ -s "$opened" ]'
check "a link in an article opens in the system's browser" $? "nothing opened; $(launcher_log | tail -3)"
grep -qE "^$origin/[a-z]+/[a-z-]+$" "$opened"
check "which is handed the link's site address" $? "$(cat "$opened" 2>/dev/null)"

# 8. A support report reaches the realm.
support_state() { wd_async 'arguments[arguments.length - 1](document.querySelector("button.support")?.dataset.state ?? null)'; }
press 'header a[href="/settings"]' && within 60 'element "button.support" | grep -q .' && press 'button.support'
within 60 '[ "$(support_state)" = "\"sent\"" ] && [ -n "$(ls -A "$work/realm/support" 2>/dev/null)" ]'
check "a support report is sent to the realm" $? "button $(support_state); $(ls "$work/realm/support" 2>&1 | head -3)"
grep -rq "launcher 0\.\|started" "$work/realm/support" 2>/dev/null
check "with the launcher's log in it" $? "$(head -c 300 "$(ls -d "$work/realm/support"/* 2>/dev/null | head -1)" 2>&1)"

# Secrets stay out of the logs.
! launcher_log | grep -qF ember-vault-7
check "the password is not in the launcher's log" $? "found"
finish
