# Sourced by the shell tests: a private X display with openbox, isolated user folders, and
# clean-up of everything started here. Needs: Xvfb, openbox, xdotool, xprop, xwininfo.

work=$(mktemp -d "${TMPDIR:-/tmp}/duskhollow-shell-XXXXXX")
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# GTK and its libraries keep caches alive to the end; the leak report would only list them.
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
export NO_AT_BRIDGE=1
started=()
failures=0

cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
  if [ "$failures" -gt 0 ] && [ -d "$work/logs" ]; then cat "$work"/logs/* >&2; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The first display number from 90 up whose lock and socket are free. Tests start side by side:
# the display is ours only when its lock names our server. $1: the screen's size, 1920x1080 unless
# given.
start_display() {
  local n tries xvfb size=${1:-1920x1080}
  for n in $(seq 90 140); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
    Xvfb :$n -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    started+=($xvfb)
    for tries in $(seq 300); do
      kill -0 $xvfb 2>/dev/null || break
      [ "$(tr -d ' \n' 2>/dev/null </tmp/.X$n-lock)" = "$xvfb" ] && xprop -display :$n -root >/dev/null 2>&1 && break
      sleep 0.1
    done
    kill -0 $xvfb 2>/dev/null && [ "$(tr -d ' \n' 2>/dev/null </tmp/.X$n-lock)" = "$xvfb" ] || continue
    export DISPLAY=:$n
    # windows mapped before openbox manages the screen get no placement and no focus
    local attempt
    for attempt in 1 2 3; do
      openbox >"$work/openbox.log" 2>&1 &
      started+=($!)
      for tries in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        kill -0 "${started[-1]}" 2>/dev/null || break
        sleep 0.1
      done
    done
    echo "openbox did not start: $(cat "$work/openbox.log")" >&2
    exit 1
  done
  echo "no free X display" >&2
  exit 1
}

check() {  # name condition-result(0 = pass) detail
  if [ "$2" -eq 0 ]; then
    echo "ok   $1"
  else
    echo "FAIL $1: $3"
    failures=$((failures + 1))
  fi
}

expect_eq() { [ "$2" = "$3" ]; check "$1" $? "expected [$2], got [$3]"; }

# Waits up to $2 tenths of a second for the command in $1 to succeed.
wait_for() {
  local i
  for i in $(seq "$2"); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

main_window_of() {  # pid: the window labelled "main" (its X role)
  local id
  for id in $(xdotool search --pid "$1" 2>/dev/null); do
    xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '= "main"$' && { echo "$id"; return; }
  done
}
map_state() { xwininfo -id "$1" | sed -n 's/^ *Map State: //p'; }
window_origin() {  # window: "x y" of its upper-left corner on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}'
}

# Presses the window's title area (a drag region) and moves the pointer 100 x 50; prints "by DX DY",
# how far the window went. The page asks for the move when the press reaches it, which may be
# after a few of the pointer's steps on a busy machine: a press that moved nothing is tried again.
drag_title_area() {  # window
  local window=$1 x y x2 y2 attempt step
  for attempt in 1 2 3 4 5; do
    read -r x y <<<"$(window_origin "$window")"
    xdotool mousemove $((x + 60)) $((y + 20)) mousedown 1
    sleep 0.3
    for step in 1 2 3 4 5; do xdotool mousemove_relative -- 20 10; sleep 0.05; done
    xdotool mouseup 1
    if wait_for '[ "$(window_origin "$window")" != "$x $y" ]' 30; then
      wait_for '[ "$(window_origin "$window")" = "$((x + 100)) $((y + 50))" ]' 300
      read -r x2 y2 <<<"$(window_origin "$window")"
      echo "by $((x2 - x)) $((y2 - y))"
      return
    fi
  done
}
