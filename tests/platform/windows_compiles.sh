#!/usr/bin/env bash
# Compiles every source of the Windows back end with the MinGW-w64 cross compiler.
set -u
cxx=$1 src=$2 generated=$3
status=0
for file in "$src"/platform/*.cpp "$src"/platform/windows/*.cpp; do
  if "$cxx" -std=c++23 -fsyntax-only -Wall -Wextra -Werror -DUNICODE -D_UNICODE \
       -I "$src" -I "$generated" "$file"; then
    echo "ok   ${file#$src/}"
  else
    echo "FAIL ${file#$src/}"
    status=1
  fi
done
exit $status
