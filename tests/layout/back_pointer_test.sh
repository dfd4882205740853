#!/usr/bin/env bash
# The include check must refuse a copy of the tree with one include pointing up a layer.
set -euo pipefail
checker=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src" "$work/src"
"$checker" "$work/src" >/dev/null
echo '#include "settings/settings.hpp"' >>"$work/src/install/check.cpp"
if "$checker" "$work/src" 2>"$work/out"; then
  echo "a back-pointing include passed the check" >&2
  exit 1
fi
grep -q 'install/check.cpp:.*settings/settings.hpp' "$work/out"
echo "a back-pointing include is refused: $(cat "$work/out")"
