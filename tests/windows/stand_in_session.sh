# Sourced by the Windows window tests, with tests/shell/x_session.sh (the display, clean-up,
# check, wait_for), tests/shell/webdriver.sh and tests/e2e/page_session.sh: a Wine prefix kept
# for the test in `prefix`, the WebView2 stand-in's browser host, and duskhollow.exe under Wine
# with the stand-in as its loader. The host's control port answers the WebDriver calls, so
# wd_post, wd_async and wd_get drive the page in its Chromium as they drive WebKit on Linux.
# Set before sourcing: repo, prefix (a folder kept between runs), stand_in (duskhollow.exe beside
# the stand-in loader), ctl (duskhollowctl.exe).
. "$repo/tests/shell/x_session.sh"
. "$repo/tests/shell/webdriver.sh"
. "$repo/tests/e2e/page_session.sh"
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY

# The prefix is made once (about 30 s); a later run only clears the launcher's folders in it.
make_prefix() {
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      rm -rf "$prefix"
      DISPLAY= wineboot -i >"$work/wineboot.log" 2>&1 && DISPLAY= wineserver -w || { rm -rf "$prefix"; exit 1; }
    fi
  ) 9>"$prefix.lock" || { echo "FAIL wineboot could not make a prefix: $(tail -5 "$work/wineboot.log")"; exit 1; }
  # What a run that was killed left running in the prefix.
  stop_wine
  # The user's shell folders are links to the home of the run that made the prefix, gone since:
  # folders of their own (Wine's file chooser fails without a desktop folder).
  local folder
  for folder in "$prefix"/drive_c/users/*/*; do
    [ -L "$folder" ] && rm "$folder" && mkdir "$folder"
  done
  for folder in "$prefix"/drive_c/users/*/AppData/{Roaming,Local}/gg.tallowmere.launcher; do rm -rf "$folder"; done
  # Autostart entries of an earlier run; and a program that faults ends, its fault in its
  # output, instead of waiting behind Wine's crash window.
  DISPLAY= wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Duskhollow /f >/dev/null 2>&1
  DISPLAY= wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # That server ends before the launcher starts: a program started while a server shuts down
  # can fail to start ("failed to map the shared user data").
  DISPLAY= timeout 60 wineserver -w
  trap 'stop_wine; cleanup' EXIT
}
stop_wine() { DISPLAY= wineserver -k 2>/dev/null; DISPLAY= timeout 30 wineserver -w 2>/dev/null; }  # every program of the prefix
user_folder() {  # Roaming|Local: the launcher's folder of this prefix's user
  echo "$(ls -d "$prefix"/drive_c/users/*/AppData/"$1" | grep -v /Public/ | head -1)/gg.tallowmere.launcher"
}
launcher_log() { cat "$(user_folder Local)/logs/launcher.log" 2>/dev/null; }
# The test's end: with failures, the tails of the host's and Wine's output, of the files in
# `logs` (set by the test) and of the launcher's log.
logs=()
finish() {
  if [ "$failures" -gt 0 ]; then
    local f
    for f in "$work/launcher.out" "${logs[@]}"; do echo "---- $f"; tail -n 30 "$f" 2>/dev/null | cut -c 1-300; done
    # What the stand-in saw, without the page's files it served.
    echo "---- $work/host.log"; grep -v ' note [0-9]* served ' "$work/host.log" 2>/dev/null | tail -n 40 | cut -c 1-300
    echo "---- launcher.log"; launcher_log | tail -n 40
  fi
  exit $((failures > 0))
}

# A notification area as a desktop has one (an XEmbed tray): Wine docks the launcher's icon there
# instead of in a window of its own, which would take the focus from the launcher's.
start_tray() {
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
  started+=($!)
  wait_for 'xprop -root _NET_SUPPORTED >/dev/null 2>&1 && xdotool search --classname trayer >/dev/null 2>&1' 300
}
tray_icon() {  # "x y" of the middle of the launcher's icon in the tray, when it shows
  xdotool search --classname explorer.exe 2>/dev/null | while read -r id; do
    xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF}
      /Map State: IsViewable/{v=1} END{if (v && w > 8 && w < 64 && h > 8 && h < 64 && y < 40) print x + int(w/2), y + int(h/2)}'
  done | head -1
}

