#!/usr/bin/env bash
# Black-box checks of duskhollowctl: JSON lines on stdout, exit codes, isolated folders.
set -u
ctl=$1
root=$(mktemp -d)
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
export XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data HOME=$root/home
failures=0

check() {  # name expected-status expected-stdout actual-status actual-stdout
  if [ "$2" != "$4" ] || [ "$3" != "$5" ]; then
    echo "FAIL $1: expected status $2 and [$3], got status $4 and [$5]"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

out=$("$ctl" invoke settings_get); st=$?
check "settings_get with empty folders" 0 \
  "{\"ok\":{\"installDir\":\"$root/home/Games/Duskhollow\",\"minimizeOnLaunch\":true,\"bandwidthMbps\":0,\"autoUpdate\":true,\"closeToTray\":true}}" \
  $st "$out"
created=$(find "$root" -mindepth 1 | head -1)
check "a read creates no file" 0 "" 0 "$created"

out=$(echo '{"minimizeOnLaunch":false,"bandwidthMbps":5000,"autoUpdate":true,"closeToTray":false}' |
      "$ctl" invoke settings_set_options -); st=$?
check "arguments from standard input" 0 '{"ok":null}' $st "$out"
out=$("$ctl" invoke settings_get); st=$?
check "round trip" 0 \
  "{\"ok\":{\"installDir\":\"$root/home/Games/Duskhollow\",\"minimizeOnLaunch\":false,\"bandwidthMbps\":1000,\"autoUpdate\":true,\"closeToTray\":false}}" \
  $st "$out"

out=$("$ctl" invoke settings_set_install_dir '{}'); st=$?
check "argument error" 1 '{"error":"command settings_set_install_dir missing required key dir"}' $st "$out"

out=$("$ctl" invoke Settings_get); st=$?
check "unknown name" 1 '{"error":"command Settings_get not found"}' $st "$out"

out=$("$ctl" invoke 2>/dev/null); st=$?
check "no name" 2 "" $st "$out"
out=$("$ctl" invoke settings_get '[1]' 2>/dev/null); st=$?
check "arguments not an object" 2 "" $st "$out"
out=$("$ctl" invoke settings_get '{' 2>/dev/null); st=$?
check "arguments not JSON" 2 "" $st "$out"

deep=$(printf '{"d":%.0s' $(seq 100000); printf '0'; printf ',"x":1}%.0s' $(seq 100000))
out=$(printf '%s' "$deep" | "$ctl" invoke settings_set_options - 2>"$root/err"); st=$?
check "arguments nested too deep" 2 "" $st "$out"
grep -q "nesting deeper than 512 levels" "$root/err" || { echo "FAIL no nesting error on stderr"; failures=$((failures + 1)); }

# A failure's log line goes to standard error; standard output keeps only the answer.
echo "a file where the settings folder should be" > "$root/blocked"
out=$(XDG_CONFIG_HOME=$root/blocked "$ctl" invoke settings_set_install_dir '{"dir":"/x"}' 2>"$root/err"); st=$?
check "disk failure answer" 1 '{"error":"disk"}' $st "$out"
grep -q '\[WARN\]\[launcher_lib\] disk: ' "$root/err" || { echo "FAIL no warning on stderr"; failures=$((failures + 1)); }

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
