# Sourced by the end-to-end window tests, after x_session.sh and webdriver.sh: the demo realm's
# port from the build's site origin, bounded waits, and a player's hands on the page through
# WebDriver.

# demo_port ORIGIN: sets `port`, the one the demo realm must listen on. The page may only reach
# the origin built into it, so the realm has to serve exactly that one.
demo_port() {
  if [[ ! $1 =~ ^http://(127\.0\.0\.1|localhost)(:([0-9]+))?$ ]]; then
    echo "skip: the demo realm serves plain http on 127.0.0.1; this build's site origin is $1"
    exit 77
  fi
  port=${BASH_REMATCH[3]:-80}
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    busy_port "$1"
    exit 1
  fi
}
busy_port() {  # origin
  echo "FAIL port $port is busy: the launcher's page only talks to $1, so the demo realm must listen there"
}

# serve_demo_realm WHAT ARGS…: the demo realm on that port with its data in the test's folder.
# Nothing after it can pass without the realm, so a realm that cannot start ends the test at once.
serve_demo_realm() {
  local what=$1
  shift
  node "$repo/demo/realm/server.mjs" --port "$port" --data "$work/realm" "$@" >"$work/realm.log" 2>&1 &
  realm_pid=$!
  started+=("$realm_pid")
  wait_for 'grep -q "listening on $origin" "$work/realm.log" || ! kill -0 "$realm_pid" 2>/dev/null' 600
  if ! grep -q "listening on $origin" "$work/realm.log"; then
    # taken since the first look
    grep -q EADDRINUSE "$work/realm.log" && busy_port "$origin"
    check "$what" 1 "$(tail -5 "$work/realm.log")"
    exit 1
  fi
  check "$what" 0 ""
}

# Every wait ends by `deadline` (set by the test), so the clean-up runs inside CTest's own limit.
within() {  # seconds command: polls until the command succeeds or the seconds run out
  local end=$((SECONDS + $1))
  [ $end -gt $deadline ] && end=$deadline
  until eval "$2"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}

# wd_post (webdriver.sh) prints the answer's value.
element() {  # css selector: prints the element's reference
  wd_post element "$(jq -nc --arg s "$1" '{using: "css selector", value: $s}')" |
    jq -r '.["element-6066-11e4-a52e-4f735466cecf"] // empty'
}
press() {  # css selector
  local id
  id=$(element "$1") && [ -n "$id" ] && wd_post "element/$id/click" '{}' | jq -e '. == null' >/dev/null
}
type_into() {  # css selector, text
  local id
  id=$(element "$1") && [ -n "$id" ] &&
    wd_post "element/$id/value" "$(jq -nc --arg t "$2" '{text: $t}')" | jq -e '. == null' >/dev/null
}
json_text() { jq -n --arg v "$1" '$v'; }
# The page's own bridge, as the interface calls it; prints {ok: …} or {error: …}.
host_call() {  # name, JSON arguments
  wd_async "const done = arguments[arguments.length - 1];
    window.__LAUNCHER_HOST__.invoke($(json_text "$1"), $2).then((v) => done({ok: v ?? null}), (e) => done({error: String(e)}));"
}
# What the player sees of the state in `view`: the address, language, headings, the main
# button and the realm's line; view_is tests it with a jq condition.
view=""
read_view() {
  view=$(wd_async 'const done = arguments[arguments.length - 1];
    const q = (s) => document.querySelector(s);
    const text = (s) => q(s)?.textContent.replace(/\s+/g, " ").trim() ?? null;
    done({url: location.href, lang: document.documentElement.lang, heading: text("form h2"),
      loginRealm: text(".login .realm"), realm: text(".realm-line"), title: text(".state-title"),
      detail: text(".state-detail"), button: text("button.main"), disabled: q("button.main")?.disabled ?? null,
      bar: q(".state [role=progressbar]") !== null, error: text(".state .error, .state [role=alert]"),
      wine: q("[data-testid=wine] input")?.value ?? null, wineNote: text("[data-testid=wine] .note")});')
}
view_is() { read_view && jq -e "$1" <<<"$view" >/dev/null 2>&1; }
