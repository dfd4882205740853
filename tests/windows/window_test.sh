#!/usr/bin/env bash
# The Windows launcher's window under Wine, Xvfb and openbox, with the WebView2 stand-in (the real
# page in headless Chromium): size and place, the page painted into the window, the keyboard in
# the page, the drag region, minimise and restore, close to the notification area and back, one
# launcher per user, "--minimized", closeToTray off, a runtime too old, page processes that stop
# answering or end, and a browser process that ends.
# Usage: window_test.sh REPO STAND_IN_EXE CTL_EXE PREFIX
set -u
repo=$1 stand_in=$2 ctl=$3 prefix=$4
. "$repo/tests/windows/stand_in_session.sh"
# The icon's menu, as the shell's test hook reads and presses it (a click on the docked icon does
# not reach Wine's icon window under this tray).
tray() { host_call shell:test.tray "$1"; }
views() { host_state | jq -c '[.views[] | select(.closed | not)]'; }

make_prefix
start_display
start_tray
# The first view is made only when the test says, as on a slow machine: the window has the
# focus before its view is there.
start_host --hold-views

# ---- a first start: the window, the page, the keyboard ----
start_launcher
wait_for 'w=$(main_window); [ -n "$w" ] && [ "$(map_state "$w")" = "IsViewable" ]' 600
check "the main window shows" $? "$(tail -5 "$work/launcher.out")"
w=$(main_window)
[ -n "$w" ] || finish
# The player's click on the window while its view is being made (once the notification area has
# taken the icon, which under Wine takes the foreground with it).
wait_for '[ -n "$(tray_icon)" ]' 300
xdotool windowactivate --sync "$w" 2>/dev/null
host_do release
geometry=$(xwininfo -id "$w")
expect_eq "1280 x 800 logical pixels" "1280x800" \
  "$(sed -n 's/^ *Width: //p' <<<"$geometry")x$(sed -n 's/^ *Height: //p' <<<"$geometry")"
expect_eq "centred on the screen" "320 140" "$(window_origin "$w")"
attach_page
check "the launcher's view shows the page in the browser" $? "$(no_page)"
[ -n "$wd_session" ] || finish
wait_for 'launcher_log | grep -q "bridge: the page listens for events"' 600
check "the page talks to the shell through the bridge" $? "$(launcher_log | tail -5)"
wait_for '[ "$(page "document.querySelector(\"form h2\")?.textContent")" = "\"Log in\"" ]' 300
check "the login page is up" $? "$(page 'document.body?.innerText.slice(0, 200)')"
# The page's frames are painted into the window: the login button's gold, where the view shows
# white until a frame comes. (The screen is read, not the window: Wine draws a child window's
# pixels apart from its parent's X window.)
pixel() {  # x y inside the window: "red green blue"
  read -r wx wy <<<"$(window_origin "$w")"
  import -window root -crop "1x1+$((wx + $1))+$((wy + $2))" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}
gold() { read -r r g b <<<"$(pixel 880 490)"; [ "${r:-0}" -gt 150 ] && [ "${b:-255}" -lt 130 ]; }
wait_for 'gold' 600
check "the window shows the page as the browser draws it" $? "at the login button: $(pixel 880 490); frames sent $(views | jq '.[-1].frames')"
read -r wx wy <<<"$(window_origin "$w")"
import -window root -crop "1280x800+$wx+$wy" "${TMPDIR:-/tmp}/duskhollow-windows-window.png" 2>/dev/null
# Typing goes to the login form, with no click first.
xdotool type --delay 30 maelis 2>/dev/null
wait_for '[ "$(page "document.querySelector(\"#username\").value")" = "\"maelis\"" ]' 100
check "the keyboard is in the page at start" $? "username field: $(page 'document.querySelector("#username").value'), focus $(views | jq -c '.[-1].focused')"

# ---- the view stays on the launcher's pages ----
seen() { host_state | jq -e "[.history[] | select($1)] | length > 0" >/dev/null; }
page 'setTimeout(() => { location.href = "https://example.com/away"; }, 0), true' >/dev/null
wait_for 'seen ".what == \"navigation\" and .url == \"https://example.com/away\" and .cancelled"' 100
check "a navigation away from the launcher's pages is cancelled by the launcher" $? "$(host_state | jq -c '[.history[] | select(.what == "navigation")]')"
expect_eq "and does not happen" '"duskhollow://app/"' "$(page 'location.href')"
page 'window.open("https://example.com/popup"), true' >/dev/null
wait_for 'seen ".what == \"new window\" and .url == \"https://example.com/popup\" and .handled"' 100
check "a new window is refused by the launcher" $? "$(host_state | jq -c '[.history[] | select(.what == "new window")]')"

