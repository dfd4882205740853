#!/usr/bin/env bash
# duskhollowctl.exe under Wine against the demo realm: install, check, a repair, and the launch
# of the client (a small Windows program standing in for the game).
#   ctl_demo_realm.sh WINE_RUN DUSKHOLLOWCTL_EXE FAKE_GAME_EXE REALM_SERVER_MJS
set -euo pipefail
wine_run=$1 ctl=$2 game_exe=$3 server=$4
work=$(mktemp -d)
realm_pid=""
cleanup() {
  [ -n "$realm_pid" ] && kill "$realm_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# Wine sets APPDATA from its own profile: this test's user is the prefix's, made fresh.
prefix=$(sed -n 's/^export WINEPREFIX="\(.*\)"$/\1/p' "$wine_run")
for folder in "$prefix"/drive_c/users/*/AppData/{Roaming,Local}/gg.tallowmere.launcher; do rm -rf "$folder"; done

node "$server" --port 0 --data "$work/realm" >"$work/realm.log" 2>&1 &
realm_pid=$!
for _ in $(seq 300); do
  url=$(sed -n 's/.*demo realm: listening on \(http[^ ]*\).*/\1/p' "$work/realm.log" | head -n1)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || fail "the demo realm did not start: $(cat "$work/realm.log")"
url=${url%/}
api=$url/api/launcher
manifest=$(curl -sf "$api/manifest") || fail "no manifest"
version=$(jq -r .version <<<"$manifest")

# invoke NAME JSON: the runner's last output line. Its output goes to a file: Wine hands a console
# program it starts (the stand-in game) the same output, which would hold a pipe open until the
# game ends (a minute).
invoke() {
  printf '%s' "$2" >"$work/args.json"
  "$wine_run" "$ctl" invoke "$1" - <"$work/args.json" >"$work/ctl.out" 2>"$work/ctl.err"
  tail -n1 "$work/ctl.out"
}
expect() {  # expect WHAT JQ_TEST LINE
  jq -e "$2" <<<"$3" >/dev/null || fail "$1: $3 $(tail -n5 "$work/ctl.err")"
  echo "ok   $1"
}

install=$work/Jeux/Crépuscule
args() { jq -cn --argjson m "$manifest" "{manifest: \$m} + $1"; }
line=$(invoke settings_set_install_dir "$(jq -cn --arg d "$(winpath "$install")" '{dir: $d}')")
expect "install folder chosen" '.ok == null' "$line"
expect "check before: install" '.ok.state == "install"' "$(invoke game_check "$(args '{}')")"
expect "install" '.ok == null' "$(invoke game_sync "$(args '{verify: false}')")"
expect "check after: play" '.ok.state == "play"' "$(invoke game_check "$(args '{}')")"

# A repair finds damage that keeps size and time.
damaged=$(jq -r '.files[0].path' <<<"$manifest")
original=$work/realm/client/$version/$damaged
cp -p "$install/$damaged" "$work/kept"
printf 'X' | dd of="$install/$damaged" bs=1 seek=10 conv=notrunc status=none
touch -r "$work/kept" "$install/$damaged"
cmp -s "$install/$damaged" "$original" && fail "the damage did not take"
expect "check trusts the record" '.ok.state == "play"' "$(invoke game_check "$(args '{}')")"
expect "repair" '.ok == null' "$(invoke game_sync "$(args '{verify: true}')")"
cmp -s "$install/$damaged" "$original" || fail "the repair did not restore $damaged"
echo "ok   repaired $damaged"

# The launch: the client's executable is a Windows program here.
executable=$(jq -r .executable <<<"$manifest")
records=$work/records
mkdir -p "$records"
cp "$game_exe" "$install/$executable"
printf '%s' "$(winpath "$records")" >"$install/$executable.records"
token=$(curl -sf -H 'Content-Type: application/json' -d '{"username":"maelis","password":"ember-vault-7","remember":false}' \
  "$api/session" | jq -r .token)
ticket=$(curl -sf -H 'Content-Type: application/json' -H "Authorization: Bearer $token" -d "{\"version\":\"$version\"}" \
  "$api/ticket" | jq -r .ticket)
[ -n "$ticket" ] && [ "$ticket" != null ] || fail "no ticket"
line=$(invoke game_launch "$(args "{ticket: \"$ticket\", account: \"maelis\", locale: \"frFR\"}")")
expect "launch" '.ok == null' "$line"
for _ in $(seq 300); do [ -e "$records/started" ] && break; sleep 0.1; done
[ -e "$records/started" ] || fail "the game did not start"
touch "$records/exit"
grep -q "SET accountName \"MAELIS#$ticket\"" "$records/Config.wtf" || fail "no login line: $(cat "$records/Config.wtf")"
grep -q 'SET realmlist "127.0.0.1"' "$records/Config.wtf" || fail "no realm line"
grep -q 'SET locale "frFR"' "$records/Config.wtf" || fail "no language line"
[ "$(cat "$records/argc")" = "0" ] || fail "arguments given: $(cat "$records/argc")"
case $(tr -d '\r\n' <"$records/cwd") in
  *Crépuscule) echo "ok   started in the install folder with its configuration" ;;
  *) fail "started in $(cat "$records/cwd")" ;;
esac
