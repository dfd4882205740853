# Sourced by the tests that run setup programs under Wine: a Wine prefix of the test's own in
# $work/prefix (made on first use), a private Xvfb display for their windows, the check/finish
# reporting and wait_for. Set `work` (an absolute folder) before sourcing; a test may define
# `on_failure` (more to show when something failed) and `on_exit` (its own clean-up).
export WINEPREFIX=$work/prefix WINEDEBUG=fixme-all
# No menu entries in the real desktop; no offer to fetch Mono or Gecko, which nothing here needs.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
xvfb=""
failures=0 passes=0

wine_session_end() {
  declare -F on_exit >/dev/null && on_exit
  wineserver -k 2>/dev/null
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
}
trap wine_session_end EXIT
trap 'exit 1' INT TERM

check() {  # name condition-result(0 = pass) detail
  if [ "$2" -eq 0 ]; then
    echo "ok   $1"
    passes=$((passes + 1))
  else
    echo "FAIL $1: $3"
    failures=$((failures + 1))
  fi
}
finish() {
  if [ "$failures" -gt 0 ]; then
    # Without the 32-bit half, Debian's wine script repeats a hint at every start: leave it out.
    grep -v -e wine32 -e multiarch -e 'execute "dpkg' "$work/wine.log" 2>/dev/null | tail -n 40
    xdpyinfo >/dev/null 2>&1 || { echo "the display $DISPLAY is gone:"; cat "$work/xvfb.log"; }
    declare -F on_failure >/dev/null && on_failure
  fi
  echo "$passes passed, $failures failed"
  exit $((failures > 0))
}
wait_for() {  # tenths-of-a-second command...
  local _
  for _ in $(seq "$1"); do
    "${@:2}" && return 0
    sleep 0.1
  done
  return 1
}

# A display of its own; Xvfb picks a free number itself.
rm -f "$work/display"  # the previous run's number must not be read before this one's
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
wine_display_number() { head -n1 "$work/display" 2>/dev/null | grep -x '[0-9][0-9]*'; }
wait_for 100 wine_display_number >/dev/null || { echo "FAIL Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
DISPLAY=:$(wine_display_number)
export DISPLAY

# Makes the prefix when there is none yet (about 30 s), failing the test when Wine cannot.
wine_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  local started=$SECONDS
  if ! wineboot -i >"$work/wineboot.log" 2>&1 || ! wineserver -w; then
    cat "$work/wineboot.log"
    rm -rf "$WINEPREFIX"
    echo "FAIL wineboot could not make a prefix"
    exit 1
  fi
  echo "new Wine prefix in $((SECONDS - started)) s"
}
