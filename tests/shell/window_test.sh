#!/usr/bin/env bash
# The real launcher window under Xvfb and openbox: title, size, no frame, close without a tray,
# "--minimized", a dying page process.
# Usage: window_test.sh DUSKHOLLOW DUSKHOLLOWCTL
set -u
launcher=$1
ctl=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x_session.sh"
start_display

launcher_pid=""
start_launcher() {
  env -u DBUS_SESSION_BUS_ADDRESS "$launcher" "$@" >"$work/launcher.log" 2>&1 &
  launcher_pid=$!
  started+=("$launcher_pid")
}
stop_launcher() {
  kill "$launcher_pid" 2>/dev/null
  wait "$launcher_pid" 2>/dev/null
}
main_window() { main_window_of "$launcher_pid"; }
wm_state() { xprop -id "$1" WM_STATE | sed -n 's/^.*window state: //p'; }
wait_window() {  # map state
  wait_for 'w=$(main_window); [ -n "$w" ] && [ "$(map_state "$w")" = "'"$1"'" ]' 600
}
page_listens() {  # count: the page of this launcher run has started listening that many times
  [ "$(grep -c "bridge: the page listens for events" "$work/launcher.log")" -ge "$1" ]
}
close_request() {  # openbox's close binding sends the window a close request
  xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4
}

# No display: the application cannot be built, and says so.
out=$(env -u DISPLAY "$launcher" 2>&1)
code=$?
[ "$code" -eq 1 ] && echo "$out" | grep -q "error while running application: cannot open the display"
check "without a display the start fails with a fatal message" $? "exit code $code: $out"

# A local data folder whose name is not UTF-8: WebKit cannot be given it, so the view does not
# start (it would keep its storage in the working folder instead), and says why.
odd_data=$work/data-$'\xff'
mkdir -p "$odd_data" "$work/cwd"
(cd "$work/cwd" && XDG_DATA_HOME=$odd_data exec env -u DBUS_SESSION_BUS_ADDRESS "$launcher") >"$work/launcher.log" 2>&1 &
launcher_pid=$!
started+=("$launcher_pid")
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 300
check "with a local data folder WebKit cannot hold the launcher stops" $? "still running: $(cat "$work/launcher.log")"
stop_launcher
grep -q "error while running application: the view cannot keep its storage in .*: the folder's name is not valid UTF-8" \
  "$work/launcher.log"
check "and says why" $? "$(cat "$work/launcher.log")"
[ -z "$(ls -A "$work/cwd")" ]
check "writing nothing to the working folder" $? "$(find "$work/cwd" | head)"

