#!/usr/bin/env bash
# A player's first evening, end to end: the real launcher window, driven through WebKitWebDriver
# the way a player clicks, against the demo realm on the built-in site origin; then a repair by
# the headless runner in the same install; then the settings page (language and tray, autostart,
# speed limit, install folder through the chooser) and a repair from it, in the window.
set -u
launcher=$1 ctl=$2 origin=${3%/}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_session.sh"
# A stray client ends by itself even if this script is killed outright.
export DEMO_CLIENT_SECONDS=300
install_dir=$HOME/Games/Duskhollow
logs=$XDG_DATA_HOME/gg.tallowmere.launcher/logs
shot=/tmp/duskhollow-e2e-home-play.png
realm_pid="" launcher_pid="" client_pid=""

client_alive() {  # a zombie left for its parent to reap counts as ended
  local stat
  stat=$(ps -o stat= -p "$client_pid" 2>/dev/null) && [ -n "$stat" ] && [ "${stat:0:1}" != Z ]
}
stop_client() {
  [ -n "$client_pid" ] && client_alive || return 0
  grep -qa duskhollow-client "/proc/$client_pid/cmdline" 2>/dev/null || return 0
  kill -TERM "$client_pid"
  wait_for '! client_alive' 300
}
finish() {
  stop_client
  wd_stop
  if [ -n "$launcher_pid" ] && kill -0 "$launcher_pid" 2>/dev/null; then
    kill "$launcher_pid"
    wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 300
  fi
  if [ "$failures" -gt 0 ]; then
    for f in "$logs"/* "$work/realm.log" "$work/webdriver.log" "$work/sync.err"; do
      [ -f "$f" ] && { echo "---- $f"; tail -40 "$f"; } >&2
    done
  fi
  cleanup  # x_session.sh: the realm, WebDriver, openbox, Xvfb, then the folder
}
trap finish EXIT
trap 'exit 1' TERM INT HUP

deadline=$((SECONDS + 600))

# ---- the page, as the player sees it ----
list_open() {  # drop-down id
  wd_async "arguments[arguments.length - 1](document.querySelector('#$1-list')?.matches(':popover-open') ?? false)" |
    jq -e '. == true' >/dev/null
}
choose() {  # drop-down id, option value: opens the page's own drop-down and presses the option, as a player does
  press "#$1" && within 30 "list_open $1" && press "#$1-list [data-value=\"$2\"]"
}
# What the client saw, the ticket masked: it must not reach this output either.
seen_lines() {
  jq -c '.lines | map(if test("accountName"; "i") then sub("#.*"; "#…\"") | sub("\"[2-7][A-Z2-7]{15}\""; "\"…\"") else . end)' \
    "$seen" 2>/dev/null
}

# ---- the realm, on the origin's own port ----
# Its manifests and chunk lists come from the operators' tool, as a real realm's do.
export DUSKHOLLOWCTL=$ctl
serve_demo_realm "the demo realm serves $origin" --rate 2097152
curl -sf "$origin/api/launcher/manifest" >"$work/manifest.json" && jq -e '.files | length > 0' "$work/manifest.json" >/dev/null
check "the realm publishes a client manifest" $? "$(head -c 300 "$work/manifest.json")"

# The system browser: a handler for http(s) addresses that only writes them down, so the test
# sees what the launcher's opener hands over and no real browser starts.
opened=$work/opened.txt
mkdir -p "$XDG_DATA_HOME/applications"
# It also notes whether it was given the view's own script engine setting.
printf '#!/bin/sh\nprintf "%%s" "${JSC_useJIT-unset}" >"%s"\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened.jit" "$opened" \
  >"$work/browser.sh"
chmod +x "$work/browser.sh"
printf '[Desktop Entry]\nType=Application\nName=Test browser\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n' \
  "$work/browser.sh" >"$XDG_DATA_HOME/applications/duskhollow-test-browser.desktop"
printf '[Default Applications]\nx-scheme-handler/http=duskhollow-test-browser.desktop\nx-scheme-handler/https=duskhollow-test-browser.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"

wd_open "$launcher"

# 1. A first start: the login page, with the realm reachable from it.
within 30 'view_is ".url == \"duskhollow://app/\" and .heading == \"Log in\" and .lang == \"en\" and (.loginRealm // \"\" | endswith(\"online\") or contains(\"online ·\"))"'
check "the launcher opens logged out, on the login page, the realm online" $? "$view"

# 2. Log in; the home page offers the install into the default folder.
type_into '#username' maelis && type_into '#password' ember-vault-7 && press 'form button[type=submit]'
check "the player fills in the form and logs in" $? "$view"
within 40 "view_is '.url == \"duskhollow://app/home\" and .title == \"The game is not installed yet\"
  and .button == \"Install\" and .disabled == false and (.detail | endswith(\"installed in \" + $(json_text "$install_dir")))'"
check "the home page shows the install state and its button" $? "$view"
token=$(wd_async 'arguments[arguments.length - 1](localStorage.getItem("launcher-token"))' | jq -r '. // empty')
[ -n "$token" ]
check "the remembered session is kept by the page" $? "no token in local storage"

# 3. Install: the run shows its progress, then the game is ready and every file is the manifest's.
press 'button.main'
check "the player presses install" $? "$view"
within 30 'view_is "(.title | test(\"^Downloading · [0-9]+ %$\")) and .button == \"Pause\" and .bar"'
check "the download shows its percentage, a live bar and the pause button" $? "$view"
curl -sf -X POST "$origin/__demo/switch?rate=0" >/dev/null  # seen: now at full speed
within 120 'view_is ".title == \"The game is up to date\" and .button == \"Play\" and .disabled == false"'
check "the run ends in the play state" $? "$view"
files_match() {
  jq -r '.files[] | "\(.sha256)  \(.path)"' "$work/manifest.json" >"$work/sums" &&
    (cd "$install_dir" && sha256sum --quiet --strict -c "$work/sums") &&
    jq -r '.files[] | "\(.size) \(.path)"' "$work/manifest.json" | while read -r size path; do
      [ "$(stat -c %s "$install_dir/$path")" = "$size" ] || { echo "size of $path"; exit 1; }
    done
}
files_match >"$work/match.out" 2>&1
check "every file of the manifest is in $install_dir, its size and digest right" $? "$(head "$work/match.out")"
wd_get screenshot | jq -r . | base64 -d >"$shot" 2>/dev/null && [ "$(head -c 4 "$shot" | tail -c 3)" = PNG ]
check "screenshot of the home page in the play state: $shot" $? "no picture"

# 3b. The community pages, as a player browses them between two games.
page=""
read_page() {
  page=$(wd_async 'const done = arguments[arguments.length - 1];
    const q = (s) => document.querySelector(s);
    const all = (s) => Array.from(document.querySelectorAll(s));
    const text = (s) => q(s)?.textContent.replace(/\s+/g, " ").trim() ?? null;
    done({url: location.href, h1: text("main h1"), empty: text("main .empty"), board: text(".pill[aria-current=true]"),
      season: text(".head .season"), runs: all("li.run").length, standings: all("li.standing").length,
      medals: all("li .rank img").map((i) => i.getAttribute("alt")), rank4: text("li:nth-child(4) .rank"),
      member: q("li.run .members a")?.getAttribute("href") ?? null, player: q("li.standing a")?.textContent.trim() ?? null,
      matches: all(".match").length, brackets: all(".bracket").length, elite: text(".elite .progress"),
      ratings: all(".rating-card").length, characters: all("a.character").map((a) => a.getAttribute("href")),
      tag: text("article .tag"), links: all(".prose a").length});')
}
page_is() { read_page && jq -e "$1" <<<"$page" >/dev/null 2>&1; }

press 'a.tab[href="/boards"]'
within 60 'page_is ".url == \"duskhollow://app/boards\" and .h1 == \"Leaderboards\" and .board == \"Mythic+\" and .season == \"Season 3\"
  and .runs > 3 and .medals[0:3] == [\"1\",\"2\",\"3\"] and .rank4 == \"4\" and (.member | startswith(\"/player?name=\"))"'
check "the leaderboards open on the Mythic+ runs, medals for the first three" $? "$page"
press '.pill:nth-child(2)'
within 60 'page_is ".board == \"3v3 Arena\" and .runs == 0 and .standings > 3"'
check "switching to the 3v3 board shows its standings" $? "$page"
name=$(jq -r .player <<<"$page")
press 'li.standing a'
within 60 "page_is '(.url | startswith(\"duskhollow://app/player?name=\")) and .h1 == $(json_text "$name") and .brackets == 5 and .matches > 0'"
check "a row opens that player's card inside the launcher" $? "$page"
press '.account .trigger' && press '#account-menu button[role=menuitem]'
within 60 'page_is ".url == \"duskhollow://app/profile\" and .h1 == \"Your profile\" and .ratings > 0
  and .characters == [\"/player?name=Maelis\",\"/player?name=Brannoc\",\"/player?name=Quillwyn\"] and (.elite | test(\"18 / 25\"))"'
check "the account menu opens the own profile: elite progress, ratings, characters" $? "$page"
press 'a.tab[href="/home"]' && within 60 'element "a.card[href^=\"/article?slug=\"]" | grep -q .'
press 'a.card[href^="/article?slug="]'
within 60 'page_is "(.url | startswith(\"duskhollow://app/article?slug=\")) and (.tag | test(\"·\")) and .links > 0"'
check "a news card opens its article inside the launcher" $? "$page"
article_url=$(jq -r .url <<<"$page")
press '.prose a'
within 60 '[ -s "$opened" ]'
check "a link in the article's body goes to the system browser" $? "nothing opened; $(tail -5 "$logs"/* 2>/dev/null)"
grep -qE "^$origin/en/[a-z-]+$" "$opened"
check "the browser is handed the link's site address" $? "$(cat "$opened" 2>/dev/null)"
[ "$(cat "$opened.jit")" = unset ]
check "the browser starts without the view's script engine setting" $? "JSC_useJIT=$(cat "$opened.jit")"
sleep 0.5
page_is ".url == $(json_text "$article_url") and .links > 0"
check "the launcher stays on the article" $? "$page"
press 'a.brand'
within 60 'view_is ".url == \"duskhollow://app/home\" and .button == \"Play\" and .disabled == false"'
check "the brand leads back home, ready to play" $? "$view"
# 3c. Right after the install, before the client's first start, its options can be set; the
# dialog keeps the keyboard to itself (WebKitGTK reports Shift+Tab with the key "Unidentified").
keys() {  # WebDriver key values pressed in turn, each as down then up, with Shift held when $1 is shift
  local shift=$1
  shift
  jq -nc --arg shift "$shift" --args '{actions: [{type: "key", id: "keyboard", actions: (
      (if $shift == "shift" then [{type: "keyDown", value: "\ue008"}] else [] end)
      + ([$ARGS.positional[] | {type: "keyDown", value: .}, {type: "keyUp", value: .}])
      + (if $shift == "shift" then [{type: "keyUp", value: "\ue008"}] else [] end))}]}' "$@" |
    { read -r body; wd_post actions "$body" >/dev/null; }
}
dialog_view() {
  wd_async 'const done = arguments[arguments.length - 1];
    const d = document.querySelector("dialog[open]");
    done({open: d !== null, note: d?.querySelector(".note")?.textContent ?? null,
      save: d ? !d.querySelector("button[type=submit]")?.disabled : null,
      inside: !!document.activeElement?.closest("dialog"),
      focus: (document.activeElement?.tagName ?? "") + ":" + (document.activeElement?.textContent ?? "").trim()});'
}
press 'button.options'
within 60 'dialog_view | jq -e ".open and .save == true and .note == null" >/dev/null'
check "after the install the options dialog is editable before the first start" $? "$(dialog_view)"
inside=true
focused=()
for round in 1 2 3 4 5 6 7 8 9 10 11 12; do
  keys shift $'\ue004'
  now=$(dialog_view)
  jq -e '.inside' <<<"$now" >/dev/null || { inside=false; break; }
  focused+=("$(jq -r .focus <<<"$now")")
done
# the keys really moved the focus: it went round the dialog's controls
$inside && [ "$(printf '%s\n' "${focused[@]}" | sort -u | wc -l)" -ge 4 ]
check "Shift+Tab goes round the options dialog and stays inside it" $? "round $round: $now; seen: ${focused[*]}"
keys none $'\ue00c'
within 60 'dialog_view | jq -e ".open == false" >/dev/null'
check "Escape closes the options dialog" $? "$(dialog_view)"

# 4. Play: the client starts from the install folder with the realm and a one-time login.
exe=$(jq -r .executable "$work/manifest.json")
seen=$install_dir/$(dirname "$exe")/client-seen.json
press 'button.main'
check "the player presses play" $? "$view"
within 40 '[ -s "$seen" ]'
check "the game client starts" $? "no $seen; $(read_view; echo "$view")"
client_pid=$(jq -r '.pid // empty' "$seen" 2>/dev/null)
jq -e --arg dir "$install_dir" '.cwd == $dir and .configFound' "$seen" >/dev/null
check "the client runs in the install folder and finds its Config.wtf" $? "$(jq -c '{cwd, configFound}' "$seen" 2>/dev/null)"
jq -e --arg realm "$(jq -r .realmlist "$work/manifest.json")" \
  '.lines | index("SET realmlist \"" + $realm + "\"") != null' "$seen" >/dev/null
check "Config.wtf carries the realm line" $? "$(seen_lines)"
login=$(jq -r '.lines[] | select(test("^SET accountName \"")) | capture("\"(?<v>[^\"]*)\"").v' "$seen" 2>/dev/null)
ticket=${login#*#}
# The client wants the account name in capitals.
[ "${login%%#*}" = MAELIS ] && [[ $ticket =~ ^[2-7][A-Z2-7]{15}$ ]]
check "Config.wtf carries the login line: the account and a one-time ticket" $? "$(seen_lines)"
grep -rq "game started: " "$logs"
check "the launcher logged the start of the game" $? "$(ls "$logs" 2>&1)"

# 5. The headless runner repairs a file damaged in place (same size, wrong bytes).
damaged=$(jq -r --arg exe "$exe" '[.files[] | select(.path != $exe and .size > 0)][0].path' "$work/manifest.json")
size=$(stat -c %s "$install_dir/$damaged")
head -c "$size" /dev/zero | tr '\0' 'D' >"$install_dir/$damaged"
[ "$(stat -c %s "$install_dir/$damaged")" = "$size" ] && ! (cd "$install_dir" && sha256sum --quiet -c "$work/sums" >/dev/null 2>&1)
check "$damaged is damaged: same size, other bytes" $? "size $(stat -c %s "$install_dir/$damaged"), digest unchanged"
jq -c '{manifest: ., verify: true}' "$work/manifest.json" >"$work/sync-args.json"
timeout $((deadline - SECONDS > 5 ? deadline - SECONDS : 5)) "$ctl" invoke game_sync - <"$work/sync-args.json" >"$work/sync.out" 2>"$work/sync.err"
status=$?
[ $status -eq 0 ] && tail -1 "$work/sync.out" | jq -e 'has("ok")' >/dev/null
check "duskhollowctl game_sync with verify answers ok" $? "status $status: $(tail -3 "$work/sync.out")"
bad=$(jq -c 'select(.event == "install-progress" and .payload.phase == "verify" and .payload.verdict != "ok")
  | .payload | [.file, .verdict]' "$work/sync.out" 2>/dev/null | sort -u)
[ "$bad" = "$(jq -nc --arg f "$damaged" '[$f, "different"]')" ]
check "verification finds exactly the damaged file ($damaged) different" $? "judged: ${bad:-nothing}"
files_match >"$work/match.out" 2>&1
check "the damaged file is repaired: the install matches the manifest again" $? "$(head "$work/match.out")"

# No secret in any log: the ticket, the session token, the password.
secrets_logged() {
  { [ -n "$ticket" ] && grep -rqF "$ticket" "$logs" "$work/webdriver.log" "$work/sync.err"; } ||
    { [ -n "$token" ] && grep -rqF "$token" "$logs" "$work/webdriver.log" "$work/sync.err"; } ||
    grep -rqF ember-vault-7 "$logs"
}
[ -n "$ticket" ] && [ -n "$token" ] && ! secrets_logged
check "neither the ticket, the session token nor the password is in the launcher's logs" $? \
  "$(grep -rlF -e "${ticket:-none}" -e "${token:-none}" -e ember-vault-7 "$logs" "$work/webdriver.log" 2>&1)"

client_alive
check "the client is still running" $? "pid ${client_pid:-unknown}"
stop_client
! client_alive
check "the client ends on SIGTERM" $? "pid $client_pid still running"

# 5b. Patch day: 3.5.0 changes a few places inside Data/common.MPQ. The window offers the update,
# and the launcher fetches only the chunks around the changes from the realm's chunk list.
curl -sf -X POST "$origin/__demo/switch?patch-update=on" >/dev/null &&
  curl -sf "$origin/api/launcher/manifest" >"$work/manifest.json" && jq -e '.version == "3.5.0"' "$work/manifest.json" >/dev/null
check "the realm publishes client 3.5.0" $? "$(head -c 200 "$work/manifest.json")"
press 'a.tab[href="/boards"]' && press 'a.tab[href="/home"]'
within 40 'view_is ".title == \"Update available\" and .button == \"Update\" and .disabled == false"'
check "back home, the window offers the update" $? "$view"
press 'button.main'
within 120 'view_is ".title == \"The game is up to date\" and .button == \"Play\""'
check "the update ends in the play state" $? "$view"
files_match >"$work/match.out" 2>&1
check "the install matches 3.5.0's manifest" $? "$(head "$work/match.out")"
patched="/files/3.5.0/Data/common.MPQ"
grep -q "GET $patched.chunks 200" "$work/realm.log" && grep -q "GET $patched 206" "$work/realm.log" &&
  ! grep -q "GET $patched 200" "$work/realm.log" && grep -rq "Data/common.MPQ: reusing" "$logs"
check "Data/common.MPQ came as a few ranges beside its chunk list, the rest copied from the old file" $? \
  "$(grep -F "$patched" "$work/realm.log" | head -5; grep -rh "common.MPQ" "$logs" | tail -3)"

# ---- 6. Settings and repair, in the window ----
read_settings() {
  view=$(wd_async 'const done = arguments[arguments.length - 1];
    const q = (s) => document.querySelector(s);
    done({url: location.href, lang: document.documentElement.lang, version: q(".about .mono")?.textContent ?? null,
      folder: q(".folder input")?.value ?? null, note: q(".block .note")?.textContent ?? null,
      autostart: q("input[name=autostart]")?.checked ?? null, limit: q("#bandwidthMbps-list [aria-selected=true]")?.dataset.value ?? null,
      limitText: q("#bandwidthMbps")?.textContent.trim() ?? null,
      saveError: q(".saved-error") !== null, repairLocked: q(".repair-link")?.getAttribute("aria-disabled") === "true"});')
}
settings_is() { read_settings && jq -e "$1" <<<"$view" >/dev/null 2>&1; }
read_repair() {
  view=$(wd_async 'const done = arguments[arguments.length - 1];
    const text = (e) => e?.textContent.replace(/\s+/g, " ").trim() ?? null;
    done({url: location.href, status: text(document.querySelector(".status-line")),
      outcome: text(document.querySelector(".outcome")), running: document.querySelector(".ring.spin") !== null,
      lines: [...document.querySelectorAll(".line")].map((l) => [text(l.querySelector(".what")).replace(/^\[[0-9:]+\] /, "").replace(/ …$/, ""), text(l.querySelector(".verdict"))])});')
}
repair_is() { read_repair && jq -e "$1" <<<"$view" >/dev/null 2>&1; }
# For a look afterwards. WebKit takes a screenshot at the view's next drawing; a page with
# nothing moving (drawn without compositing) may not draw again, so one invisible pixel flickers.
snap() {
  wd_async 'const px = document.createElement("div"); px.id = "snap-pixel";
    px.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01";
    document.body.append(px); let n = 0;
    window.__snapTick = setInterval(() => (px.style.background = ++n % 2 ? "#000" : "#010101"), 50);
    arguments[arguments.length - 1](null);' >/dev/null
  sleep 0.5
  wd_get screenshot | jq -r . | base64 -d >"/tmp/duskhollow-e2e-$1.png" 2>/dev/null
  wd_async 'clearInterval(window.__snapTick); document.getElementById("snap-pixel")?.remove();
    arguments[arguments.length - 1](null);' >/dev/null
}
settings_file=$XDG_CONFIG_HOME/gg.tallowmere.launcher/settings.json
autostart_entry=$XDG_CONFIG_HOME/autostart/gg.tallowmere.launcher.desktop

# Playing minimised the window; the tray brings it back.
host_call shell:test.tray '{"activate": "open"}' | jq -e '.ok.open == "Open"' >/dev/null
check "the tray menu reads Open and Quit, and brings the window back" $? "$(host_call shell:test.tray '{}')"
press 'header a[href="/settings"]'
within 60 "settings_is '.url == \"duskhollow://app/settings\" and (.version | test(\"^Launcher [0-9]\")) and .folder == $(json_text "$install_dir")
  and .limit == \"0\" and .autostart == false and .repairLocked == false'"
check "the settings page shows the version, the install folder and the stored settings" $? "$view"
snap settings

# The language: texts, lang and the tray menu follow at once.
choose language fr
within 60 'settings_is ".lang == \"fr\"" && host_call shell:test.tray "{}" | jq -e ".ok == {open: \"Ouvrir\", quit: \"Quitter\"}" >/dev/null'
check "switching to French relabels the tray menu" $? "$view $(host_call shell:test.tray '{}')"
choose language en
within 60 'settings_is ".lang == \"en\"" && host_call shell:test.tray "{}" | jq -e ".ok == {open: \"Open\", quit: \"Quit\"}" >/dev/null'
check "and back to English" $? "$view $(host_call shell:test.tray '{}')"

# Start with the session: the entry appears, then goes.
press 'label:has(input[name=autostart]) .name'
within 60 'settings_is ".autostart == true and .saveError == false" && grep -q "^Exec=.* --minimized$" "$autostart_entry"'
check "switching autostart on writes $autostart_entry" $? "$view $(cat "$autostart_entry" 2>&1)"
press 'label:has(input[name=autostart]) .name'
within 60 'settings_is ".autostart == false" && [ ! -e "$autostart_entry" ]'
check "switching it off removes the entry" $? "$view $(ls "$(dirname "$autostart_entry")" 2>&1)"

# The speed limit is saved at once.
choose bandwidthMbps 2
within 60 'settings_is ".limit == \"2\" and .limitText == \"2 MB/s\" and .saveError == false" && jq -e ".bandwidthMbps == 2" "$settings_file" >/dev/null'
check "the speed limit 2 MB/s is saved" $? "$view $(cat "$settings_file" 2>&1)"

# Repair from settings: one file damaged in place, one gone; the download runs at the cap.
read -r changed gone < <(jq -r --arg exe "$exe" '[.files[] | select(.path != $exe)] | sort_by(-.size) | "\(.[0].path) \(.[1].path)"' "$work/manifest.json")
size=$(stat -c %s "$install_dir/$changed")
head -c "$size" /dev/zero | tr '\0' 'R' >"$install_dir/$changed" && rm -f "$install_dir/$gone"
check "$changed is damaged and $gone removed" $? ""
wd_async 'const done = arguments[arguments.length - 1];
  window.__downloads = [];
  window.__pressed = performance.now();
  window.__LAUNCHER_HOST__.listen("install-progress", (e) => {
    if (e.payload.phase === "download") window.__downloads.push([performance.now(), e.payload.doneBytes]);
  }).then(() => done(true));' >/dev/null
press '.repair-link'
within 60 'repair_is ".url == \"duskhollow://app/repair\" and .running"'
check "the repair link opens the repair page, which starts checking" $? "$view"
within 90 'repair_is ".running == false and .status == \"Done · 100 %\""'
check "the repair ends healed" $? "$view"
snap repair
jq -e --arg c "$changed" --arg g "$gone" \
  '(.lines | map(select(.[1] != "OK")) | sort) == ([[$c, "different, replaced"], [$g, "missing, downloaded"]] | sort)' <<<"$view" >/dev/null &&
  jq -e --argjson n "$(jq '.files | length' "$work/manifest.json")" '(.lines | length) == $n and .outcome == "Every file checks out: the game is ready."' <<<"$view" >/dev/null
check "the log shows $changed replaced and $gone downloaded again, every other file OK" $? "$view"
files_match >"$work/match.out" 2>&1
check "the repaired install matches the manifest on disk" $? "$(head "$work/match.out")"
# The view accepts the page's clipboard write (what it holds is checked in the browser tests).
copy_label() { wd_async 'arguments[arguments.length - 1](document.querySelector("button.copy")?.textContent.trim() ?? null)'; }
press 'button.copy' && within 30 '[ "$(copy_label)" = "\"Copied\"" ]'
check "copying the log shows Copied" $? "$(copy_label)"
rate=$(wd_async 'const d = window.__downloads; const done = arguments[arguments.length - 1];
  if (d.length < 2) return done(null);
  const [t1, b1] = d[d.length - 1], seconds = (t1 - window.__pressed) / 1000;
  done({bytes: b1, seconds, perSecond: b1 / seconds});')
# An upper bound only. Timed from the press, before any byte could move, to the last event's
# arrival, so a busy machine that delivers events late can make the figure smaller, never larger.
jq -e '.bytes > 2097152 and .perSecond <= 2097152 * 1.25' <<<"$rate" >/dev/null
check "the repair downloaded at no more than 2 MB/s" $? "$rate"

# The install folder through the chooser; the check then runs against the new folder.
new_dir=$HOME/Games/Elsewhere
mkdir -p "$new_dir"
press 'header a[href="/settings"]'
within 60 'settings_is ".url == \"duskhollow://app/settings\" and .folder != null and .folder != \"\""'
press '.folder button'
within 60 'host_call shell:test.dialog "$(jq -nc --arg f "$new_dir" "{folder: \$f}")" | jq -e "has(\"ok\")" >/dev/null'
check "the Change button opens the folder chooser, which picks $new_dir" $? "$(host_call shell:test.dialog '{}')"
within 60 "settings_is '.folder == $(json_text "$new_dir") and (.note | startswith(\"Changing the folder\"))'" &&
  jq -e --arg d "$new_dir" '.installDir == $d and .bandwidthMbps == 2' "$settings_file" >/dev/null
check "the new folder is shown and saved, the other settings kept" $? "$view $(cat "$settings_file" 2>&1)"
press 'header a[href="/home"]'
within 30 "view_is '.title == \"The game is not installed yet\" and (.detail | endswith(\"installed in \" + $(json_text "$new_dir")))'"
check "the home page checks the new, empty folder and offers the install there" $? "$view"

# Every setting survives a restart: French, autostart on, the cap and the new folder.
press 'header a[href="/settings"]'
within 60 'settings_is ".url == \"duskhollow://app/settings\""'
choose language fr && press 'label:has(input[name=autostart]) .name'
within 60 'settings_is ".lang == \"fr\" and .autostart == true" && [ -e "$autostart_entry" ]'
check "French and autostart chosen before the restart" $? "$view"
wd_stop
kill "$launcher_pid" 2>/dev/null
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 300
caps=$(jq -n --arg bin "$launcher" '{capabilities:{alwaysMatch:{"webkitgtk:browserOptions":{binary:$bin,args:["--automation"]}}}}')
wd_session=$(curl -s -X POST "http://127.0.0.1:$wd_port/session" -H 'Content-Type: application/json' -d "$caps" | jq -r '.value.sessionId // empty')
launcher_pid=$(pgrep -n -P "$wd_pid" -x duskhollow)
[ -n "$wd_session" ] && [ -n "$launcher_pid" ]
check "the launcher starts again" $? "$(tail -5 "$work/webdriver.log")"
within 30 'read_view && jq -e ".url == \"duskhollow://app/home\"" <<<"$view" >/dev/null'
press 'header a[href="/settings"]'
within 60 "settings_is '.lang == \"fr\" and .autostart == true and .limit == \"2\" and .folder == $(json_text "$new_dir")'"
check "after the restart the settings page shows French, autostart on, 2 MB/s and the new folder" $? "$view"
snap settings-fr
host_call shell:test.tray '{}' | jq -e '.ok == {open: "Ouvrir", quit: "Quitter"}' >/dev/null
check "and the tray menu speaks French from the start" $? "$(host_call shell:test.tray '{}')"

if grep -q "runtime error\|AddressSanitizer" "$work/webdriver.log" "$work/sync.err"; then
  check "no sanitizer report" 1 "$(grep -h -A30 "runtime error\|AddressSanitizer" "$work/webdriver.log" "$work/sync.err")"
fi
exit $((failures > 0))
