# Sourced first by the end-to-end tests of the Linux window, with `here` set to this folder and
# `origin` to the build's site origin: the display and clean-up, WebDriver, the page helpers, the
# port the demo realm must take, and the page in English.
repo=$(cd "$here/../.." && pwd)
. "$repo/tests/shell/x_session.sh"
. "$repo/tests/shell/webdriver.sh"
. "$here/page_session.sh"
demo_port "$origin"
export LANGUAGE=en LANG=C.UTF-8
