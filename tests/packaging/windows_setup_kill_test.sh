#!/usr/bin/env bash
# The Windows setup program under Wine, killed part-way thirty times (as a power cut, an
# antivirus or a log-off would stop it): every kill leaves a launcher that starts, every
# installed program is whole (the old one or the new one, never part of one), and the registry
# names the version of the programs unless the interrupted run left its journal, which the next
# setup program completes. The kills alternate between updating to 2.0.0 and back to 1.0.0, each
# run starting from what the killed one before it left; the kill times spread over one
# uninterrupted run, measured first. A last uninterrupted run leaves exactly 2.0.0.
#   windows_setup_kill_test.sh REPO_ROOT WORK_DIR     (the Wine prefix is kept in WORK_DIR/prefix)
set -u
root=$1 work=$2
mkdir -p "$work"
work=$(cd "$work" && pwd)
kills=30

. "$root/tests/packaging/setup_session.sh"

# Two versions of a stand-in launcher, each made large enough (a few MB that do not compress)
# that writing the files takes a while, and a library that only 1.0.0 ships.
builds=()
for v in 1.0.0 2.0.0; do
  ( stand_in "$v" &&
    head -c 6000000 /dev/urandom >>"$work/v$v/duskhollow.exe" &&
    cp "$work/v$v/duskhollow.exe" "$work/v$v/duskhollowctl.exe" &&
    head -c 2000000 /dev/urandom >>"$work/v$v/duskhollowctl.exe" &&
    if [ $v = 1.0.0 ]; then head -c 1000000 /dev/urandom >"$work/v$v/retired.dll"; fi &&
    setup_program "$v" ) &
  builds+=($!)
done
wine_prefix
for b in "${builds[@]}"; do wait "$b" || { echo "FAIL the stand-ins or their setup programs did not build"; exit 1; }; done

prefix_folders
rm -rf "$install" "$work/report.txt" "$work/wine.log"
wine reg delete "$key" /f >/dev/null 2>&1

# Which version each installed program is: 1.0.0, 2.0.0, or "broken".
program_version() {
  local v
  for v in 1.0.0 2.0.0; do cmp -s "$work/v$v/$1" "$install/$1" && { echo "$v"; return; }; done
  echo broken
}
leftovers() { (cd "$install" && ls -A | grep -e '\.dh-new$' -e '^\.duskhollow-setup\.journal$'); }
# Whatever the kill left: programs whole, a launcher that starts, a registry that agrees.
problems_after_kill() {
  local exe ctl registered starts
  exe=$(program_version duskhollow.exe) ctl=$(program_version duskhollowctl.exe) registered=$(reg_value DisplayVersion)
  [ "$exe" != broken ] || echo "duskhollow.exe is part of a program ($(stat -c %s "$install/duskhollow.exe" 2>&1) bytes)"
  [ "$ctl" != broken ] || echo "duskhollowctl.exe is part of a program ($(stat -c %s "$install/duskhollowctl.exe" 2>&1) bytes)"
  if [ ! -e "$install/.duskhollow-setup.journal" ] && { [ "$exe" != "$registered" ] || [ "$ctl" != "$registered" ]; }; then
    echo "the registry says $registered, the programs are $exe and $ctl, and no journal is left to complete"
  fi
  [ ! -e "$install/retired.dll" ] || [ "$registered" = 1.0.0 ] || [ -e "$install/.duskhollow-setup.journal" ] ||
    echo "retired.dll is still there under $registered"
  starts=$(wc -l <"$work/report.txt" 2>/dev/null || echo 0)
  start_launcher
  [ "$(wc -l <"$work/report.txt" 2>/dev/null || echo 0)" -gt "$starts" ] || echo "the launcher does not start"
}
# Under load Wine itself sometimes fails to start a program right after a kill ("failed to map
# the shared user data"), before any of the program runs: that start is made once more.
start_launcher() {
  local before
  before=$(wc -l <"$work/wine.log" 2>/dev/null || echo 0)
  timeout -k 5 60 wine "$install/duskhollow.exe" --version 2>>"$work/wine.log" && return 0
  tail -n +"$((before + 1))" "$work/wine.log" | grep -q "failed to map the shared user data" || return 1
  echo "note: Wine failed to start the launcher (failed to map the shared user data); started again" >&2
  timeout -k 5 60 wine "$install/duskhollow.exe" --version 2>>"$work/wine.log"
}

timeout -k 5 120 wine "$work/setup-1.0.0.exe" /S 2>>"$work/wine.log"
[ "$(reg_value DisplayVersion)" = 1.0.0 ] && [ "$(program_version duskhollow.exe)" = 1.0.0 ] ||
  { echo "FAIL the first install of 1.0.0 did not end well"; finish; }
# One uninterrupted update, timed, to spread the kills over its length.
started=$(date +%s%N)
timeout -k 5 120 wine "$work/setup-2.0.0.exe" /S 2>>"$work/wine.log"
status=$?
span=$((($(date +%s%N) - started) / 1000000))
[ $status -eq 0 ] && [ "$(reg_value DisplayVersion)" = 2.0.0 ] && [ -z "$(leftovers)" ]
check "an uninterrupted update installs 2.0.0 and leaves no temporary file ($span ms)" $? \
  "status $status, registry $(reg_value DisplayVersion), $(ls -A "$install")"

bad=0 midway=0
for i in $(seq "$kills"); do
  if [ $((i % 2)) -eq 1 ]; then v=1.0.0; else v=2.0.0; fi
  after=$((span * i / kills))
  wine "$work/setup-$v.exe" /S 2>>"$work/wine.log" &
  setup=$!
  sleep "$(printf '%d.%03d' $((after / 1000)) $((after % 1000)))"
  kill -KILL "$setup" 2>/dev/null
  wait "$setup" 2>/dev/null
  [ -z "$(leftovers)" ] || midway=$((midway + 1))
  problems=$(problems_after_kill)
  if [ -n "$problems" ]; then
    bad=$((bad + 1))
    echo "kill $i (setup $v after $after ms): $problems"
  fi
done
check "$kills kills of the setup program each leave a whole launcher that starts ($midway left a run to complete)" \
  "$([ $bad -eq 0 ]; echo $?)" "$bad kills broke it"

timeout -k 5 120 wine "$work/setup-2.0.0.exe" /S 2>>"$work/wine.log"
status=$?
[ $status -eq 0 ] && [ "$(reg_value DisplayVersion)" = 2.0.0 ] && [ "$(program_version duskhollow.exe)" = 2.0.0 ] &&
  [ "$(program_version duskhollowctl.exe)" = 2.0.0 ] && [ ! -e "$install/retired.dll" ] && [ -z "$(leftovers)" ]
check "the next setup program completes or undoes what the kills left, and installs 2.0.0" $? \
  "status $status, registry $(reg_value DisplayVersion), $(ls -A "$install")"
finish
