#!/usr/bin/env bash
# scripts/package refuses what would make a package players cannot trust, before it builds
# anything, and says why.
# Usage: package_args_test.sh PACKAGE
set -u
package=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
command -v minisign >/dev/null || { echo "FAIL minisign is not installed (scripts/setup installs it)"; exit 1; }
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null || { echo "FAIL minisign cannot make a key pair"; exit 1; }
mkdir "$work/not-a-build"

refused() {  # name expected-text arguments...
  local name=$1 text=$2
  shift 2
  if "$package" --build-dir "$work/build" --dist "$work/dist" "$@" >"$work/log" 2>&1; then
    echo "FAIL $name: accepted"; failures=$((failures + 1))
  elif ! grep -q -- "$text" "$work/log" || [ -e "$work/build" ] || [ -e "$work/dist" ]; then
    echo "FAIL $name: refused without saying why, or after starting: $(cat "$work/log")"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
refused "http origin off loopback" "must use https://" --origin http://realm.example --pubkey-file "$work/key.pub"
refused "origin with a path" "without a path" --origin https://realm.example/launcher --pubkey-file "$work/key.pub"
refused "no public key" "is required" --origin https://realm.example
refused "secret key given as the public key" "not a minisign Ed25519 key" \
  --origin https://realm.example --pubkey-file "$work/key.sec"
refused "Base64 that is no public-key file" "does not decode to a minisign public-key file" \
  --origin https://realm.example --pubkey "$(printf 'hello\n' | base64)"
refused "a build folder with a new origin" "do not apply" --from-build "$work/not-a-build" --origin https://realm.example
refused "a folder that is no build" "not a CMake build folder" --from-build "$work/not-a-build"
printf 'not a certificate\n' >"$work/cert.pem"
refused "signing a Linux package" "add --windows" --origin https://realm.example --pubkey-file "$work/key.pub" \
  --sign-cert "$work/cert.pem"
refused "a PEM certificate without its key" "needs its key" --windows --origin https://realm.example \
  --pubkey-file "$work/key.pub" --sign-cert "$work/cert.pem"
refused "a missing certificate" "no certificate file" --windows --origin https://realm.example \
  --pubkey-file "$work/key.pub" --sign-cert "$work/none.p12"
mkdir "$work/linux-build" && printf 'CMAKE_BUILD_TYPE:STRING=Release\n' >"$work/linux-build/CMakeCache.txt"
refused "a Linux build packed for Windows" "not a Windows build" --windows --from-build "$work/linux-build"
refused "--test-build for a build made here" "goes with --from-build" --test-build --origin https://realm.example \
  --pubkey-file "$work/key.pub"
refused "a CA without a certificate to check" "go with --sign-cert" --windows --origin https://realm.example \
  --pubkey-file "$work/key.pub" --sign-ca "$work/cert.pem"
# Builds that players must never get: each would trust the build's own key or carry test hooks.
for build in "Debug ON OFF OFF" "Release OFF OFF ON" "Release ON OFF OFF" "Release OFF ON OFF"; do
  read -r type hooks sanitize dev_key <<<"$build"
  rm -rf "$work/dev-build" && mkdir -p "$work/dev-build/app" && touch "$work/dev-build/CPackConfig.cmake"
  printf 'CMAKE_BUILD_TYPE:STRING=%s\nDUSKHOLLOW_TEST_HOOKS:BOOL=%s\nDUSKHOLLOW_SANITIZE:BOOL=%s\nDUSKHOLLOW_DEV_UPDATE_KEY:BOOL=%s\n' \
    "$type" "$hooks" "$sanitize" "$dev_key" >"$work/dev-build/CMakeCache.txt"
  refused "a $type build (test hooks $hooks, sanitizers $sanitize, development key $dev_key)" "not for players" \
    --from-build "$work/dev-build"
done
exit $((failures > 0))
