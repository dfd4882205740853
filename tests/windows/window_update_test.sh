#!/usr/bin/env bash
# The launcher's own update from its window under Wine, with the WebView2 stand-in: a launcher
# installed by the setup program of 0.1.0 finds the demo realm's signed Windows setup program;
# a tampered one is refused at the automatic install and the player is offered a new check; the
# good one is installed from the update button with its progress; the launcher ends with its
# icon and hands over to the setup program, which installs the new version and starts the
# launcher again. (The setup program puts Microsoft's loader back, which finds no runtime under
# Wine: the test swaps the stand-in in again for the last start, which offers no update.)
# Usage: window_update_test.sh REPO BUILD_DIR STAND_IN_DIR PREFIX ORIGIN
set -u
repo=$1 build=$2 stand_in_dir=$3 prefix=$4 origin=${5%/}
key=$build/dev-update-key/minisign.key
[ -f "$key" ] || { echo "skip: this build trusts no development update key"; exit 77; }
stand_in=""  # the installed launcher, once it is
. "$repo/tests/windows/stand_in_session.sh"
demo_port "$origin"
deadline=$((SECONDS + 540))
logs=("$work/realm.log" "$work/setup.log")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
# Setup programs of this build's programs, one saying it is 0.1.0 (any older version), one of
# this version, made while the prefix boots.
mkdir -p "$work/programs"
cp "$build/app/duskhollow.exe" "$build/app/duskhollowctl.exe" "$build/app/WebView2Loader.dll" "$work/programs/"
(
  "$repo/scripts/windows-setup-program" --version 0.1.0 --output "$work/setup-0.1.0.exe" "$work/programs" &&
    "$repo/scripts/windows-setup-program" --output "$work/setup-$version.exe" "$work/programs"
) >"$work/setup.log" 2>&1 &
packing=$!
make_prefix
start_display
start_tray
start_host
wait "$packing"
check "setup programs of 0.1.0 and $version are made" $? "$(tail -5 "$work/setup.log")"
serve_demo_realm "the demo realm publishes $version as a Windows setup program, tampered" --launcher-update tampered \
  --launcher "$work/setup-$version.exe" --launcher-version "$version" --update-key "$key"

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\gg.tallowmere.launcher'
installed_version() {
  wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | sed -n 's/^ *DisplayVersion *REG_[A-Z]* *//p'
}
wine reg delete "$uninstall_key" /f >/dev/null 2>&1
install=$(ls -d "$prefix"/drive_c/users/*/AppData/Local | grep -v /Public/ | head -1)/Programs/Duskhollow
rm -rf "$install"
timeout -k 5 120 wine "$work/setup-0.1.0.exe" /S >>"$work/setup.log" 2>&1 && [ "$(installed_version)" = 0.1.0 ]
check "the setup program of 0.1.0 installs the launcher" $? "DisplayVersion $(installed_version); $(ls "$install" 2>&1)"
# The stand-in in place of Microsoft's loader, as the player's runtime would be.
with_stand_in() { cp "$stand_in_dir/WebView2Loader.dll" "$install/WebView2Loader.dll"; }
with_stand_in
stand_in=$install/duskhollow.exe

# The installed launcher, pretending to be 0.1.0: the automatic install at the first frame
# fetches the tampered file and refuses it.
DUSKHOLLOW_TEST_VERSION=0.1.0 start_launcher
attach_page
check "the installed launcher opens with its page" $? "$(no_page)"
[ -n "$wd_session" ] || finish
wait_for 'launcher_log | grep -q "updater: the update file does not match its signature"' 1200
check "the automatic install refuses the tampered setup program" $? "$(launcher_log | grep updater | tail -3)"
[ "$(installed_version)" = 0.1.0 ] && ! ended "$launcher_pid"
check "nothing is installed and the launcher runs on" $? "DisplayVersion $(installed_version)"
wait_for '[ "$(page "document.querySelector(\"button.update.refused\")?.disabled ?? null")" = false ]' 600
check "the update button says the file was refused and offers to check again" $? \
  "$(page 'document.querySelector("button.update")?.outerHTML ?? null')"

# The good file; the player presses the button, which reads the feed again.
# A start, as the log shows it, with a loader that finds a runtime or with one that does not.
launcher_starts() { launcher_log | grep -c -e '\] launcher .* started$' -e '\] view: no WebView2 Runtime'; }
starts=$(launcher_starts)
curl -sf -X POST "$origin/__demo/switch?launcher-update=on" >/dev/null
# The page ends with the launcher: what it saw is kept in its storage, which the browser keeps
# for the next start.
pressed=$(wd_async 'const done = arguments[arguments.length - 1]; const seen = [];
  localStorage.removeItem("test-update-events");
  window.__LAUNCHER_HOST__.listen("updater-progress", (e) => {
    const event = e.payload.event;
    if (event !== "Progress" || seen[seen.length - 1] !== "Progress") seen.push(event);
    localStorage.setItem("test-update-events", JSON.stringify(seen));
  }).then(() => { document.querySelector("button.update").click(); done(true); });')
[ "$pressed" = true ]
check "the player presses the update button" $? "$pressed"
wait_for 'ended "$launcher_pid"' 600
check "the launcher ends for the setup program" $? "still running"
wait_for '[ -z "$(tray_icon)" ]' 100
check "and its notification icon goes with it" $? "an icon at $(tray_icon)"
wait_for '[ "$(installed_version)" = "$version" ]' 1200
check "the setup program installs $version" $? "DisplayVersion $(installed_version)"
cmp -s "$build/app/WebView2Loader.dll" "$install/WebView2Loader.dll" && cmp -s "$build/app/duskhollow.exe" "$install/duskhollow.exe"
check "in the launcher's folder, with Microsoft's loader" $? "$(ls -l "$install")"
wait_for '[ "$(launcher_starts)" -gt "$starts" ]' 1200
check "and starts the launcher again" $? "$(launcher_log | tail -3)"

# That start found no runtime; with the stand-in again, the launcher is up to date.
stop_wine
launcher_pid=""
with_stand_in
start_launcher
attach_page || { check "the updated launcher opens with its page" 1 "$(no_page)"; finish; }
wait_for '[ "$(page "document.querySelector(\"form h2\")?.textContent")" = "\"Log in\"" ]' 600
check "on its login page" $? "$(page 'document.body?.innerText.slice(0, 200)')"
checked=$(wd_async 'const done = arguments[arguments.length - 1];
  window.__LAUNCHER_HOST__.invoke("shell:updater.check", {}).then((v) => done({update: v ?? null}), (e) => done({error: String(e)}));')
[ "$checked" = '{"update":null}' ]
check "the updated launcher finds no newer version in the feed of $version" $? "$checked"
# (Finished may not reach it: the view closes as the launcher hands over.)
events=$(page 'localStorage.getItem("test-update-events")' | jq -r .)
jq -e '.[0:2] == ["Started", "Progress"] and (length == 2 or .[2:] == ["Finished"])' <<<"$events" >/dev/null 2>&1
check "the page saw the install from the button start, then its progress" $? "$events"
[ "$(launcher_log | grep -c "updater: .* is in place")" = 1 ]
check "one update was installed in all" $? "$(launcher_log | grep updater)"
stop_launcher
finish
