#!/usr/bin/env bash
# The bridge in the real view: the launcher driven through WebKitWebDriver (test builds only).
set -u
launcher=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x_session.sh"
. "$here/webdriver.sh"
# Started from a folder of its own: the launcher and its view must write nothing there.
mkdir -p "$work/cwd" && cd "$work/cwd" || exit 1
wd_open "$launcher"
wait_for '[ "$(wd_get url)" = "\"duskhollow://app/\"" ]' 300

# Every script below gets `host` and `done` (its callback); answers are {ok} or {error}.
run() {
  wd_async "const done = arguments[arguments.length - 1]; const host = window.__LAUNCHER_HOST__;
    const settle = (p) => p.then((ok) => done({ ok }), (error) => done({ error }));
    $1"
}
expect() {  # name expected actual
  [ "$2" = "$3" ]
  check "$1" $? "expected $2, got $3"
}

expect "the bridge object is there before the page's scripts" '"object"' \
  "$(run 'done(typeof host)')"
expect "a main-thread command answers its result" '{"ok":true}' \
  "$(run 'settle(host.invoke("settings_get").then((s) => s.closeToTray))')"
expect "a command's argument error comes back as the error value" \
  '{"error":"command settings_set_install_dir missing required key dir"}' \
  "$(run 'settle(host.invoke("settings_set_install_dir", {}))')"
expect "a task command answers from its worker" '{"error":"command game_check missing required key manifest"}' \
  "$(run 'settle(host.invoke("game_check", {}))')"
expect "an unknown command is refused" '{"error":"command Settings_get not found"}' \
  "$(run 'settle(host.invoke("Settings_get"))')"
expect "tray_set_labels renames the menu" '{"ok":null}' \
  "$(run 'settle(host.invoke("tray_set_labels", {open: "Open", quit: "Quit"}))')"
expect "served style sheets apply (typed responses)" '"load"' \
  "$(run 'const l = document.createElement("link"); l.rel = "stylesheet"; l.crossOrigin = "";
    l.href = [...document.querySelectorAll("link[rel=stylesheet]")].map((x) => x.href)[0] || "/placeholder.css";
    l.onload = () => done("load"); l.onerror = () => done("error"); document.head.appendChild(l);')"
expect "a route path answers the page" '"text/html"' \
  "$(run 'fetch("/home").then((r) => done(r.headers.get("Content-Type")), (e) => done(String(e)))')"
expect "a missing file with an extension answers 404" '404' \
  "$(run 'fetch("/nothing-here.js").then((r) => done(r.status), (e) => done(String(e)))')"
expect "a path that does not decode answers 404, not the page" '404' \
  "$(run 'fetch("/home%00").then((r) => done(r.status), (e) => done(String(e)))')"
expect "shell:app.version" "{\"ok\":\"$version\"}" "$(run 'settle(host.invoke("shell:app.version"))')"
expect "an update is installed only after a check found one" '{"error":"updater: no update to install; check first"}' \
  "$(run 'settle(host.invoke("shell:updater.install"))')"
expect "notifications count as granted" '{"ok":"granted"}' \
  "$(run 'settle(host.invoke("shell:notification.permission"))')"
expect "the page's log lines reach the log" '{"ok":null}' \
  "$(run 'settle(host.invoke("shell:log.write", {level: "warn", message: "window: probe"}))')"
grep -q '\[WARN\]\[webview\] window: probe$' "$XDG_DATA_HOME/gg.tallowmere.launcher/logs/launcher.log"
check "the page's line is in launcher.log" $? "$(cat "$XDG_DATA_HOME"/gg.tallowmere.launcher/logs/launcher.log)"

# An event sent from a worker thread reaches a listener as {event, payload}, and stops after unlisten.
expect "an event reaches its listener" '{"ok":{"event":"install-progress","payload":{"kind":"done"}}}' \
  "$(run 'settle(new Promise((resolve) => {
      host.listen("install-progress", (e) => resolve(e)).then(() =>
        host.invoke("shell:test.emit", {event: "install-progress", payload: {kind: "done"}}));
    }))')"
expect "unlisten stops the handler" '{"ok":["a"]}' \
  "$(run 'settle((async () => {
      const seen = [];
      const stop = await host.listen("probe", (e) => seen.push(e.payload));
      await host.invoke("shell:test.emit", {event: "probe", payload: "a"});
      await new Promise((r) => setTimeout(r, 300));
      stop();
      await host.invoke("shell:test.emit", {event: "probe", payload: "b"});
      await new Promise((r) => setTimeout(r, 300));
      return seen;
    })())')"

