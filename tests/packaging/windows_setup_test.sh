#!/usr/bin/env bash
# The Windows setup program under Wine, as a player and the self-update meet it: a silent first
# install, a passive update over a launcher that is still closing, the restart switch, and the
# uninstaller. Two setup programs (1.0.0 and 2.0.0) pack a small stand-in launcher that writes its
# version and arguments to a report file each time it starts.
#   windows_setup_test.sh REPO_ROOT WORK_DIR     (the Wine prefix is kept in WORK_DIR/prefix)
set -u
root=$1 work=$2
mkdir -p "$work"
work=$(cd "$work" && pwd)

. "$root/tests/packaging/setup_session.sh"

# Stand-ins and the two setup programs, built while a new prefix boots.
builds=()
for v in 1.0.0 2.0.0; do
  stand_in "$v" &
  builds+=($!)
done
wine_prefix
wait "${builds[@]}"
[ -f "$work/v1.0.0/duskhollow.exe" ] && [ -f "$work/v2.0.0/duskhollow.exe" ] ||
  { echo "FAIL the stand-in launcher did not build"; exit 1; }
# The first version also ships a library that the second one drops.
cp "$work/v1.0.0/duskhollow.exe" "$work/v1.0.0/duskhollowctl.exe"
printf 'retired\n' >"$work/v1.0.0/retired.dll"
cp "$work/v2.0.0/duskhollow.exe" "$work/v2.0.0/duskhollowctl.exe"
for v in 1.0.0 2.0.0; do
  setup_program "$v" || { echo "FAIL windows-setup-program $v"; exit 1; }
done

prefix_folders
shortcut="$roaming/Microsoft/Windows/Start Menu/Programs/Duskhollow.lnk"

# A prefix kept from an earlier run starts without the launcher.
rm -rf "$install" "$shortcut" "$local_data/gg.tallowmere.launcher" "$roaming/gg.tallowmere.launcher" "$work/report.txt" \
  "$work/wine.log"
wine reg delete "$key" /f >/dev/null 2>&1
run_setup() {  # seconds setup-program switches...: runs it to its end, or fails after that time
  echo "--- ${*:2}" >>"$work/wine.log"
  timeout -k 5 "$1" wine "${@:2}" 2>>"$work/wine.log"
}
report_has() { grep -qxF "$1" "$work/report.txt" 2>/dev/null; }

# (a) A first install from the silent switch.
run_setup 120 "$work/setup-1.0.0.exe" /S
check "silent install ends well" $? "exit status"
missing=""
for f in duskhollow.exe duskhollowctl.exe retired.dll uninstall.exe; do
  [ -f "$install/$f" ] || missing+=" $f"
done
check "silent install puts the files in Programs\\Duskhollow" "$([ -z "$missing" ]; echo $?)" "missing:$missing"
check "silent install adds the Start-menu entry" "$([ -f "$shortcut" ]; echo $?)" "no $shortcut"
expected_dir="$(win_var LOCALAPPDATA)\\Programs\\Duskhollow"
problems=""
for pair in "DisplayName=Duskhollow" "DisplayVersion=1.0.0" "Publisher=tallowmere" \
            "InstallLocation=$expected_dir" "UninstallString=\"$expected_dir\\uninstall.exe\"" \
            "QuietUninstallString=\"$expected_dir\\uninstall.exe\" /S" "NoModify=0x1" "NoRepair=0x1"; do
  name=${pair%%=*} want=${pair#*=}
  got=$(reg_value "$name")
  [ "$got" = "$want" ] || problems+=" $name='$got' (want '$want')"
done
check "silent install registers the uninstaller for this user" "$([ -z "$problems" ]; echo $?)" "$problems"

# The player's data, which no setup program or uninstaller may touch.
mkdir -p "$roaming/gg.tallowmere.launcher" "$local_data/gg.tallowmere.launcher/logs"
printf '{"installDir":"D:\\\\Games\\\\Duskhollow"}\n' >"$roaming/gg.tallowmere.launcher/settings.json"
printf 'a log line\n' >"$local_data/gg.tallowmere.launcher/logs/Duskhollow.log"
data_sum() {
  cat "$roaming/gg.tallowmere.launcher/settings.json" "$local_data/gg.tallowmere.launcher/logs/Duskhollow.log" \
    2>/dev/null | md5sum
}
data_before=$(data_sum)

# (b) The self-update's passive update, started by a launcher that is still closing: the setup
# program waits for it, replaces the copy in place, asks nothing and starts nothing.
wine "$install/duskhollow.exe" --linger 4000 2>>"$work/wine.log" &
closing=$!
wait_for 100 report_has "1.0.0 --linger 4000"
window=$work/window
rm -f "$window"
( for _ in $(seq 300); do
    xdotool search --onlyvisible --name '^Duskhollow' >/dev/null 2>&1 && { touch "$window"; exit; }
    sleep 0.2
  done ) &
watcher=$!
run_setup 90 "$work/setup-2.0.0.exe" /P /UPDATE
status=$?
wait "$closing"
kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null
check "passive update ends by itself" $status "exit status $status (124: still waiting after 90 s)"
check "passive update shows its progress window" "$([ -f "$window" ]; echo $?)" "no window named Duskhollow"
check "passive update replaces the launcher in place" \
  "$(cmp -s "$work/v2.0.0/duskhollow.exe" "$install/duskhollow.exe" &&
     cmp -s "$work/v2.0.0/duskhollowctl.exe" "$install/duskhollowctl.exe"; echo $?)" \
  "$(ls -l "$install" 2>&1)"
