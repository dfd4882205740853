#!/usr/bin/env bash
# Makes a key pair and signatures with the real minisign tool, for the Windows build's tests.
#   minisign_fixture.sh MINISIGN FOLDER
set -euo pipefail
minisign=$1 folder=$2
rm -rf "$folder"
mkdir -p "$folder"
echo "a setup program" >"$folder/setup.exe"
echo "another program" >"$folder/other.exe"
"$minisign" -G -W -p "$folder/key.pub" -s "$folder/key.sec" >/dev/null
"$minisign" -S -s "$folder/key.sec" -m "$folder/setup.exe" -x "$folder/prehashed.minisig" >/dev/null
"$minisign" -S -l -s "$folder/key.sec" -m "$folder/setup.exe" -x "$folder/legacy.minisig" >/dev/null
