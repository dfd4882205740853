#!/usr/bin/env bash
# The per-user archive as a player uses it: install.sh into a private HOME (with and without
# XDG_DATA_HOME, from another working folder, twice), the menu entry starting the installed
# program as the desktop would, then uninstall.sh removing exactly what was installed.
# Usage: archive_test.sh DIST VERSION
set -u
dist=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in desktop-file-validate gio; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is not installed (scripts/setup installs it)"; exit 1; }
done
failures=0
check() {  # name status detail
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}
mode() { stat -c %a "$1" 2>/dev/null; }
# Every file under a folder, caches that desktop tools rebuild left out.
inventory() { (cd "$1" && find . -type f ! -name mimeinfo.cache ! -name icon-theme.cache | LC_ALL=C sort); }

archive="$dist/duskhollow-$version-linux-$(uname -m).tar.gz"
top="duskhollow-$version-linux-$(uname -m)"
[ -f "$archive" ] || { echo "FAIL no archive at $archive"; exit 1; }
owners=$(tar -tvzf "$archive" | awk '{ print $2 }' | sort -u)
[ "$owners" = "0/0" ]
check "archive entries belong to no build user" $? "$owners"
mkdir "$work/unpacked" && tar -xzf "$archive" -C "$work/unpacked"
sizes="16x16 24x24 32x32 48x48 64x64 128x128 256x256"

for case in default-data-home custom-data-home; do
  # A home whose path needs quoting and escaping in the menu entry's Exec line.
  home="$work/$case/home of \"\$player\" a=100%"
  mkdir -p "$home/.local/bin" "$home/.config/gg.tallowmere.launcher"
  if [ "$case" = custom-data-home ]; then
    data="$work/$case/data"
    config="$work/$case/config"
    export XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$config"
  else
    data="$home/.local/share"
    config="$home/.config"
    unset XDG_DATA_HOME XDG_CONFIG_HOME
  fi
  # What the player already has: other programs, entries and icons, the launcher's own settings and logs.
  mkdir -p "$data/applications" "$data/icons/hicolor/48x48/apps" "$data/gg.tallowmere.launcher/logs"
  echo other >"$home/.local/bin/other-tool"
  echo other >"$data/applications/other.desktop"
  echo other >"$data/icons/hicolor/48x48/apps/other.png"
  echo '{}' >"$home/.config/gg.tallowmere.launcher/settings.json"
  echo line >"$data/gg.tallowmere.launcher/logs/launcher.log"
  mkdir -p "$config/autostart"
  echo other >"$config/autostart/other.desktop"
  before=$( inventory "$work/$case")

  out=$(cd "$work" && HOME="$home" "$work/unpacked/$top/install.sh" 2>&1 &&
        HOME="$home" "$work/unpacked/$top/install.sh" 2>&1)
  check "$case: install.sh runs twice" $? "$out"

  bad=""
  for f in duskhollow duskhollowctl duskhollow-uninstall; do
    [ "$(mode "$home/.local/bin/$f")" = 755 ] || bad+=" bin/$f:$(mode "$home/.local/bin/$f")"
  done
  cmp -s "$home/.local/bin/duskhollow" "$work/unpacked/$top/bin/duskhollow" || bad+=" bin/duskhollow differs"
  desktop="$data/applications/gg.tallowmere.launcher.desktop"
  [ "$(mode "$desktop")" = 644 ] || bad+=" desktop:$(mode "$desktop")"
  for size in $sizes; do
    icon="$data/icons/hicolor/$size/apps/gg.tallowmere.launcher.png"
    [ "$(mode "$icon")" = 644 ] || bad+=" $size:$(mode "$icon")"
  done
  [ "$(mode "$data/icons/hicolor/scalable/apps/gg.tallowmere.launcher.svg")" = 644 ] || bad+=" scalable"
  leftovers=$(find "$work/$case" -name '.duskhollow-install.*')
  [ -z "$bad" ] && [ -z "$leftovers" ]
  check "$case: programs 0755, entry and icons 0644 in their folders" $? "$bad $leftovers"

  out=$(desktop-file-validate "$desktop" 2>&1)
  check "$case: the installed menu entry is valid" $? "$out"

  # Start the entry the way a desktop does (GLib parses Exec) with the program swapped for a
  # recorder: it must be the installed executable that runs.
  installed="$home/.local/bin/duskhollow"
  mv "$installed" "$work/real-duskhollow"
  # shellcheck disable=SC2016  # the recorder expands its own $0 and $@
  printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@" >"%s"\n' "$work/started" >"$installed"
  chmod 0755 "$installed"
  rm -f "$work/started"
  gio launch "$desktop" >"$work/gio.log" 2>&1
  for _ in $(seq 1 50); do [ -s "$work/started" ] && break; sleep 0.1; done
  [ "$(cat "$work/started" 2>/dev/null)" = "$installed" ]
  check "$case: the menu entry starts the installed executable" $? \
    "started: $(cat "$work/started" 2>/dev/null) gio: $(cat "$work/gio.log") Exec: $(grep ^Exec= "$desktop")"
  mv -f "$work/real-duskhollow" "$installed"

  # Start at log-on switched on from the installed launcher's settings page.
  printf '[Desktop Entry]\nType=Application\nName=Duskhollow\nExec="%s" --minimized\n' "$installed" \
    >"$config/autostart/gg.tallowmere.launcher.desktop"
  out=$(cd / && HOME="$home" "$home/.local/bin/duskhollow-uninstall" 2>&1)
  check "$case: the installed uninstaller runs" $? "$out"
  [ ! -e "$config/autostart/gg.tallowmere.launcher.desktop" ] && [[ $out == *"no longer starts when you log in"* ]]
  check "$case: uninstall removes the start at log-on, and says so" $? "$out"
  after=$(inventory "$work/$case")
  [ "$before" = "$after" ]
  check "$case: uninstall removes exactly what install added" $? "$(diff <(echo "$before") <(echo "$after"))"
done

# A link planted where a file goes is replaced, never written through; the file it named stays.
home="$work/links/home"
mkdir -p "$home/.local/bin" && echo precious >"$work/links/precious" && chmod 0600 "$work/links/precious"
ln -s "$work/links/precious" "$home/.local/bin/duskhollow"
ln -s "$work/links/precious" "$home/.local/bin/duskhollowctl"
out=$(HOME="$home" XDG_DATA_HOME="$home/data" "$work/unpacked/$top/install.sh" 2>&1)
check "install.sh runs over planted links" $? "$out"
[ "$(cat "$work/links/precious")" = precious ] && [ "$(mode "$work/links/precious")" = 600 ] &&
  [ ! -L "$home/.local/bin/duskhollow" ] && cmp -s "$home/.local/bin/duskhollow" "$work/unpacked/$top/bin/duskhollow"
check "the planted links are replaced and the file they named is untouched" $? "$(ls -l "$work/links" "$home/.local/bin")"

# A data folder that cannot be written (here a file stands in its place, which root cannot write
# through either): refused before anything is copied.
home="$work/locked/home"
mkdir -p "$home/.local/bin" && echo "not a folder" >"$work/locked/data"
out=$(HOME="$home" XDG_DATA_HOME="$work/locked/data" "$work/unpacked/$top/install.sh" 2>&1)
status=$?
[ $status -ne 0 ] && [[ $out == *"cannot write to $work/locked/data/applications; nothing was installed"* ]] &&
  [ -z "$(ls -A "$home/.local/bin")" ]
check "a data folder that cannot be written installs nothing" $? "status $status: $out; bin: $(ls -A "$home/.local/bin")"
exit $((failures > 0))