view_port="" wd_port=0 wd_session="" host_pid=""
start_host() {  # options for host.mjs
  rm -f "$work/ports"
  node "$repo/tests/windows/webview2/host.mjs" --ports "$work/ports" --log "$work/host.log" "$@" \
    --playwright "$repo/web/node_modules/playwright-core" >"$work/host.out" 2>&1 &
  host_pid=$!
  started+=("$host_pid")
  wait_for '[ -s "$work/ports" ]' 600 || { echo "FAIL the browser host did not start: $(cat "$work/host.out")"; exit 1; }
  read -r view_port wd_port <"$work/ports"
}
host_state() { curl -s --max-time 30 "http://127.0.0.1:$wd_port/standin/state" | jq -c .value; }
host_do() { curl -s --max-time 30 -X POST "http://127.0.0.1:$wd_port/standin/$1" >/dev/null; }

launcher_pid=""
start_launcher() {  # arguments: the launcher's; WEBVIEW2_STAND_IN_VERSION etc. from the caller
  WEBVIEW2_STAND_IN=${WEBVIEW2_STAND_IN-127.0.0.1:$view_port} wine "$stand_in" "$@" >>"$work/launcher.out" 2>&1 &
  launcher_pid=$!
  started+=("$launcher_pid")
}
ended() { ! kill -0 "$1" 2>/dev/null; }
stop_launcher() {
  [ -n "$launcher_pid" ] || return 0
  kill "$launcher_pid" 2>/dev/null
  wait_for 'ended "$launcher_pid"' 300
  launcher_code
  launcher_pid=""
}
# The launcher's exit code; one that has not ended by now is killed (137), so no wait is endless.
launcher_code() {
  ended "$launcher_pid" || { echo "the launcher did not end: killed" >>"$work/launcher.out"; kill -KILL "$launcher_pid" 2>/dev/null; }
  wait "$launcher_pid" 2>/dev/null
}
# The page of the view the launcher made last, once it is there: its WebDriver session.
# Waits while the launcher runs; a launcher that ended, or one that made no view, fails it.
attach_page() {
  local end=$((SECONDS + 300))
  wd_session=""
  # (A launcher that another started, as a restart does, is no child of the test.)
  while [ -z "$wd_session" ] && [ $SECONDS -lt $end ] && { [ -z "$launcher_pid" ] || ! ended "$launcher_pid"; }; do
    wd_session=$(curl -s --max-time 150 -X POST "http://127.0.0.1:$wd_port/session" -d '{}' | jq -r '.value.sessionId // empty')
  done
  [ -n "$wd_session" ]
}
# Why no page came: for the check that failed.
no_page() {
  if [ -z "$launcher_pid" ]; then echo "the launcher was started by another;"
  elif ended "$launcher_pid"; then echo "the launcher ended;"; else echo "the launcher runs;"; fi
  echo "windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | sort -u | tr '\n' '|')"
  echo "host: $(tail -5 "$work/host.log" | cut -c 1-200)"
  echo "wine: $(tail -5 "$work/launcher.out" | cut -c 1-200)"
  echo "log: $(launcher_log | tail -5 | cut -c 1-200)"
}
page() { wd_async "arguments[arguments.length - 1]($1)"; }  # a JS expression's JSON value
ctl_invoke() {  # name json: duskhollowctl.exe in the same prefix, its last output line
  printf '%s' "$2" >"$work/ctl-args.json"
  DISPLAY= wine "$ctl" invoke "$1" - <"$work/ctl-args.json" >"$work/ctl.out" 2>"$work/ctl.err"
  tail -n1 "$work/ctl.out"
}

# Windows of the launcher's process, as Wine maps them to X.
main_window() { xdotool search --name '^Duskhollow$' 2>/dev/null | while read -r id; do
    [ "$(xprop -id "$id" WM_CLASS 2>/dev/null | grep -c duskhollow.exe)" -gt 0 ] &&
      xwininfo -id "$id" 2>/dev/null | grep -q 'Width: 1280' && { echo "$id"; break; }
  done; }
map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Map State: //p'; }
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^.*window state: //p'; }

# As webdriver.sh's, bounded: a script whose page never calls back fails the check, not the run.
wd_async() {
  jq -n --arg s "$1" '{script:$s,args:[]}' |
    curl -s --max-time 90 -X POST "http://127.0.0.1:$wd_port/session/$wd_session/execute/async" \
      -H 'Content-Type: application/json' -d @- | jq -cS .value
}