# ---- the drag region moves the window ----
expect_eq "dragging the title area moves the window with the pointer" "by 100 50" "$(drag_title_area "$w")"
wait_for '[ "$(views | jq ".[-1].parentMoves")" -gt 0 ] 2>/dev/null' 100
check "the view is told that its window moved" $? "NotifyParentWindowPositionChanged calls: $(views | jq '.[-1].parentMoves')"

# ---- minimise and restore; the view is hidden meanwhile ----
press 'button[aria-label="Minimize"]'
wait_for '[ "$(wm_state "$w")" = "Iconic" ]' 300
check "the page's minimise button minimises the window" $? "state $(wm_state "$w")"
wait_for '[ "$(views | jq ".[-1].visible")" = false ]' 100
check "the view is made invisible while minimised" $? "$(views)"
xdotool windowactivate "$w" 2>/dev/null
wait_for '[ "$(map_state "$w")" = "IsViewable" ] && [ "$(views | jq ".[-1].visible")" = true ]' 300
check "restored, the window and its view show again" $? "map $(map_state "$w"), $(views)"

# ---- close to the notification area; a second start brings it back ----
press 'button[aria-label="Close"]'
wait_for '[ "$(map_state "$w")" = "IsUnMapped" ]' 300
check "the page's close button hides the window to the notification area" $? "map $(map_state "$w")"
ended "$launcher_pid"
[ $? -ne 0 ]
check "and the launcher keeps running" $? "it ended: $(tail -5 "$work/launcher.out")"
icon=$(tray_icon)
[ -n "$icon" ]
check "its icon is in the notification area" $? "$(xdotool search --classname explorer.exe 2>/dev/null | wc -l) windows of the shell"
tray '{"activate": "open"}' >/dev/null
wait_for '[ "$(map_state "$w")" = "IsViewable" ]' 300
check "Open in the icon's menu brings the window back" $? "map $(map_state "$w")"
press 'button[aria-label="Close"]'
wait_for '[ "$(map_state "$w")" = "IsUnMapped" ]' 300
first=$launcher_pid
start_launcher
second=$launcher_pid
wait_for 'ended "$second"' 600
check "a second start ends by itself" $? "still running"
launcher_code
code=$?
expect_eq "with exit code 0" 0 "$code"
wait_for '[ "$(map_state "$w")" = "IsViewable" ]' 300
check "and brings the first launcher's window back" $? "map $(map_state "$w")"
expect_eq "one view only" 1 "$(views | jq length)"
launcher_pid=$first

# ---- page processes: unresponsive is not a crash; three ends within a minute are fatal ----
starts() { launcher_log | grep -c "bridge: the page listens for events"; }
listens() { [ "$(starts)" -ge "$1" ]; }
host_do "hang?seconds=12"
wait_for 'launcher_log | grep -q "stopped answering\|not answering\|unresponsive"' 300
check "a page that does not answer is noticed" $? "$(launcher_log | tail -3)"
wait_for '[ "$(page "1")" = 1 ]' 600
check "and keeps its document once it answers again" $? "$(launcher_log | tail -3)"
listens 2
[ $? -ne 0 ]
check "without a reload" $? "$(launcher_log | grep -c 'listens for events') page starts"
for round in 1 2; do
  host_do crash
  wait_for "listens $((round + 1))" 600
  check "an ended page process ($round) is replaced by a reloaded page" $? "$(launcher_log | tail -3)"
done
host_do crash
wait_for 'launcher_log | grep -q "giving up"' 300
check "the third end within a minute gives up" $? "$(launcher_log | tail -3)"
grep -q "error while running application: .*3 times within a minute" "$work/launcher.out"
check "and says so" $? "$(tail -3 "$work/launcher.out")"
# The message box: its button ends the program.
box() { xdotool search --name '^Duskhollow$' 2>/dev/null | while read -r id; do [ "$id" != "${w:-}" ] && [ "$(map_state "$id")" = IsViewable ] && { echo "$id"; break; }; done; }
wait_for '[ -n "$(box)" ]' 300
check "in a message box" $? "no box"
b=$(box)
[ -n "$b" ] && xdotool windowfocus --sync "$b" key Return 2>/dev/null
wait_for 'ended "$launcher_pid"' 300
launcher_code
expect_eq "which ends the launcher with exit code 1" 1 "$?"
launcher_pid=""