# Safety: a message without the main frame's key is refused; foreign addresses stay closed.
# (The handler's answer is the message of the promise's rejection.)
expect "a message that bypasses the bridge object is refused" '{"ok":{"error":"bridge: refused"}}' \
  "$(run 'settle(window.webkit.messageHandlers.duskhollow.postMessage(JSON.stringify(
      {kind: "invoke", name: "settings_get", args: {}, origin: location.origin})).then(() => "no answer",
      (e) => JSON.parse(e.message)))')"
# Deeply nested JSON is refused, whether or not the message carries the key; the launcher lives on.
expect "a deep message without the key is refused" '{"ok":{"error":"bridge: malformed message"}}' \
  "$(run 'settle(window.webkit.messageHandlers.duskhollow.postMessage(
      "[".repeat(100000) + "]".repeat(100000)).then(() => "no answer", (e) => JSON.parse(e.message)))')"
expect "deep arguments with the key are an argument error" '{"error":"bridge: malformed message"}' \
  "$(run 'let deep = 0; for (let i = 0; i < 3000; i++) deep = {d: deep, more: [1, 2]};
    settle(host.invoke("settings_set_options", deep))')"
expect "and the launcher keeps answering" "{\"ok\":\"$version\"}" "$(run 'settle(host.invoke("shell:app.version"))')"
# The page replaces every global the bridge script leans on, before calling it: none of them
# may ever be handed the key (the only UUID-shaped text on the way) or an object holding it.
expect "replaced globals never see the bridge key" "{\"ok\":{\"leaks\":[],\"version\":\"$version\"}}" \
  "$(run 'settle((async () => {
      const seen = [];
      const restore = [];
      const { apply } = Reflect;
      const { keys, getOwnPropertyDescriptor, defineProperty } = Object;
      const test = RegExp.prototype.test;
      const uuid = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/;
      const channel = window.webkit.messageHandlers.duskhollow;
      const replace = (owner, name, descriptor) => {
        const old = getOwnPropertyDescriptor(owner, name);
        defineProperty(owner, name, { configurable: true, ...descriptor });
        restore[restore.length] = () => { if (old) defineProperty(owner, name, old); else delete owner[name]; };
      };
      const hook = (owner, name, label) => {
        const original = owner[name];
        replace(owner, name, { writable: true, value: function (...args) {
          seen[seen.length] = [label, this, ...args];
          return new.target ? new original(...args) : apply(original, this, args);
        } });
      };
      const table = [[JSON, "stringify"], [JSON, "parse"], [Object, "assign"], [Object, "hasOwn"],
        [Object, "freeze"], [Object.prototype, "hasOwnProperty"], [Function.prototype, "call"],
        [Function.prototype, "apply"], [Function.prototype, "bind"], [Reflect, "apply"],
        [Promise.prototype, "then"], [Promise, "resolve"], [Promise, "reject"], [Map.prototype, "get"],
        [Map.prototype, "set"], [Map.prototype, "has"], [Set.prototype, "add"], [Array, "from"],
        [Array.prototype, "push"], [window, "String"], [channel, "postMessage"]];
      for (const [owner, name] of table) hook(owner, name, name);
      replace(Object.prototype, "toJSON", { writable: true, value: function () { seen[seen.length] = ["toJSON", this]; return this; } });
      for (const name of ["key", "origin", "kind", "name", "args"]) {
        replace(Object.prototype, name, { set(value) {
          seen[seen.length] = ["set " + name, this];
          defineProperty(this, name, { value, writable: true, enumerable: true, configurable: true });
        } });
      }
      let version, failure;
      try {
        version = await host.invoke("shell:app.version");
        const delivered = new Promise((resolve) => host.listen("leak-probe", resolve));
        await host.invoke("shell:test.emit", { event: "leak-probe", payload: 1 });
        await delivered;
        await host.invoke("no_such_command").catch(() => {});
      } catch (error) {
        failure = error;
      }
      for (let i = restore.length - 1; i >= 0; i--) restore[i]();
      const holdsKey = (value) => {
        if (typeof value === "string") return apply(test, uuid, [value]);
        if (value === null || typeof value !== "object") return false;
        try { return keys(value).some((k) => typeof value[k] === "string" && apply(test, uuid, [value[k]])); }
        catch { return false; }
      };
      const leaks = seen.filter(([, ...values]) => values.some(holdsKey)).map(([label]) => label);
      if (failure !== undefined) throw failure;
      return { leaks: [...new Set(leaks)], version };
    })())')"
