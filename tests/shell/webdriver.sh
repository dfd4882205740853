# Sourced after x_session.sh: a WebDriver session on the real launcher, through WebKitWebDriver.
wd_port=0
wd_pid=""
wd_session=""

# wd_open BINARY [SCREEN]: the display (x_session.sh's, of that size) and a session on the launcher,
# whose process is `launcher_pid`. Nothing can pass without the window: no session ends the test.
wd_open() {
  start_display "${2:-}"
  wd_start "$1"
  check "a WebDriver session opens the launcher" $? "$(tail -20 "$work/webdriver.log")"
  [ -n "$wd_session" ] || exit 1
  launcher_pid=$(pgrep -P "$wd_pid" -x duskhollow)
}

wd_start() {  # launcher binary
  local n
  # Tests starting together would all see the same port free: each locks the port it takes for
  # as long as it runs, and the next one moves on.
  for n in $(seq 4500 4600); do
    exec {wd_lock}>"${TMPDIR:-/tmp}/duskhollow-webdriver-$n.lock" || continue
    if flock -n "$wd_lock" && ! (exec 3<>/dev/tcp/127.0.0.1/$n) 2>/dev/null; then wd_port=$n; break; fi
    exec {wd_lock}>&-
  done
  [ "$wd_port" -ne 0 ] || { echo "no free port for WebKitWebDriver in 4500-4600" >&2; return 1; }
  WebKitWebDriver --port=$wd_port >"$work/webdriver.log" 2>&1 &
  wd_pid=$!
  started+=($wd_pid)
  wait_for "curl -sf http://127.0.0.1:$wd_port/status >/dev/null" 300 || return 1
  local caps
  caps=$(jq -n --arg bin "$1" '{capabilities:{alwaysMatch:{"webkitgtk:browserOptions":{binary:$bin,args:["--automation"]}}}}')
  wd_session=$(curl -s -X POST "http://127.0.0.1:$wd_port/session" -H 'Content-Type: application/json' -d "$caps" |
    jq -r '.value.sessionId // empty')
  [ -n "$wd_session" ]
}

# Runs an async script (its last argument is the callback) and prints its JSON value.
wd_async() {
  jq -n --arg s "$1" '{script:$s,args:[]}' |
    curl -s -X POST "http://127.0.0.1:$wd_port/session/$wd_session/execute/async" \
      -H 'Content-Type: application/json' -d @- | jq -cS .value
}

wd_get() {  # path under the session; a read that never answers fails after a minute
  curl -s --max-time 60 "http://127.0.0.1:$wd_port/session/$wd_session/$1" | jq -c .value
}

wd_stop() {
  [ -n "$wd_session" ] && curl -s -X DELETE "http://127.0.0.1:$wd_port/session/$wd_session" >/dev/null
  wd_session=""
}

wd_post() {  # path under the session, JSON body: prints the answer's value
  curl -s --max-time 60 -X POST "http://127.0.0.1:$wd_port/session/$wd_session/$1" \
    -H 'Content-Type: application/json' -d "$2" | jq -c .value
}
