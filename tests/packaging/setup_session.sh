# Sourced by the setup program tests, with `root` (the repository) and `work` (an absolute folder)
# set: the tools they need, tests/windows/wine_session.sh's prefix and display, the stand-in
# launcher and its setup program, and what the setup program leaves in the prefix.
for tool in makensis wine wineboot wineserver winepath Xvfb xdotool xdpyinfo x86_64-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: run scripts/setup"; exit 1; }
done
# Wine's own errors go to wine.log, shown when a step fails; the progress windows go to a
# display of the test's own.
export DUSKHOLLOW_STAND_IN_REPORT=$work/report.txt
. "$root/tests/windows/wine_session.sh"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\gg.tallowmere.launcher'

stand_in() {  # version: the stand-in launcher, alone in $work/vVERSION
  mkdir -p "$work/v$1"
  rm -f "$work/v$1"/*
  x86_64-w64-mingw32-g++-posix -static -mwindows -O1 -DSTAND_IN_VERSION="\"$1\"" \
    -o "$work/v$1/duskhollow.exe" "$root/tests/packaging/launcher_stand_in.cpp"
}
setup_program() {  # version: $work/setup-VERSION.exe, which installs $work/vVERSION
  "$root/scripts/windows-setup-program" --version "$1" --output "$work/setup-$1.exe" "$work/v$1" >/dev/null
}

# Once the prefix is up: its AppData folders, `local_data` and `roaming`, and `install`, where
# the setup program puts the launcher. Process starts stay quick while one server keeps running;
# should the test die without its clean-up, the server still ends a minute after its last program.
prefix_folders() {
  wineserver -p60
  local_data=$(winepath -u "$(win_var LOCALAPPDATA)" 2>/dev/null)
  roaming=$(winepath -u "$(win_var APPDATA)" 2>/dev/null)
  [ -d "$local_data" ] && [ -d "$roaming" ] || { echo "FAIL no AppData folders in the prefix"; exit 1; }
  install=$local_data/Programs/Duskhollow
}
win_var() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
reg_value() {  # name: the value's data in the uninstall key, as "reg query" prints it
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}
