#!/usr/bin/env bash
# A Windows version from scripts/package --windows to an updated launcher, under Wine: the
# setup program of 0.1.0 installs this build's programs; a loopback feed offers this build's
# version, packaged and signed (Authenticode with a CA and
# certificate made for the test, minisign with the build's development key); the installed duskhollowctl.exe,
# pretending to be 0.1.0, finds it, verifies it, hands over to the setup program and ends; the
# setup program replaces the files and starts the launcher again. Once as the setup program, once
# as a ZIP holding it. (0.1.0 stands for any older version: its programs are this build's too,
# its version block and registry entry say 0.1.0.) A tampered file, a ZIP of two programs, with a
# path or with a link, and a program that is no setup program are refused, and nothing is
# replaced or started.
#   update_test.sh REPO_ROOT BUILD_DIR WORK_DIR     (the Wine prefix is kept in WORK_DIR/prefix)
set -u
root=$1 build=$2 work=$3
mkdir -p "$work"
work=$(cd "$work" && pwd)

for tool in makensis wine wineboot wineserver winepath Xvfb xdpyinfo osslsigncode minisign node jq zip openssl; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: run scripts/setup"; exit 1; }
done
key=$build/dev-update-key/minisign.key
[ -f "$key" ] || { echo "skip: this build trusts no development update key"; exit 77; }

server="" log=/nonexistent
on_exit() { [ -z "$server" ] || kill "$server" 2>/dev/null; }
on_failure() { echo "---- launcher.log"; tail -n 30 "$log" 2>/dev/null; }
# A display for the setup program's progress window and the restarted launcher's message.
. "$root/tests/windows/wine_session.sh"