expect "the opener refuses file addresses" '{"error":"opener: only http, https and mailto addresses can be opened"}' \
  "$(run 'settle(host.invoke("shell:opener.open", {url: "file:///etc/passwd"}))')"
expect "the policy forbids eval" '"blocked"' \
  "$(run 'try { eval("1"); done("allowed"); } catch (e) { done("blocked"); }')"
expect "the policy forbids foreign scripts" '"blocked"' \
  "$(run 'const s = document.createElement("script"); s.src = "https://example.invalid/x.js";
    s.onerror = () => done("blocked"); s.onload = () => done("loaded"); document.head.appendChild(s);
    setTimeout(() => done("blocked"), 2000);')"
expect "the policy forbids frames" '"blocked"' \
  "$(run 'document.addEventListener("securitypolicyviolation", (e) => { if (e.violatedDirective.startsWith("frame-src")) done("blocked"); });
    const f = document.createElement("iframe"); f.src = "duskhollow://app/"; document.body.appendChild(f);
    setTimeout(() => done("allowed"), 2000);')"

run 'location.href = "https://example.com/"; setTimeout(() => done(location.href), 1500)' >/dev/null
expect "the main frame does not leave the application" '"duskhollow://app/"' "$(wd_get url)"

# Whatever the page sends, every shell operation answers and the launcher lives on.
expect "odd shell-operation arguments are all answered" '{"ok":"ok error error error error ok error error error error error error"}' \
  "$(run 'settle((async () => {
      const long = "x".repeat(100000);
      const calls = [
        ["shell:log.write", {level: "info", message: "a\u0000b\u2028c"}],
        ["shell:opener.open", {url: 1}],
        ["shell:opener.open", {url: long}],
        ["shell:notification.show", {title: null}],
        ["shell:log.write", {level: "\ud800", message: "\udfff" + long}],
        ["shell:app.version", {extra: [1, {deep: null}]}],
        ["shell:dialog.open", {directory: "yes"}],
        ["shell:dialog.open", {directory: 1, defaultPath: "/" + "d".repeat(300)}],
        ["shell:autostart.enable", [1, 2]],
        ["shell:test.emit", {event: 5}],
        ["shell:updater.install", {}],
        ["shell:opener.open", {url: "\u0000"}],
      ];
      const kinds = [];
      for (const [name, args] of calls) {
        kinds.push(await host.invoke(name, args).then(() => "ok", () => "error"));
      }
      return kinds.join(" ");
    })())')"

# probe_chooser DIRECTORY TITLE KIND: a chooser whose start path the system refuses (too long),
# which used to end the process from inside the chooser, then cancelled.
probe_chooser() {
  run "window.__chooser = null;
  host.invoke('shell:dialog.open', {directory: $1, title: '$2', defaultPath: '/tmp/' + 'd'.repeat(300)})
    .then((v) => { window.__chooser = {ok: v}; }, (e) => { window.__chooser = {error: e}; }); done(null)" >/dev/null
  wait_for "xdotool search --name '^$2\$' >/dev/null 2>&1" 300
  check "a $3 chooser with a 300-character start path opens" $? "no chooser window"
  expect "and the launcher keeps answering" "{\"ok\":\"$version\"}" "$(run 'settle(host.invoke("shell:app.version"))')"
  xdotool windowactivate --sync "$(xdotool search --name "^$2\$" | head -1)" key --clearmodifiers Escape 2>/dev/null
  wait_for '[ "$(run "done(window.__chooser || null)")" = "{\"ok\":null}" ]' 300
  check "a cancelled $3 chooser answers null" $? "$(run 'done(window.__chooser || null)')"
}
probe_chooser true probe-chooser folder
# The file chooser (the Wine command) likewise.
probe_chooser false probe-file-chooser file
expect "the shell names its system for the page" '{"ok":"linux"}' "$(run 'settle(host.invoke("shell:app.platform"))')"

launcher_pid=$(pgrep -P "$wd_pid" -x duskhollow)
w=$(main_window_of "$launcher_pid")

# Wholly covered by a window that does not take the focus: the page is told, its field gives up the
# keyboard (a blinking caret keeps the frame clock going), and gets it back on the first key or
# when the window shows again.
run 'window.__covered = []; host.listen("window-covered", (e) => window.__covered.push(e.payload)).then(() => {
    const f = document.createElement("input"); f.id = "probe-field"; document.body.appendChild(f); f.focus(); done(null);
  })' >/dev/null
