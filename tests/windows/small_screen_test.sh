#!/usr/bin/env bash
# The Windows launcher on a screen smaller than its layout, 1366 x 768, under Wine with the
# WebView2 stand-in: the window is scaled down whole, centred, and the view zoomed so that the
# page keeps its 1280 x 800 layout, its lowest line on screen.
# Usage: small_screen_test.sh REPO STAND_IN_EXE CTL_EXE PREFIX
set -u
repo=$1 stand_in=$2 ctl=$3 prefix=$4
. "$repo/tests/windows/stand_in_session.sh"

make_prefix
start_display 1366x768
start_tray
start_host
start_launcher
attach_page || { check "the launcher opens with its page" 1 "$(no_page)"; exit 1; }
wait_for '[ "$(page "document.querySelector(\"form h2\")?.textContent")" = "\"Log in\"" ]' 300
check "the login page is up" $? "$(tail -3 "$work/launcher.out")"
w=$(xdotool search --name '^Duskhollow$' 2>/dev/null | while read -r id; do
  xwininfo -id "$id" | grep -q 'Map State: IsViewable' && xwininfo -id "$id" | grep -q 'Height: 768' && { echo "$id"; break; }; done)
check "the main window shows" "$([ -n "$w" ] && echo 0 || echo 1)" "$(xdotool search --name '^Duskhollow$' | head -3)"
if [ -n "$w" ]; then
  geometry=$(xwininfo -id "$w")
  expect_eq "scaled to the screen's height" "1229x768" \
    "$(sed -n 's/^ *Width: //p' <<<"$geometry")x$(sed -n 's/^ *Height: //p' <<<"$geometry")"
  expect_eq "centred" "68 0" "$(window_origin "$w")"
fi
zoom() { host_state | jq -c '[.views[] | select(.closed | not)][-1].zoom'; }
wait_for '[ "$(zoom)" = 0.96 ]' 100
check "the view is zoomed to match" $? "zoom $(zoom)"
expect_eq "the page keeps its 1280 x 800 layout" '[1280,800]' "$(page '[innerWidth, innerHeight]')"
bottom=$(page 'Math.round(document.querySelector("form button[type=submit]").getBoundingClientRect().bottom)')
[ "${bottom:-9999}" -le 800 ] 2>/dev/null
check "the login button is inside the page" $? "bottom at $bottom"
# The page's frames, zoomed, fill the window: no longer the view's white at its middle.
middle() { import -window root -crop "1x1+683+384" -depth 8 txt:- 2>/dev/null | sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'; }
wait_for '[ "$(middle)" != "255 255 255" ] && [ -n "$(middle)" ]' 300
check "the window shows the zoomed page" $? "at its middle: $(middle)"
import -window root "${TMPDIR:-/tmp}/duskhollow-windows-small-screen.png" 2>/dev/null
stop_launcher
exit $((failures > 0))