# Default settings: shown, framed by nothing, centred, focused; a close with no tray icon minimises it.
start_launcher
wait_window IsViewable
check "the main window shows" $? "$(cat "$work/launcher.log")"
w=$(main_window)
if [ -n "$w" ]; then
  expect_eq "title" 'WM_NAME(STRING) = "Duskhollow"' "$(xprop -id "$w" WM_NAME)"
  geometry=$(xwininfo -id "$w")
  expect_eq "size 1280 x 800" "1280x800" \
    "$(echo "$geometry" | sed -n 's/^ *Width: //p')x$(echo "$geometry" | sed -n 's/^ *Height: //p')"
  expect_eq "centred" "320 140" "$(window_origin "$w")"
  expect_eq "no decorations asked for" "0x2, 0x0, 0x0, 0x0, 0x0" \
    "$(xprop -id "$w" _MOTIF_WM_HINTS | sed -n 's/^.* = //p')"
  expect_eq "no frame drawn by the window manager" "0, 0, 0, 0" \
    "$(xprop -id "$w" _NET_FRAME_EXTENTS | sed -n 's/^.* = //p')"
  expect_eq "not resizable" "1280 1280 800 800" \
    "$(xprop -id "$w" WM_NORMAL_HINTS | awk '/minimum size/{a=$(NF-2); b=$NF} /maximum size/{c=$(NF-2); d=$NF} END{print a, c, b, d}')"
  expect_eq "focused" "$w" "$(xdotool getactivewindow)"
  wait_for 'page_listens 1' 600
  check "the page starts and listens to the shell" $? "$(cat "$work/launcher.log")"
  # The window draws the login picture itself until the page has drawn its first frame, then the
  # page shows: the login button's gold, where the picture is dark.
  wait_for 'grep -q "view: the page has drawn itself" "$work/launcher.log"' 600
  check "the page tells the window it has drawn itself" $? "$(cat "$work/launcher.log")"
  button_red() { import -window "$w" -crop 1x1+880+519 txt:- 2>/dev/null | sed -n 's/^0,0: *(\([0-9]*\).*/\1/p'; }
  wait_for '[ "$(button_red)" -gt 150 ] 2>/dev/null' 300
  check "and the start picture gives way to the page" $? "red at the login button: $(button_red)"
  expect_eq "dragging the title area moves the window with the pointer" "by 100 50" "$(drag_title_area "$w")"
  import -window root "${TMPDIR:-/tmp}/duskhollow-window.png" 2>/dev/null
  # No session bus and no system tray here: no icon could bring a hidden window back, so a
  # close keeps it on the taskbar, minimised.
  close_request "$w"
  wait_for '[ "$(wm_state "$w")" = "Iconic" ]' 300
  check "with no tray icon a close minimises the window" $? "state $(wm_state "$w"), map $(map_state "$w")"
  sleep 0.5
  kill -0 "$launcher_pid" 2>/dev/null
  check "the process stays after the close" $? "the launcher ended: $(cat "$work/launcher.log")"
  xdotool windowactivate "$w" 2>/dev/null
  wait_for '[ "$(map_state "$w")" = "IsViewable" ]' 300
  check "and the taskbar brings it back" $? "map state $(map_state "$w")"
fi
stop_launcher

# "--minimized" anywhere on the command line starts iconified; another letter case does not.
start_launcher --some-flag --minimized
wait_for 'w=$(main_window); [ -n "$w" ] && [ "$(wm_state "$w")" = "Iconic" ]' 600
check "--minimized after another argument starts iconified" $? "state $(wm_state "$(main_window)")"
stop_launcher
start_launcher --Minimized
wait_window IsViewable
check "--Minimized opens the window normally" $? "state $(wm_state "$(main_window)")"
stop_launcher

# One launcher per user: a second start brings the first one's window forward and ends with 0;
# a start at log-on ("--minimized") leaves it where it is. Two started at once make one launcher.
second_start() {  # arguments: the second start's exit code, its log in $work/second.log
  env -u DBUS_SESSION_BUS_ADDRESS timeout 60 "$launcher" "$@" >"$work/second.log" 2>&1
}
start_launcher
first=$launcher_pid
wait_window IsViewable
w=$(main_window)
xdotool windowminimize "$w"
wait_for '[ "$(wm_state "$w")" = "Iconic" ]' 300
second_start --minimized
code=$?
[ "$code" -eq 0 ] && [ "$(wm_state "$w")" = "Iconic" ]
check "a second start at log-on ends with 0 and leaves the window minimised" $? "exit code $code, state $(wm_state "$w"): $(cat "$work/second.log")"
second_start
code=$?
[ "$code" -eq 0 ]
check "a second start ends with 0" $? "exit code $code: $(cat "$work/second.log")"
wait_for '[ "$(wm_state "$w")" = "Normal" ] && [ "$(map_state "$w")" = "IsViewable" ]' 300
check "and brings the first window forward" $? "state $(wm_state "$w"), map $(map_state "$w")"
kill -0 "$first" 2>/dev/null
check "the first launcher goes on" $? "the first launcher ended"
grep -q "another start of the launcher: showing the window" "$work/launcher.log"
check "and says why its window came forward" $? "$(cat "$work/launcher.log")"
# Killed outright, the first leaves its socket behind: the next start is the launcher all the same.
kill -9 "$first"
wait "$first" 2>/dev/null
ls "$XDG_RUNTIME_DIR"/gg.tallowmere.launcher/launcher-*.socket >/dev/null 2>&1
check "a killed launcher leaves its socket" $? "$(ls -la "$XDG_RUNTIME_DIR"/gg.tallowmere.launcher 2>&1)"
start_launcher
wait_window IsViewable
check "which does not keep the next start out" $? "$(cat "$work/launcher.log")"
stop_launcher
# Autostart and a click at once: one launcher, one window.
start_launcher --minimized
first=$launcher_pid
start_launcher
second=$launcher_pid
wait_for '! kill -0 "$second" 2>/dev/null || ! kill -0 "$first" 2>/dev/null' 300
alive=0
for pid in "$first" "$second"; do kill -0 "$pid" 2>/dev/null && alive=$((alive + 1)); done
[ "$alive" -eq 1 ]
check "two launchers started together make one" $? "$alive still run"
for pid in "$first" "$second"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done

