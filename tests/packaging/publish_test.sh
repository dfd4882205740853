#!/usr/bin/env bash
# scripts/publish-update with a throwaway minisign key pair: the update file, a signature the
# real minisign accepts, and latest.json with the feed's fields; and what it refuses, writing
# nothing.
# A demo or test build (this build folder's own launcher among them), or one that trusts
# another key than the one signing it, is refused: its players could never be updated again.
# Usage: publish_test.sh PUBLISH_UPDATE VERSION_STAND_IN [LAUNCHER]
set -u
publish=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
stand_in=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
launcher=${3:+$(cd "$(dirname "$3")" && pwd)/$(basename "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in minisign node; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is not installed (scripts/setup installs it)"; exit 1; }
done
failures=0
check() {  # name status detail
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}

cd "$work" || exit 1
if ! minisign -G -W -p launcher.pub -s launcher.key >/dev/null || ! minisign -G -W -p other.pub -s other.key >/dev/null; then
  echo "FAIL minisign cannot make a key pair"
  exit 1
fi
# A real x86-64 executable that names its version as the launcher does, made unique.
cat "$stand_in" >new-duskhollow && head -c 300000 /dev/urandom >>new-duskhollow
export DUSKHOLLOW_STAND_IN_VERSION=1.5.0-beta.2
# The stand-in's build facts, as the launcher prints them: facts VERSION ORIGIN PUBKEY-FILE TEST-HOOKS
facts() {
  local line id
  line=$(sed -n 2p "$3") id=$(sed -n '1s/.* //p' "$3")
  printf '{"program":"duskhollow","version":"%s","origin":"%s","updateKeyId":"%s","updateKey":"%s","testHooks":%s,"buildType":"Release"}' \
    "$1" "$2" "$id" "$line" "$4"
}
export DUSKHOLLOW_STAND_IN_BUILD_INFO
DUSKHOLLOW_STAND_IN_BUILD_INFO=$(facts 1.5.0-beta.2 https://realm.example launcher.pub false)
chmod 0755 new-duskhollow
tar -czf new-duskhollow.tar.gz new-duskhollow && chmod 0755 new-duskhollow.tar.gz
notes=$'Faster repairs.\n"Quoted" — and ünïcode.'

out=$("$publish" --executable new-duskhollow --version v1.5.0-beta.2 --notes "$notes" --secret-key launcher.key \
        --base-url https://realm.example/downloads/ --out site/downloads --pubkey-file launcher.pub 2>&1)
check "publish-update succeeds" $? "$out"

name=duskhollow-1.5.0-beta.2-linux-x86_64
cmp -s new-duskhollow "site/downloads/$name" && [ "$(stat -c %a "site/downloads/$name")" = 755 ]
check "the update file is the executable, as $name" $? "$(ls -l site/downloads)"

# The feed, read back with node: every field and the signature text it carries.
node -e '
  const fs = require("fs");
  const feed = JSON.parse(fs.readFileSync("site/downloads/latest.json", "utf8"));
  const entry = feed.platforms["linux-x86_64"];
  const problems = [];
  if (feed.version !== "1.5.0-beta.2") problems.push("version " + feed.version);
  if (feed.notes !== process.argv[1]) problems.push("notes " + JSON.stringify(feed.notes));
  if (!/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/.test(feed.pub_date) || Math.abs(Date.parse(feed.pub_date) - Date.now()) > 600000)
    problems.push("pub_date " + feed.pub_date);
  if (Object.keys(feed.platforms).length !== 1 || !entry) problems.push("platforms " + Object.keys(feed.platforms));
  else {
    if (entry.url !== "https://realm.example/downloads/" + process.argv[2]) problems.push("url " + entry.url);
    fs.writeFileSync("from-feed.minisig", Buffer.from(entry.signature, "base64"));
    if (!/^[A-Za-z0-9+/]+=*$/.test(entry.signature)) problems.push("signature is not one Base64 string");
  }
  if (problems.length) { console.log(problems.join("; ")); process.exit(1); }
' "$notes" "$name" >feed.log 2>&1
check "latest.json: version without v, notes, RFC 3339 pub_date, url of the update file" $? "$(cat feed.log)"

cmp -s from-feed.minisig "site/downloads/$name.minisig"
check "the feed's signature is the whole .minisig file" $? ""
out=$(minisign -V -p launcher.pub -m "site/downloads/$name" -x from-feed.minisig 2>&1) &&
  [[ $out == *"Trusted comment: duskhollow 1.5.0-beta.2 linux-x86_64 "* ]]
check "minisign verifies the feed's signature and its trusted comment names the version" $? "$out"
! minisign -V -q -p other.pub -m "site/downloads/$name" -x from-feed.minisig >/dev/null 2>&1
check "another key does not verify it" $? ""

# Refused before anything is written.
export DUSKHOLLOW_STAND_IN_VERSION=1.6.0
DUSKHOLLOW_STAND_IN_BUILD_INFO=$(facts 1.6.0 https://realm.example launcher.pub false)
refused() {  # name expected-text arguments...
  local name=$1 text=$2
  shift 2
  rm -rf refused
  if "$publish" --executable new-duskhollow --out refused "$@" >refused.log 2>&1; then
    check "refuses $name" 1 "published: $(cat refused.log)"
  else
    grep -q -- "$text" refused.log && [ -z "$(ls -A refused 2>/dev/null)" ]
    check "refuses $name, writing nothing" $? "$(cat refused.log; ls -A refused 2>/dev/null)"
  fi
}
DUSKHOLLOW_STAND_IN_BUILD_INFO=$(facts 1.6.0 https://realm.example other.pub false) \
  refused "a key other than the one --pubkey-file names" "does not verify with" \
  --version 1.6.0 --secret-key other.key --base-url https://realm.example/downloads --pubkey-file launcher.pub
refused "a plain-http download URL" "must be https://" \
  --version 1.6.0 --secret-key launcher.key --base-url http://realm.example/downloads
refused "a version that is not semantic" "must be semantic" \
  --version 1.6 --secret-key launcher.key --base-url https://realm.example/downloads
refused "an archive in place of the executable" "not an x86-64 Linux executable" --executable new-duskhollow.tar.gz \
  --version 1.6.0 --secret-key launcher.key --base-url https://realm.example/downloads
DUSKHOLLOW_STAND_IN_VERSION=1.5.9 refused "a program of another version than the one published" \
  "says it is version 1.5.9, not 1.6.0" --version 1.6.0 --secret-key launcher.key --base-url https://realm.example/downloads
DUSKHOLLOW_STAND_IN_VERSION= refused "a program that does not name its version" "\-\-version failed" \
  --version 1.6.0 --secret-key launcher.key --base-url https://realm.example/downloads

# The feed already in --out: a newer one is not taken back, nor an unreadable one overwritten
# unseen, unless --force says so.
feed_trap() {  # name expected-text earlier-feed
  mkdir -p trap && printf '%s' "$3" >trap/latest.json
  ! "$publish" --executable new-duskhollow --out trap --version 1.6.0 --secret-key launcher.key \
    --base-url https://realm.example/downloads >trap.log 2>&1 && grep -q -- "$2" trap.log &&
    [ "$(cat trap/latest.json)" = "$3" ] && [ "$(ls -A trap)" = latest.json ]
  check "refuses to replace $1, writing nothing" $? "$(cat trap.log; ls -A trap)"
  "$publish" --executable new-duskhollow --out trap --version 1.6.0 --secret-key launcher.key \
    --base-url https://realm.example/downloads --force >trap.log 2>&1 &&
    node -e 'process.exit(JSON.parse(require("fs").readFileSync("trap/latest.json", "utf8")).version === "1.6.0" ? 0 : 1)'
  check "replaces $1 with --force" $? "$(cat trap.log)"
  rm -rf trap
}
feed_trap "a feed of a newer version" "offers 1.7.0-rc.1, newer than 1.6.0" \
  '{"version":"1.7.0-rc.1","platforms":{"windows-x86_64-nsis":{"url":"https://realm.example/w","signature":"s"}}}'
feed_trap "a feed that cannot be read" "cannot be read" '{"version":"1.5.0",'
feed_trap "a feed without a version" "names no version" '{"platforms":{}}'
mkdir -p older && printf '{"version":"1.6.0-beta.1","platforms":{"windows-x86_64-nsis":{"url":"u","signature":"s"}}}' >older/latest.json
"$publish" --executable new-duskhollow --out older --version 1.6.0 --secret-key launcher.key \
  --base-url https://realm.example/downloads >older.log 2>&1 && grep -q "entries of 1.6.0-beta.1 for windows-x86_64-nsis go" older.log
check "an older feed is replaced, saying which entries go" $? "$(cat older.log)"

# What the program was built for: each is signed with the realm's key, which no --pubkey-file
# needs to name, and would leave its players on a site or key no later update comes from.
good=$DUSKHOLLOW_STAND_IN_BUILD_INFO
DUSKHOLLOW_STAND_IN_BUILD_INFO=$(facts 1.6.0 http://127.0.0.1:47800 other.pub false) refused \
  "a demo build (loopback site, development key)" "for the site http://127.0.0.1:47800: players need an https:// realm" \
  --version 1.6.0 --secret-key launcher.key --base-url https://realm.example/downloads
DUSKHOLLOW_STAND_IN_BUILD_INFO=$(facts 1.6.0 https://realm.example launcher.pub true) refused \
  "a build with test hooks" "with test hooks" --version 1.6.0 --secret-key launcher.key --base-url https://realm.example/downloads
refused "a build that trusts another key than the signing one, without --pubkey-file" \
  "trusts the update key $(sed -n '1s/.* //p' launcher.pub), but --secret-key signs with $(sed -n '1s/.* //p' other.pub)" \
  --version 1.6.0 --secret-key other.key --base-url https://realm.example/downloads
DUSKHOLLOW_STAND_IN_BUILD_INFO='duskhollow 1.6.0' refused "a program that does not tell its build facts" \
  "does not tell its build facts" --version 1.6.0 --secret-key launcher.key --base-url https://realm.example/downloads
DUSKHOLLOW_STAND_IN_BUILD_INFO=$good
if [ -n "$launcher" ]; then
  # This build folder's own launcher: a test build for the loopback realm.
  own=$("$launcher" --version 2>/dev/null) own=${own##* }
  rm -rf refused
  "$launcher" --build-info >own-facts.json 2>&1
  ! "$publish" --executable "$launcher" --out refused --version "$own" --secret-key launcher.key \
    --base-url https://realm.example/downloads >refused.log 2>&1 && grep -q "with test hooks" refused.log &&
    grep -q "players need an https:// realm" refused.log && [ -z "$(ls -A refused 2>/dev/null)" ]
  check "refuses this build's own launcher (test hooks, loopback site)" $? "$(cat own-facts.json refused.log)"
fi
exit $((failures > 0))
