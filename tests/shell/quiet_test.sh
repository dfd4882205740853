#!/usr/bin/env bash
# The bridge through page reloads and a quiet spell, under the sanitizers: WebKit frees the
# script context of the page's messages at a reload and once no message came for 10 s, while
# the bridge may still hold an event read. Test builds only (WebKitWebDriver).
set -u
launcher=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x_session.sh"
. "$here/webdriver.sh"
wd_open "$launcher"

run() {
  wd_async "const done = arguments[arguments.length - 1]; const host = window.__LAUNCHER_HOST__;
    const settle = (p) => p.then((ok) => done({ ok }), (error) => done({ error }));
    $1"
}
answers() { [ "$(run 'settle(host.invoke("shell:app.version"))')" = "{\"ok\":\"$version\"}" ]; }
listening() {  # an event read is held by the shell until an event comes
  [ "$(run 'host.listen("probe", () => {}).then(() => done("listening"), (e) => done(String(e)))')" = '"listening"' ]
}
reports() { grep -c "runtime error\|AddressSanitizer\|UndefinedBehaviorSanitizer" "$work/webdriver.log"; }

wait_for '[ "$(wd_get url)" = "\"duskhollow://app/\"" ]' 300
wait_for answers 300
check "the bridge answers" $? "$(tail -20 "$work/webdriver.log")"
for round in 1 2 3; do
  listening
  check "reload $round: an event read is held" $? "$(tail -20 "$work/webdriver.log")"
  wd_post refresh '{}' >/dev/null
  wait_for answers 300
  check "reload $round: the reloaded page's bridge answers" $? "$(tail -20 "$work/webdriver.log")"
done
listening
check "an event read is held before the quiet spell" $? "$(tail -20 "$work/webdriver.log")"

# The one deliberate wait: WebKit lets go of its idle script context 10 s after the last message
# (a timer of the launcher's main loop, which is idle here), so 15 s sees it gone.
sleep 15
kill -0 "$launcher_pid" 2>/dev/null
check "the launcher lives through the quiet spell" $? "$(tail -40 "$work/webdriver.log")"
answers
check "and its bridge still answers" $? "$(tail -40 "$work/webdriver.log")"
expect_event() {
  [ "$(run 'settle(new Promise((resolve) => { host.listen("after", (e) => resolve(e.payload)).then(() =>
      host.invoke("shell:test.emit", {event: "after", payload: "quiet"})); }))')" = '{"ok":"quiet"}' ]
}
expect_event
check "events still arrive after the quiet spell" $? "$(tail -40 "$work/webdriver.log")"

# Teardown frees the rest: the view, its context, a read still held.
listening
wd_stop
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 300
check "the launcher ends with the session" $? "still running"
[ "$(reports)" -eq 0 ]
check "no sanitizer report" $? "$(grep -B2 -A40 "runtime error\|AddressSanitizer\|UndefinedBehaviorSanitizer" "$work/webdriver.log" | head -80)"
exit $((failures > 0))