# closeToTray off: a close ends the program, with exit code 0.
"$ctl" invoke settings_set_options '{"minimizeOnLaunch":true,"bandwidthMbps":0,"autoUpdate":true,"closeToTray":false}' >/dev/null
start_launcher
wait_window IsViewable
w=$(main_window)
[ -n "$w" ] && close_request "$w"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 300
check "with closeToTray off a close ends the program" $? "still running"
wait "$launcher_pid"
code=$?
[ "$code" -eq 0 ]
check "and the exit code is 0" $? "exit code $code"

# The page's process dies: the shell reloads the page; the third death within a minute ends the
# launcher with a framed message instead of a frozen, frameless window.
descendants() {  # pid: every process below it
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}
web_process() {
  local pid
  for pid in $(descendants "$launcher_pid"); do
    tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q WebKitWebProcess && { echo "$pid"; return; }
  done
}
"$ctl" invoke settings_set_options '{"minimizeOnLaunch":true,"bandwidthMbps":0,"autoUpdate":true,"closeToTray":true}' >/dev/null
start_launcher
wait_window IsViewable
wait_for '[ -n "$(web_process)" ]' 300
# a page process killed while WebKit still sets it up takes the whole UI process down: kill it
# only once its page runs
wait_for 'page_listens 1' 600
first_page=$(web_process)
kill -9 "$first_page" 2>/dev/null
wait_for 'p=$(web_process); [ -n "$p" ] && [ "$p" != "$first_page" ]' 300
check "a killed page process is replaced by a reloaded page" $? "no new page process: $(cat "$work/launcher.log")"
grep -q "the page process crashed; reloading the page" "$work/launcher.log"
check "and the shell says why" $? "$(cat "$work/launcher.log")"
[ "$(map_state "$(main_window)")" = "IsViewable" ]
check "the window stays on screen" $? "map state $(map_state "$(main_window)")"
for round in 2 3; do
  wait_for "page_listens $round" 600
  page=$(web_process)
  [ -n "$page" ] && kill -9 "$page"
  wait_for 'p=$(web_process); [ -n "$p" ] && [ "$p" != "$page" ] || grep -q "giving up" "$work/launcher.log"' 300
done
fatal_window() {
  local id
  for id in $(xdotool search --pid "$launcher_pid" 2>/dev/null); do
    xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '= "fatal"$' && [ "$(map_state "$id")" = "IsViewable" ] && { echo "$id"; return; }
  done
}
wait_for '[ -n "$(fatal_window)" ]' 300
check "the third crash within a minute shows a fatal message" $? "$(cat "$work/launcher.log")"
grep -q "error while running application: the interface keeps stopping" "$work/launcher.log"
check "which is also written out" $? "$(cat "$work/launcher.log")"
d=$(fatal_window)
[ -n "$d" ] && xdotool windowactivate --sync "$d" key --clearmodifiers Return
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 300
check "closing the message ends the launcher" $? "still running"
wait "$launcher_pid"
code=$?
[ "$code" -eq 1 ]
check "with exit code 1" $? "exit code $code"

if grep -q "runtime error\|AddressSanitizer" "$work/launcher.log"; then
  check "no sanitizer report" 1 "$(cat "$work/launcher.log")"
fi
exit $((failures > 0))
