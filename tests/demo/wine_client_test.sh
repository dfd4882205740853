#!/usr/bin/env bash
# The Linux launcher and a Windows game: the headless runner installs the demo realm's Windows
# stand-in client, then starts it through Wine in a prefix of the launcher's own. Without Wine,
# or with a chosen Wine command that cannot run, the launch answers "launch" and the log says why.
#   wine_client_test.sh DUSKHOLLOWCTL WINDOWS_CLIENT_EXE REALM_SERVER_MJS
set -uo pipefail
ctl=$1 client_exe=$2 server=$3
for tool in wine wineserver node jq curl; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: run scripts/setup"; exit 1; }
done
wine_program=$(command -v wine)
work=$(mktemp -d)
realm_pid=""
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home
prefix=$XDG_DATA_HOME/gg.tallowmere.launcher/wine
log_file=$XDG_DATA_HOME/gg.tallowmere.launcher/logs/Duskhollow.log
cleanup() {
  [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null
  [ -n "$realm_pid" ] && kill "$realm_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# No window, no offer to fetch Mono or Gecko, no menu entries: the game is a console stand-in.
unset DISPLAY WAYLAND_DISPLAY WINEPREFIX
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" DEMO_CLIENT_SECONDS=600

fail() { echo "FAIL $*"; [ -f "$log_file" ] && tail -n 5 "$log_file"; exit 1; }
ok() { echo "ok   $1"; }
# wait_for SECONDS command...: polls until the command succeeds
wait_for() {
  local end=$((SECONDS + $1))
  until "${@:2}"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}
# invoke NAME JSON [PATH]: the runner's last line, with PATH for the launcher as given
invoke() {
  printf '%s' "$2" >"$work/args.json"
  PATH=${3:-$PATH} "$ctl" invoke "$1" - <"$work/args.json" 2>>"$work/ctl.err" | tail -n1
}
expect() {  # WHAT JQ_TEST LINE
  jq -e "$2" <<<"$3" >/dev/null || fail "$1: $3"
  ok "$1"
}

node "$server" --port 0 --data "$work/realm" --windows-client "$client_exe" >"$work/realm.log" 2>&1 &
realm_pid=$!
realm_url() { url=$(sed -n 's/.*demo realm: listening on \(http[^ ]*\).*/\1/p' "$work/realm.log" | head -n1); [ -n "$url" ]; }
wait_for 60 realm_url || fail "the demo realm did not start: $(cat "$work/realm.log")"
api=${url%/}/api/launcher
manifest=$(curl -sf "$api/manifest") || fail "no manifest"
[ "$(jq -r .executable <<<"$manifest")" = Duskhollow.exe ] || fail "the realm publishes $(jq -r .executable <<<"$manifest")"
args() { jq -cn --argjson m "$manifest" "{manifest: \$m} + $1"; }

install=$work/Jeux/Crépuscule
expect "install folder chosen" '.ok == null' "$(invoke settings_set_install_dir "$(jq -cn --arg d "$install" '{dir: $d}')")"
expect "the Windows client installs" '.ok == null' "$(invoke game_sync "$(args '{verify: false}')")"
expect "and is ready to play" '.ok.state == "play"' "$(invoke game_check "$(args '{}')")"

ticket() {
  local token
  token=$(curl -sf -H 'Content-Type: application/json' -d '{"username":"maelis","password":"ember-vault-7","remember":false}' \
    "$api/session" | jq -r .token)
  curl -sf -H 'Content-Type: application/json' -H "Authorization: Bearer $token" \
    -d "$(jq -cn --arg v "$(jq -r .version <<<"$manifest")" '{version: $v}')" "$api/ticket" | jq -r .ticket
}
launch_args() { args "{ticket: \"$1\", account: \"maelis\", locale: \"frFR\"}"; }

# No Wine on PATH: refused before the ticket is written anywhere.
mkdir -p "$work/empty"
t=$(ticket)
expect "without Wine the launch answers launch" '.error == "launch"' "$(invoke game_launch "$(launch_args "$t")" "$work/empty")"
grep -q "launch: $install/Duskhollow.exe: a Windows program needs Wine to start, and no wine is on PATH: install Wine (Debian, Ubuntu: sudo apt install wine)" "$log_file" ||
  fail "the log does not say that Wine is needed"
ok "the log says Wine is needed and how to install it"
[ ! -e "$install/WTF/Config.wtf" ] || fail "the ticket was written although nothing could read it"
grep -q "$t" "$log_file" && fail "the ticket is in the log"

# A chosen command that does not exist.
missing=$work/nowhere/wine
expect "a chosen command is stored and shown as not found" \
  ".ok == {chosen: \"$missing\", program: null, version: null}" \
  "$(invoke settings_set_wine "$(jq -cn --arg c "$missing" '{command: $c}')")"
expect "with it the launch answers launch" '.error == "launch"' "$(invoke game_launch "$(launch_args "$(ticket)")")"
grep -q "a Windows program needs Wine to start, and the chosen Wine command $missing cannot be run" "$log_file" ||
  fail "the log does not name the chosen command"
ok "the log names the chosen command that cannot run"
expect "a relative command is refused" '.error | test("settings_set_wine")' \
  "$(invoke settings_set_wine '{"command": "bin/wine"}')"

# Back to the wine on PATH.
expect "the wine on PATH, with its version" \
  ".ok.chosen == null and .ok.program == \"$wine_program\" and (.ok.version | startswith(\"wine-\"))" \
  "$(invoke settings_set_wine '{"command": null}')"
t=$(ticket)
expect "the launch through Wine answers at once" '.ok == null' "$(invoke game_launch "$(launch_args "$t")")"
seen=$install/client-seen.json
# A new prefix takes Wine tens of seconds to make, longer on a busy machine.
wait_for 400 test -s "$seen" || fail "the Windows client did not start under Wine"
win_install="Z:${install//\//\\}"
jq -e --arg cwd "$win_install" --arg exe "$win_install\\Duskhollow.exe" --arg login "MAELIS#$t" \
  '.cwd == $cwd and .executable == $exe and .args == [] and .configFound and .crlf and
   .settings.realmlist == "127.0.0.1" and .settings.accountName == $login and .settings.locale == "frFR"' "$seen" >/dev/null ||
  fail "the client saw: $(cat "$seen")"
ok "the client ran in its folder, with no arguments, and read the realm, the ticket and the language"
[ "$(stat -c %a "$prefix")" = 700 ] && [ -d "$prefix/drive_c" ] || fail "the prefix $prefix is not a private one of ours: $(ls -ld "$prefix" 2>&1; ls "$prefix" 2>&1)"
ok "the prefix is the launcher's own, private"
grep -q "$t" "$log_file" && fail "the ticket is in the log"

# A chosen command is the one that starts the game.
mkdir -p "$work/bin"
printf '#!/bin/sh\n: > "%s"\nexec "%s" "$@"\n' "$work/chosen-used" "$wine_program" >"$work/bin/my-wine"
chmod +x "$work/bin/my-wine"
pid_before=$(jq .pid "$seen")
expect "another Wine chosen" ".ok.chosen == \"$work/bin/my-wine\" and .ok.program == \"$work/bin/my-wine\"" \
  "$(invoke settings_set_wine "$(jq -cn --arg c "$work/bin/my-wine" '{command: $c}')")"
expect "the launch with it" '.ok == null' "$(invoke game_launch "$(launch_args "$(ticket)")")"
started_again() { [ -e "$work/chosen-used" ] && [ "$(jq .pid "$seen" 2>/dev/null)" != "$pid_before" ]; }
wait_for 300 started_again || fail "the chosen Wine did not start the client"
ok "the chosen Wine started the client"
echo "all passed"