xmessage -title probe-cover -geometry 1920x1080+0+0 "another program" >/dev/null 2>&1 &
other=$!
started+=($other)
wait_for '[ -n "$(xdotool search --onlyvisible --name "^probe-cover$" 2>/dev/null)" ]' 300
other_w=$(xdotool search --onlyvisible --name "^probe-cover$" | head -1)
field_state='done([window.__covered.at(-1) ?? null, document.activeElement && document.activeElement.id, document.hasFocus(),
  document.getElementById("probe-field").value])'
xdotool windowactivate --sync "$w" windowraise "$other_w"
wait_for '[ "$(run "$field_state")" = "[true,\"probe-field\",false,\"\"]" ]' 300
check "a covered window tells the page and takes the keyboard from the view" $? "$(run "$field_state")"
xdotool windowraise "$w"
wait_for '[ "$(run "$field_state")" = "[false,\"probe-field\",true,\"\"]" ]' 300
check "shown again, the field has the keyboard back" $? "$(run "$field_state")"
xdotool windowraise "$other_w"
wait_for '[ "$(run "$field_state")" = "[true,\"probe-field\",false,\"\"]" ]' 300
xdotool type --delay 50 "abc"
wait_for '[ "$(run "$field_state")" = "[true,\"probe-field\",true,\"abc\"]" ]' 300
check "keys typed into the covered window reach the field" $? "$(run "$field_state")"
kill "$other"
wait "$other" 2>/dev/null
run 'document.getElementById("probe-field").remove(); done(null)' >/dev/null

# The tray menu: "open" brings a hidden window back, labels follow tray_set_labels, "quit" ends.
wm_state() { xprop -id "$1" WM_STATE | sed -n 's/^.*window state: //p'; }
run 'settle(host.invoke("shell:window.minimize"))' >/dev/null
wait_for '[ "$(wm_state "$w")" = "Iconic" ]' 300
check "shell:window.minimize minimises the window" $? "state $(wm_state "$w")"
run 'settle(host.invoke("shell:test.tray", {activate: "open"}))' >/dev/null
wait_for '[ "$(wm_state "$w")" = "Normal" ]' 300
check "the tray's open item restores a minimised window" $? "state $(wm_state "$w")"
run 'settle(host.invoke("shell:window.close"))' >/dev/null
wait_for '[ "$(map_state "$w")" = "IsUnMapped" ]' 300
check "shell:window.close hides the window (closeToTray on)" $? "map state $(map_state "$w")"
expect "the tray's items carry the page's labels" '{"ok":{"open":"Open","quit":"Quit"}}' \
  "$(run 'settle(host.invoke("shell:test.tray", {activate: "open"}))')"
wait_for '[ "$(map_state "$w")" = "IsViewable" ]' 300
check "the tray's open item shows the window again" $? "map state $(map_state "$w")"
wait_for '[ "$(xdotool getactivewindow)" = "$w" ]' 300
check "and focuses it" $? "active $(xdotool getactivewindow), window $w"
run 'localStorage.setItem("probe", "kept"); done(null)' >/dev/null
run 'host.invoke("shell:test.tray", {activate: "quit"}); setTimeout(() => done("still here"), 3000)' >/dev/null
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 300
check "the tray's quit item ends the program" $? "still running"
grep -q "^\[.*\]\[INFO\]\[launcher_lib\] launcher $version started$" "$XDG_DATA_HOME/gg.tallowmere.launcher/logs/Duskhollow.log"
check "the start line is in Duskhollow.log" $? "$(cat "$XDG_DATA_HOME"/gg.tallowmere.launcher/logs/Duskhollow.log)"

# The page's storage outlives the process, inside the launcher's local data folder.
wd_start "$launcher"
wait_for '[ "$(wd_get url)" = "\"duskhollow://app/\"" ]' 300
expect "the page's local storage survives a restart" '"kept"' "$(run 'done(localStorage.getItem("probe"))')"
[ -d "$XDG_DATA_HOME/gg.tallowmere.launcher/webview" ]
check "and lives in the launcher's local data folder" $? "$(ls -R "$XDG_DATA_HOME" | head)"

wd_stop
[ -z "$(ls -A "$work/cwd")" ]
check "nothing is written to the working folder" $? "$(find "$work/cwd" | head)"
stray=$(find "$HOME" -mindepth 1 -not -path "$HOME/.cache" -not -path "$HOME/.cache/openbox*" | head)
[ -z "$stray" ]
check "nor to the home folder outside the launcher's own folders" $? "$stray"
if grep -q "runtime error\|AddressSanitizer" "$work/webdriver.log"; then
  check "no sanitizer report" 1 "$(grep -A30 "runtime error\|AddressSanitizer" "$work/webdriver.log")"
fi
exit $((failures > 0))
