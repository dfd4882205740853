#!/usr/bin/env bash
# The real window on a screen smaller than its layout, 1366 x 768: scaled down whole, page
# included, centred, with the login's lowest line still on screen (test builds only: WebDriver).
# Usage: small_screen_test.sh DUSKHOLLOW
set -u
launcher=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x_session.sh"
. "$here/webdriver.sh"
wd_open "$launcher" 1366x768

window() { xdotool search --onlyvisible --name '^Duskhollow$' 2>/dev/null | head -1; }
wait_for '[ -n "$(window)" ]' 600
w=$(window)
geometry=$(xwininfo -id "$w")
# 800 x 0.96 = 768 binds; 1280 x 0.96 = 1228.8, rounded
expect_eq "the window is scaled to the screen's height" "1229x768" \
  "$(sed -n 's/^ *Width: //p' <<<"$geometry")x$(sed -n 's/^ *Height: //p' <<<"$geometry")"
expect_eq "and centred" "68 0" \
  "$(awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}' <<<"$geometry")"

# The page keeps its layout: 1280 x 800 of its own pixels, zoomed; its last line is on screen,
# in each language (the longest texts are French and Russian).
page_ready() {  # language
  [ "$(wd_async "arguments[0](document.documentElement.lang === '$1' && !!document.querySelector('form button[type=submit]'))")" = "true" ]
}
for lang in en fr ru; do
  wd_async "localStorage.setItem('locale', '$lang'); location.reload(); arguments[0](true)" >/dev/null
  wait_for "page_ready $lang" 600
  check "the login page shows in $lang" $? "$(wd_get url)"
  layout=$(wd_async 'const done = arguments[arguments.length - 1];
    const bottom = Math.max(...[...document.querySelectorAll("button, a, input, label, p, h1, h2, select")]
      .filter((e) => e.getClientRects().length).map((e) => e.getBoundingClientRect().bottom));
    done({ width: Math.round(innerWidth), height: Math.round(innerHeight), lowest: bottom <= innerHeight + 0.5 });')
  expect_eq "in $lang the page keeps its 1280 x 800 layout, everything within it" '{"height":800,"lowest":true,"width":1280}' "$layout"
  # the picture once the entrances have run (the endless decorations never end)
  wait_for '[ "$(wd_async "arguments[0](document.getAnimations().every((a) => a.playState !== \"running\" || a.effect?.getTiming().iterations === Infinity))")" = true ]' 100
  import -window root "${TMPDIR:-/tmp}/duskhollow-small-screen-$lang.png" 2>/dev/null
done

wd_stop
if grep -q "runtime error\|AddressSanitizer" "$work/webdriver.log"; then
  check "no sanitizer report" 1 "$(grep -A30 "runtime error\|AddressSanitizer" "$work/webdriver.log")"
fi
exit $((failures > 0))