check "passive update removes what the new version no longer ships" \
  "$([ ! -e "$install/retired.dll" ]; echo $?)" "retired.dll is still there"
check "passive update records the new version" "$([ "$(reg_value DisplayVersion)" = 2.0.0 ]; echo $?)" \
  "DisplayVersion $(reg_value DisplayVersion)"
check "passive update keeps the player's data" "$([ "$(data_sum)" = "$data_before" ]; echo $?)" "changed"
sleep 1  # a launcher started by mistake would have written its line by now
check "passive update without /R starts no launcher" \
  "$([ "$(wc -l <"$work/report.txt")" -eq 1 ]; echo $?)" "$(cat "$work/report.txt")"
timeout 60 wine "$install/duskhollow.exe" --version >/dev/null 2>&1
check "the updated launcher reports the new version" "$(report_has "2.0.0 --version"; echo $?)" \
  "$(cat "$work/report.txt")"

# (c) With the restart switch, as the self-update starts it, the new launcher comes back up.
run_setup 90 "$work/setup-2.0.0.exe" /P /UPDATE /R
status=$?
wait_for 200 report_has "2.0.0"
check "passive update with /R starts the launcher again" "$(report_has "2.0.0"; echo $?)" \
  "exit status $status; report: $(cat "$work/report.txt")"

# (c2) A launcher that keeps running (its single instance) is asked to quit by the update through
# its instance window, and the update goes on once it has.
wine "$install/duskhollow.exe" --instance 2>>"$work/wine.log" &
running=$!
wait_for 200 report_has "2.0.0 instance ready"
check "a running launcher holds its instance" $? "$(cat "$work/report.txt")"
run_setup 90 "$work/setup-2.0.0.exe" /P /UPDATE
status=$?
wait_for 100 test ! -e "/proc/$running"
[ $status -eq 0 ] && report_has "2.0.0 asked to quit" && [ ! -e "/proc/$running" ]
check "the update asks the running launcher to quit, then installs" $? "exit status $status; $(cat "$work/report.txt")"
kill "$running" 2>/dev/null; wait "$running" 2>/dev/null

# (c3) One that does not quit: the update gives up after its wait, replaces nothing, starts the
# old launcher again and ends by itself, with no message box or "aborted" page left open.
wine "$install/duskhollow.exe" --instance --stubborn 2>>"$work/wine.log" &
running=$!
wait_for 200 report_has "2.0.0 instance ready"
before=$(wc -l <"$work/report.txt")
run_setup 120 "$work/setup-1.0.0.exe" /P /UPDATE /R
status=$?
wait_for 100 report_has "2.0.0"
[ $status -ne 0 ] && [ $status -ne 124 ] && report_has "2.0.0 asked to quit, staying" &&
  cmp -s "$work/v2.0.0/duskhollow.exe" "$install/duskhollow.exe" && [ "$(reg_value DisplayVersion)" = 2.0.0 ] &&
  [ "$(sed -n "$((before + 1)),\$p" "$work/report.txt" | grep -cx 2.0.0)" -ge 1 ]
check "an update the running launcher does not let through ends by itself and starts the old one" $? \
  "exit status $status (124: still open after 120 s); DisplayVersion $(reg_value DisplayVersion); $(cat "$work/report.txt")"
kill "$running" 2>/dev/null; wait "$running" 2>/dev/null
# The restarted stand-in ends by itself; the prefix's programs are gone before the uninstall.
wineserver -k 2>/dev/null; wineserver -p60

# (d) The registered quiet uninstall removes the launcher and leaves the player's data.
# The launcher's start at log-on, as its settings page makes it.
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
echo "--- reg add and query of the start at log-on" >>"$work/wine.log"
wine reg add "$run_key" /v Duskhollow /t REG_SZ /d "\"$(winepath -w "$install" 2>>"$work/wine.log")\\duskhollow.exe\" --minimized" /f \
  >>"$work/wine.log" 2>&1
wine reg query "$run_key" /v Duskhollow >>"$work/wine.log" 2>&1
check "the start at log-on is registered before the uninstall" $? "reg add failed"
quiet=$(reg_value QuietUninstallString)
uninstaller=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet")
switches=${quiet#\""$uninstaller"\"}
# shellcheck disable=SC2086  # the registered switches, split as Windows would
run_setup 60 "$uninstaller" $switches
check "quiet uninstall starts" $? "exit status of $quiet"
# The uninstaller runs on from a copy of itself, so that it can delete its own file.
wait_for 300 test ! -e "$install"
check "quiet uninstall removes the install folder" "$([ ! -e "$install" ]; echo $?)" "$(ls -l "$install" 2>&1)"
check "quiet uninstall removes the Start-menu entry" "$([ ! -e "$shortcut" ]; echo $?)" "still there"
wine reg query "$key" >/dev/null 2>&1
status=$?
check "quiet uninstall removes the uninstall key" "$([ $status -ne 0 ]; echo $?)" "$key is still there"
wine reg query "$run_key" /v Duskhollow >/dev/null 2>&1
status=$?
check "quiet uninstall removes the start at log-on" "$([ $status -ne 0 ]; echo $?)" "the Run value is still there"
check "quiet uninstall keeps the player's data" "$([ "$(data_sum)" = "$data_before" ]; echo $?)" "changed or gone"

finish
