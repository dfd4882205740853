#!/usr/bin/env bash
# duskhollow.exe under Wine, which has no WebView2 Runtime: the launcher says what is missing
# (the message box, which Wine without a display dismisses), logs why, ends with exit code 1 and
# writes nothing in its working folder. Without the loader beside it, the same with its own reason.
# Usage: launcher_without_runtime.sh WINE_RUN DUSKHOLLOW_EXE
set -u
wine_run=$1 launcher=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # name status detail
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}

# Wine sets the user's folders from its own profile: the log is in the prefix of wine-run.
prefix=$(dirname "$wine_run")/wine
logs() { find "$prefix/drive_c/users" -path '*/AppData/Local/gg.tallowmere.launcher/logs/launcher.log' 2>/dev/null; }
mkdir -p "$work/cwd" "$work/alone"
rm -f $(logs)

(cd "$work/cwd" && timeout 120 "$wine_run" "$launcher" >"$work/out" 2>&1)
status=$?
[ $status -eq 1 ]
check "without a runtime the launcher ends with exit code 1" $? "status $status; $(tail -5 "$work/out")"
log=$(logs | head -1)
grep -q '\[ERROR\]\[.*\] view: no WebView2 Runtime is installed' "$log" 2>/dev/null
check "and its log says the runtime is missing" $? "log ${log:-not found}: $(tail -5 "$log" 2>/dev/null)"
grep -q 'error while running application: no WebView2 Runtime is installed' "$work/out"
check "and so does its standard error" $? "$(tail -5 "$work/out")"
[ -z "$(ls -A "$work/cwd")" ]
check "nothing is written to the working folder" $? "$(ls -A "$work/cwd")"
[ ! -e "$(dirname "$launcher")/webview" ] && [ ! -e "$(dirname "$launcher")/duskhollow.exe.WebView2" ]
check "nor beside the program" $? "$(ls -A "$(dirname "$launcher")")"

# A copy without WebView2Loader.dll beside it.
cp "$launcher" "$work/alone/duskhollow.exe"
rm -f $(logs)
(cd "$work/cwd" && timeout 120 "$wine_run" "$work/alone/duskhollow.exe" >"$work/out" 2>&1)
status=$?
log=$(logs | head -1)
[ $status -eq 1 ] && grep -q 'view: cannot load .*WebView2Loader.dll' "$log" 2>/dev/null
check "without the loader: exit code 1 and the reason in the log" $? "status $status; $(tail -3 "$log" 2>/dev/null)"
exit $((failures > 0))