# The packages, made while a new prefix boots; the two setup programs side by side (each is
# about 5 s of compression on one core).
rm -rf "$work/dist" "$work/old" "$work/site" "$work/cert"
mkdir -p "$work/old" "$work/site/downloads" "$work/cert"
# A certificate authority made for the test, and a code-signing certificate it issued.
certificates() {
  local c=$work/cert
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$c/ca.key" -out "$c/ca.pem" -days 2 -subj "/CN=Duskhollow test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" >/dev/null 2>&1 &&
  openssl req -newkey rsa:2048 -nodes -keyout "$c/key.pem" -out "$c/leaf.csr" -subj "/CN=Duskhollow test signer" \
    >/dev/null 2>&1 &&
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$c/leaf.ext" &&
  openssl x509 -req -in "$c/leaf.csr" -CA "$c/ca.pem" -CAkey "$c/ca.key" -CAcreateserial -days 2 \
    -extfile "$c/leaf.ext" -out "$c/cert.pem" >/dev/null 2>&1 &&
  # One that signs for itself: "verifies" only against itself.
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$c/self.key" -out "$c/self.pem" -days 2 \
    -subj "/CN=Duskhollow self-signed" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
}
(
  certificates &&
  "$root/scripts/package" --windows --from-build "$build" --test-build --dist "$work/dist" \
    --sign-cert "$work/cert/cert.pem" --sign-key "$work/cert/key.pem" --sign-ca "$work/cert/ca.pem" >"$work/package.log" 2>&1
) &
packing=$!
(
  cp "$build/app/duskhollow.exe" "$build/app/duskhollowctl.exe" "$build/app/WebView2Loader.dll" "$work/old/" &&
  x86_64-w64-mingw32-strip --strip-debug "$work/old/duskhollow.exe" "$work/old/duskhollowctl.exe" &&
  "$root/scripts/windows-setup-program" --version 0.1.0 --output "$work/setup-0.1.0.exe" "$work/old" >/dev/null
) &
old_packing=$!
# A setup program whose launcher says it was built for another site, as a demo build signed by
# mistake would: what the updater reads before it starts one.
(
  wait "$old_packing" 2>/dev/null
  mkdir -p "$work/bad" && rm -rf "$work/bad"/* &&
  until [ -f "$work/setup-0.1.0.exe" ]; do sleep 0.2; done &&
  makensis -WX -V1 -INPUTCHARSET UTF8 "-DVERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")" \
    "-DSOURCE_DIR=$work/old" "-DFILES=WebView2Loader.dll|duskhollow.exe|duskhollowctl.exe" -DLAUNCHER=duskhollow.exe \
    "-DLAUNCHER_VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")" \
    -DLAUNCHER_ORIGIN=https://other.example "-DLAUNCHER_UPDATE_PUBLIC_KEY=$(base64 -w0 "$build/dev-update-key/minisign.pub")" \
    -DLAUNCHER_TEST_HOOKS=true -DLAUNCHER_BUILD_TYPE=Debug "-DOUTFILE=$work/other-site.exe" \
    "$root/packaging/windows/duskhollow.nsi" >"$work/other-site.log" 2>&1
) &
other_packing=$!
wine_prefix
wait "$packing"
check "scripts/package --windows packs and signs this build" $? "$(tail -n 20 "$work/package.log")"
grep -q 'players will see "unknown publisher"' "$work/package.log"
check "scripts/package says a certificate of a private CA shows players an unknown publisher" $? "$(cat "$work/package.log")"
! "$root/scripts/package" --windows --from-build "$build" --test-build --dist "$work/dist-self" \
  --sign-cert "$work/cert/self.pem" --sign-key "$work/cert/self.key" --sign-ca "$work/cert/ca.pem" >"$work/self.log" 2>&1 &&
  grep -q "does not verify against the certificate authorities" "$work/self.log" && [ ! -e "$work/dist-self" ]
check "scripts/package refuses a signature that does not chain to the CA" $? "$(tail -n 5 "$work/self.log")"
! "$root/scripts/package" --windows --from-build "$build" --dist "$work/dist-test" >"$work/test-build.log" 2>&1 &&
  grep -q "not for players" "$work/test-build.log" && [ ! -e "$work/dist-test" ]
check "scripts/package refuses this test build without --test-build" $? "$(tail -n 5 "$work/test-build.log")"
wait "$old_packing"
wait "$other_packing" || { echo "FAIL the setup program for another site did not build: $(cat "$work/other-site.log")"; finish; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
setup=$work/dist/duskhollow-$version-windows-x86_64-setup.exe
[ -f "$setup" ] && [ -f "$work/setup-0.1.0.exe" ] || { echo "FAIL no setup programs"; finish; }

# Authenticode: the setup program verifies against the CA; a changed byte does not.
osslsigncode verify -CAfile "$work/cert/ca.pem" -in "$setup" >"$work/verify.log" 2>&1
check "the setup program's signature verifies" $? "$(tail -n 5 "$work/verify.log")"
cp "$setup" "$work/changed.exe"
printf 'X' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc status=none
! osslsigncode verify -CAfile "$work/cert/ca.pem" -in "$work/changed.exe" >/dev/null 2>&1
check "a changed byte fails the setup program's signature" $? "still verifies"

wineserver -p60
win_var() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
local_data=$(winepath -u "$(win_var LOCALAPPDATA)" 2>/dev/null)
[ -d "$local_data" ] || { echo "FAIL no AppData folder in the prefix"; exit 1; }
install=$local_data/Programs/Duskhollow
second="$local_data/Programs/Duskhollow Other"
temp=$(winepath -u "$(win_var TEMP)" 2>/dev/null)
[ -d "$temp" ] || { echo "FAIL no temporary folder in the prefix"; exit 1; }
# A prefix kept from an earlier run starts without the launcher.
rm -rf "$install" "$second" "$temp"/duskhollow-update-*
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\gg.tallowmere.launcher' /f >/dev/null 2>&1
log=$local_data/gg.tallowmere.launcher/logs/launcher.log
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\gg.tallowmere.launcher'
reg_value() {
  wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}
# Installs 0.1.0 afresh: the unsigned programs, DisplayVersion 0.1.0.
install_old() {
  timeout -k 5 120 wine "$work/setup-0.1.0.exe" /S 2>>"$work/wine.log" && [ "$(reg_value DisplayVersion)" = 0.1.0 ] &&
    cmp -s "$work/old/duskhollowctl.exe" "$install/duskhollowctl.exe"
}
unchanged() { [ "$(reg_value DisplayVersion)" = 0.1.0 ] && cmp -s "$work/old/duskhollow.exe" "$install/duskhollow.exe"; }
# A launcher's start, as its log shows it under Wine: the view finds no WebView2 Runtime.
launcher_starts() { cat "$log" 2>/dev/null | grep -c -e '\] launcher .* started$' -e '\] view: no WebView2 Runtime'; }
started_since() { [ "$(launcher_starts)" -gt "$1" ]; }
installed_version_is() { [ "$(reg_value DisplayVersion)" = "$1" ]; }

# The feed, on a free loopback port.
node -e '
  const http = require("http"), fs = require("fs"), path = require("path");
  const root = path.resolve(process.argv[1]);
  const server = http.createServer((req, res) => {
    const file = path.join(root, decodeURIComponent(new URL(req.url, "http://x").pathname));
    fs.readFile(file.startsWith(root + path.sep) ? file : root, (error, body) => {
      if (error) { res.writeHead(404); return res.end(); }
      res.writeHead(200, { "Content-Length": body.length });
      res.end(body);
    });
  });
  server.listen(0, "127.0.0.1", () => console.log("listening on " + server.address().port));
' "$work/site" >"$work/server.log" 2>&1 &
server=$!
port() { grep -o '^listening on [0-9]*' "$work/server.log" | grep -o '[0-9]*$'; }
wait_for 100 port >/dev/null || { echo "FAIL the feed server did not start: $(cat "$work/server.log")"; exit 1; }
base=http://127.0.0.1:$(port)/downloads

# The installed runner, pretending to be 0.1.0, reads this test's feed.
update_install() {
  DUSKHOLLOW_TEST_VERSION=0.1.0 DUSKHOLLOW_TEST_FEED_URL=$base/latest.json \
    timeout -k 5 180 wine "$install/duskhollowctl.exe" update install >"$work/ctl.out" 2>"$work/ctl.err"
}
# Signs FILE as this test's feed would offer it, outside publish-update (which refuses the bad ones).
offer() {  # offer FILE NAME
  cp "$1" "$work/site/downloads/$2"
  rm -f "$work/site/downloads/$2.minisig"
  minisign -S -s "$key" -m "$work/site/downloads/$2" -t "duskhollow $version windows-x86_64-nsis" >/dev/null &&
    jq -n --arg v "$version" --arg url "$base/$2" --arg sig "$(base64 -w0 "$work/site/downloads/$2.minisig")" \
      '{version: $v, platforms: {"windows-x86_64-nsis": {url: $url, signature: $sig}}}' >"$work/site/downloads/latest.json"
}

install_old
check "the setup program of 0.1.0 installs silently" $? "DisplayVersion $(reg_value DisplayVersion); $(ls "$install" 2>&1)"

# Refusals: each is downloaded and verified, then refused; nothing is replaced or started.
mv "$work/other-site.exe" "$work/bad/other-site.exe"
cp "$setup" "$work/bad/setup.exe"
(cd "$work/bad" && zip -q two.zip setup.exe && cp "$work/old/duskhollowctl.exe" other.exe && zip -q two.zip other.exe)
(cd "$work/bad" && mkdir -p in && cp setup.exe in/ && zip -q path.zip in/setup.exe)
(cd "$work/bad" && ln -sf setup.exe link.exe && zip -qy link.zip link.exe)
starts=$(launcher_starts)
refused() {  # name file expected-text
  offer "$work/bad/$2" "$2"
  update_install
  local status=$?
  [ $status -eq 1 ] && grep -q -- "$3" "$work/ctl.out" && unchanged
  check "refuses $1, replacing and starting nothing" $? \
    "status $status; $(tail -n 2 "$work/ctl.out"); $(tail -n 3 "$work/ctl.err"); DisplayVersion $(reg_value DisplayVersion)"
}
refused "a ZIP of two programs" two.zip "holds 2 entries"
refused "a ZIP with a path" path.zip "without a folder"
refused "a ZIP holding a link" link.zip "a link"
refused "a program that is no setup program" other.exe "not a setup program"
refused "a setup program whose launcher is built for another site" other-site.exe "built for the site https://other.example"
offer "$setup" tampered.exe
printf 'X' | dd of="$work/site/downloads/tampered.exe" bs=1 seek=8192 conv=notrunc status=none
update_install
status=$?
[ $status -eq 1 ] && grep -q '"error"' "$work/ctl.out" && unchanged
check "refuses a tampered setup program after its download" $? "status $status; $(tail -n 2 "$work/ctl.out")"
[ "$(launcher_starts)" = "$starts" ]
check "no refused update started a launcher" $? "$(grep ' started$' "$log")"

# publish-update takes only a setup program, or a ZIP of exactly one, of the version it names,
# and no test build such as this one (the feed below is signed by hand, as offer does).
publish() {
  "$root/scripts/publish-update" --secret-key "$key" --pubkey-file "$build/dev-update-key/minisign.pub" \
    --base-url "$base" --out "$work/site/downloads" --version "$version" --notes "Windows test" "$@" >"$work/publish.log" 2>&1
}
for bad in two.zip path.zip link.zip other.exe; do
  ! publish --setup "$work/bad/$bad" && grep -q "not a 64-bit Windows setup program" "$work/publish.log"
  check "publish-update refuses $bad" $? "$(cat "$work/publish.log")"
done
! publish --setup "$work/setup-0.1.0.exe" && grep -q "says it is version 0.1.0, not $version" "$work/publish.log"
check "publish-update refuses a setup program of another version" $? "$(cat "$work/publish.log")"
# A setup program of the right version whose launcher inside is another: every start would
# install it and come back as the old version.
! "$root/scripts/publish-update" --secret-key "$key" --base-url "$base" --out "$work/site/downloads" --version 0.1.0 \
  --setup "$work/setup-0.1.0.exe" >"$work/publish.log" 2>&1 &&
  grep -q "the launcher inside is version $version, not 0.1.0" "$work/publish.log"
check "publish-update refuses a setup program of 0.1.0 that installs $version" $? "$(cat "$work/publish.log")"
! publish --setup "$setup" && grep -q "with test hooks" "$work/publish.log" &&
  grep -q "players need an https:// realm" "$work/publish.log"
check "publish-update refuses this test build's setup program (test hooks, loopback site)" $? "$(cat "$work/publish.log")"

# The update, once as the setup program and once as a ZIP holding it.
for form in exe zip; do
  if [ $form = zip ]; then
    install_old
    check "0.1.0 is installed again" $? "DisplayVersion $(reg_value DisplayVersion)"
    (cd "$work/dist" && rm -f "$work/setup.zip" && zip -q "$work/setup.zip" "$(basename "$setup")")
    offer "$work/setup.zip" "duskhollow-$version-windows-x86_64-setup.zip"
  else
    offer "$setup" "duskhollow-$version-windows-x86_64-setup.exe"
    # A second install, made last, so the registry names it: the update still goes to the
    # folder of the launcher that asked for it.
    # /D= comes last and unquoted, spaces and all: through cmd, which Wine does not quote again.
    timeout -k 5 120 wine cmd /c "$(winepath -w "$work/setup-0.1.0.exe" 2>/dev/null) /S /D=$(winepath -w "$second" 2>/dev/null)" \
      2>>"$work/wine.log" &&
      [ "$(reg_value InstallLocation)" = "$(winepath -w "$second" 2>/dev/null)" ]
    check "0.1.0 is installed a second time, in a folder with a space" $? "InstallLocation $(reg_value InstallLocation)"
    # What an earlier update left in the temporary folder, which the restarted launcher removes.
    mkdir -p "$temp/duskhollow-update-4242" && printf 'half a setup program' >"$temp/duskhollow-update-4242/setup.exe"
  fi
  check "the $form is signed and offered in the feed" $? ""
  jq -e --arg v "$version" '.version == $v and (.platforms["windows-x86_64-nsis"].url | endswith("'$form'"))' \
    "$work/site/downloads/latest.json" >/dev/null
  check "the feed offers the $form under windows-x86_64-nsis" $? "$(cat "$work/site/downloads/latest.json")"
  starts=$(launcher_starts)
  update_install
  status=$?
  jq -se --arg v "$version" '
    (.[0].event == "updater-check" and .[0].payload.version == $v and .[0].payload.currentVersion == "0.1.0") and
    ([.[] | select(.event == "updater-progress") | .payload.event] | .[0] == "Started" and .[-1] == "Finished"
       and (index("Progress") != null)) and
    (.[-1] == {ok: null})' "$work/ctl.out" >/dev/null
  check "the runner finds $version, downloads it with progress and hands over ($form)" $? \
    "status $status; $(head -c 600 "$work/ctl.out"); $(tail -n 3 "$work/ctl.err")"
  wait_for 600 installed_version_is "$version"
  check "the setup program installs $version ($form)" $? "DisplayVersion $(reg_value DisplayVersion)"
  osslsigncode verify -CAfile "$work/cert/ca.pem" -in "$install/duskhollow.exe" >/dev/null 2>&1 &&
    osslsigncode verify -CAfile "$work/cert/ca.pem" -in "$install/duskhollowctl.exe" >/dev/null 2>&1
  check "the installed programs are the new, signed ones ($form)" $? "$(ls -l "$install")"
  wait_for 600 started_since "$starts"
  check "the setup program starts the launcher again ($form)" $? "$(tail -n 5 "$log" 2>/dev/null)"
  if [ $form = exe ]; then
    cmp -s "$work/old/duskhollowctl.exe" "$second/duskhollowctl.exe"
    check "the other install is left as it was" $? "$(ls -l "$second")"
    [ ! -e "$temp/duskhollow-update-4242" ]
    check "the restarted launcher removes what an earlier update left in the temporary folder" $? \
      "$(ls -l "$temp/duskhollow-update-4242" 2>&1)"
  fi
  wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; wineserver -p60
done

finish
