#!/usr/bin/env bash
# The WebView2 stand-in never reaches a player: the setup program and the Windows package refuse
# a folder or a build whose WebView2Loader.dll is the stand-in.
#   stand_in_refused.sh REPO STAND_IN_FOLDER
set -u
repo=$1 stand_in=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi; }

mkdir -p "$work/folder"
cp "$stand_in/duskhollow.exe" "$stand_in/WebView2Loader.dll" "$work/folder/"
out=$("$repo/scripts/windows-setup-program" --version 1.2.3 --output "$work/setup.exe" "$work/folder" 2>&1)
code=$?
[ $code -ne 0 ] && grep -q "WebView2Loader.dll is the tests' WebView2 stand-in" <<<"$out" && [ ! -e "$work/setup.exe" ]
check "the setup program refuses to carry the stand-in" $? "exit $code: $out"

# A Windows build folder as scripts/package reads it, with the stand-in as its loader.
build=$work/build
mkdir -p "$build/app" "$build/src/shell/generated"
cp "$stand_in/duskhollow.exe" "$stand_in/WebView2Loader.dll" "$build/app/"
cp "$stand_in/duskhollow.exe" "$build/app/duskhollowctl.exe"
touch "$build/src/shell/generated/web-build.stamp"
printf 'CMAKE_TOOLCHAIN_FILE:FILEPATH=%s\nCMAKE_BUILD_TYPE:STRING=Release\nCMAKE_PROJECT_VERSION:STATIC=1.2.3\n' \
  "$repo/cmake/mingw-w64.cmake" >"$build/CMakeCache.txt"
out=$("$repo/scripts/package" --windows --from-build "$build" --dist "$work/dist" 2>&1)
code=$?
[ $code -ne 0 ] && grep -q "stand-in" <<<"$out" && [ -z "$(ls -A "$work/dist" 2>/dev/null)" ]
check "scripts/package --windows refuses a build that carries it" $? "exit $code: $(tail -3 <<<"$out")"
exit $((failures > 0))
