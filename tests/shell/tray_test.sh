#!/usr/bin/env bash
# The tray icon where a desktop's indicator host runs (a stand-in host on a private session bus):
# the item registers with the product name as title and icon description, its menu has Open and
# Quit, and a secondary (middle-button) activation brings a window hidden by a close back.
# Usage: tray_test.sh DUSKHOLLOW INDICATOR_HOST
set -u
launcher=$1 host=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x_session.sh"
for tool in dbus-daemon gdbus; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: run scripts/setup"; exit 1; }
done
start_display

# A session bus of this test's own.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" >"$work/bus.log" 2>&1 &
started+=($!)
wait_for '[ -s "$work/bus" ]' 100 || { echo "FAIL no session bus: $(cat "$work/bus.log")"; exit 1; }
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
"$host" "$work/items" >"$work/host.log" 2>&1 &
started+=($!)
wait_for '[ -e "$work/items" ]' 100 || { echo "FAIL the indicator host did not start: $(cat "$work/host.log")"; exit 1; }

"$launcher" >"$work/launcher.log" 2>&1 &
launcher_pid=$!
started+=("$launcher_pid")
main_window() { main_window_of "$launcher_pid"; }
wait_for 'w=$(main_window); [ -n "$w" ] && [ "$(map_state "$w")" = IsViewable ]' 300
check "the main window shows" $? "$(cat "$work/launcher.log")"
wait_for '[ -s "$work/items" ]' 600
check "the tray icon registers with the indicator host" $? "$(cat "$work/launcher.log" "$work/host.log")"
read -r bus path <"$work/items"
item() { gdbus call --session --dest "$bus" --object-path "$path" "$@" 2>&1; }
prop() { item --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"; }
[ "$(prop Title)" = "(<'Duskhollow'>,)" ] && [ "$(prop IconAccessibleDesc)" = "(<'Duskhollow'>,)" ]
check "its title and icon description are the product name" $? "$(prop Title) $(prop IconAccessibleDesc)"
menu_path=$(prop Menu | sed -n "s/^(<objectpath '\(.*\)'>,)$/\1/p")
layout=$(gdbus call --session --dest "$bus" --object-path "$menu_path" --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' 2>&1)
[[ $layout == *"'Ouvrir'"* ]] && [[ $layout == *"'Quitter'"* ]]
check "its menu holds Ouvrir and Quitter" $? "$layout"

# With an icon on screen, closing the window hides it.
w=$(main_window)
xdotool windowactivate --sync "$w" key --clearmodifiers alt+F4
wait_for '[ "$(map_state "$w")" = IsUnMapped ]' 300
check "a close hides the window to the tray" $? "map state $(map_state "$w")"
item --method org.kde.StatusNotifierItem.SecondaryActivate 0 0 >"$work/activate.log"
wait_for '[ "$(map_state "$w")" = IsViewable ]' 300
check "a secondary activation of the icon brings the window back" $? "map state $(map_state "$w"); $(cat "$work/activate.log")"
kill -0 "$launcher_pid" 2>/dev/null
check "and the launcher keeps running" $? "$(tail -20 "$work/launcher.log")"
if grep -q "runtime error\|AddressSanitizer\|CRITICAL" "$work/launcher.log"; then
  check "no sanitizer report or critical warning" 1 "$(grep -A20 "runtime error\|AddressSanitizer\|CRITICAL" "$work/launcher.log")"
fi
exit $((failures > 0))
