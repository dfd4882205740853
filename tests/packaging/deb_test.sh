#!/usr/bin/env bash
# The Debian package: what it installs under /usr, its control fields (libraries found by
# dpkg-shlibdeps), a valid menu entry, and no lintian errors (its warnings are printed).
# Usage: deb_test.sh DIST VERSION
set -u
dist=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in dpkg-deb lintian desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is not installed (scripts/setup installs it)"; exit 1; }
done
failures=0
check() {  # name status detail
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}

deb="$dist/duskhollow_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "FAIL no package at $deb"; exit 1; }

# "mode owner path" of every file, from the contents list.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' >"$work/files"
expected="-rwxr-xr-x root/root ./usr/games/duskhollow
-rwxr-xr-x root/root ./usr/games/duskhollowctl
-rw-r--r-- root/root ./usr/share/applications/gg.tallowmere.launcher.desktop
-rw-r--r-- root/root ./usr/share/doc/duskhollow/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/duskhollow/copyright"
for size in 16 24 32 48 64 128 256; do
  expected+=$'\n'"-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/gg.tallowmere.launcher.png"
done
expected+=$'\n'"-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/gg.tallowmere.launcher.svg"
diff <(LC_ALL=C sort <<<"$expected") <(LC_ALL=C sort "$work/files") >"$work/diff"
check "contents: the programs, menu entry, icons and documents under /usr, owned by root" $? "$(cat "$work/diff")"

field() { dpkg-deb -f "$deb" "$1"; }
bad=""
[ "$(field Package)" = duskhollow ] || bad+=" Package=$(field Package)"
[ "$(field Version)" = "$version" ] || bad+=" Version=$(field Version)"
[ "$(field Section)" = games ] || bad+=" Section=$(field Section)"
[[ $(field Maintainer) =~ ^.+\ \<.+@.+\>$ ]] || bad+=" Maintainer=$(field Maintainer)"
[ -n "$(field Description | sed -n 2p)" ] || bad+=" no long description"
# Found by dpkg-shlibdeps from the executable itself.
for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libayatana-appindicator3-1 libcurl4 libc6; do
  [[ ", $(field Depends) " == *", $lib "* ]] || bad+=" Depends lacks $lib"
done
[ -z "$bad" ]
check "control fields and the libraries the programs need" $? "$bad; Depends: $(field Depends)"

dpkg-deb -x "$deb" "$work/root"
out=$(desktop-file-validate "$work/root/usr/share/applications/gg.tallowmere.launcher.desktop" 2>&1)
check "the menu entry is valid" $? "$out"
gzip -t "$work/root/usr/share/doc/duskhollow/changelog.gz"
check "the changelog is gzipped" $? ""

lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
status=$?
sed 's/^/  lintian: /' "$work/lintian"
check "lintian reports no errors" $status "see above"
exit $((failures > 0))
