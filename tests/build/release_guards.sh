#!/usr/bin/env bash
# A release build that could talk to the realm in the clear, or that carries automation and
# developer tools, is refused at configure time.
set -u
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
refused() {  # name expected-text cmake-arguments...
  local name=$1 text=$2
  shift 2
  if cmake -S "$root" -B "$work/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUSKHOLLOW_BUILD_TESTS=OFF "$@" \
       >"$work/$name.log" 2>&1; then
    echo "FAIL $name: configured"
    failures=$((failures + 1))
  elif ! grep -q "$text" "$work/$name.log"; then
    echo "FAIL $name: refused without saying why"; cat "$work/$name.log"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
refused http-origin "needs an https://" -DDUSKHOLLOW_SITE_ORIGIN=http://realm.example
refused test-hooks "cannot be on in a" -DDUSKHOLLOW_SITE_ORIGIN=https://realm.example -DDUSKHOLLOW_TEST_HOOKS=ON
exit $((failures > 0))