# ---- the browser process ends: the view is made again once ----
before=$(starts)
start_launcher
attach_page && wait_for "listens $((before + 1))" 600
check "a new start has its page" $? "$(launcher_log | tail -3)"
host_do kill-browser
wait_for '[ "$(host_state | jq "[.history[] | select(.what == \"environment\")] | length")" -ge 3 ]' 600
check "a browser process that ends is started again" $? "$(host_state | jq -c '[.history[].what] | .[-8:]')"
wait_for "listens $((before + 2))" 600
check "with the page in it" $? "$(launcher_log | tail -3)"
ended "$launcher_pid"
[ $? -ne 0 ]
check "and the launcher goes on" $? "$(tail -3 "$work/launcher.out")"
stop_launcher

# ---- a notification, and a restart the page asks for ----
start_launcher
attach_page && wait_for '[ -n "$(tray_icon)" ]' 300
# (Wine takes the balloon but shows none for an icon docked in an XEmbed tray.)
expect_eq "a notification is taken by the notification area" '{"ok":null}' \
  "$(host_call shell:notification.show '{"title": "Duskhollow", "body": "The game is up to date"}')"
before=$(starts)
host_call shell:process.restart '{}' >/dev/null  # no answer: the page ends with its process
wait_for 'ended "$launcher_pid"' 600
check "a restart ends this launcher" $? "still running"
launcher_code
expect_eq "with exit code 0" 0 "$?"
launcher_pid=""
attach_page && wait_for "listens $((before + 1))" 600
check "and starts another, with its page" $? "$(launcher_log | tail -3)"
wait_for '[ -n "$(tray_icon)" ]' 300
tray '{"activate": "quit"}' >/dev/null
restarted() { pgrep -x duskhollow.exe >/dev/null; }  # the restarted one is no child of this test
wait_for '! restarted' 600
check "which Quit ends" $? "$(pgrep -ax duskhollow.exe)"

# ---- Quit in the icon's menu: the view is closed and the icon removed before the end ----
start_launcher
attach_page && wait_for '[ -n "$(tray_icon)" ]' 300
tray '{"activate": "quit"}' >/dev/null
wait_for 'ended "$launcher_pid"' 300
check "Quit in the notification icon's menu ends the launcher" $? "still running"
launcher_code
expect_eq "with exit code 0" 0 "$?"
launcher_pid=""
expect_eq "its icon is gone" "" "$(tray_icon)"
expect_eq "its view was closed" 0 "$(views | jq length)"

# ---- "--minimized": minimised from the start, never shown first ----
start_launcher --minimized
wait_for 'w=$(main_window); [ -n "$w" ]' 600
w=$(main_window)
expect_eq "--minimized starts minimised" "Iconic" "$(wm_state "$w")"
stop_launcher

# ---- closeToTray off: a close ends the program ----
line=$(ctl_invoke settings_set_options '{"minimizeOnLaunch":true,"bandwidthMbps":0,"autoUpdate":true,"closeToTray":false}')
expect_eq "closeToTray off is stored" '{"ok":null}' "$line"
start_launcher
attach_page && wait_for '[ "$(page "document.querySelector(\"form h2\")?.textContent")" = "\"Log in\"" ]' 300
press 'button[aria-label="Close"]'
wait_for 'ended "$launcher_pid"' 300
check "with closeToTray off a close ends the program" $? "still running"
launcher_code
expect_eq "with exit code 0" 0 "$?"
launcher_pid=""
wait_for '[ "$(views | jq length)" = 0 ]' 100
check "and the view was closed first" $? "$(views)"

# ---- a runtime older than the launcher needs ----
WEBVIEW2_STAND_IN_VERSION=100.0.1185.36 start_launcher
w=""
wait_for 'ended "$launcher_pid" || [ -n "$(box)" ]' 600
b=$(box)
[ -n "$b" ] && xdotool windowfocus --sync "$b" key Return 2>/dev/null
wait_for 'ended "$launcher_pid"' 300
launcher_code
code=$?
launcher_pid=""
launcher_log | grep -q "view: the WebView2 Runtime 100.0.1185.36 is older than"
check "a runtime too old is refused, with its reason in the log" $? "exit $code; $(launcher_log | tail -3)"

finish
