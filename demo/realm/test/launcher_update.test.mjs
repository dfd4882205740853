import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { spawnRealm } from '../spawn.mjs';

let realm;
let work;
before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'demo-launcher-update-'));
  execFileSync('minisign', ['-G', '-W', '-p', path.join(work, 'key.pub'), '-s', path.join(work, 'key.sec')], { stdio: 'ignore' });
  await writeFile(path.join(work, 'duskhollow'), '#!/bin/sh\necho launcher\n', { mode: 0o755 });
  realm = await spawnRealm([
    '--launcher', path.join(work, 'duskhollow'), '--launcher-version', '9.1.0', '--update-key', path.join(work, 'key.sec'),
  ]);
});
after(async () => {
  await realm?.stop();
  await rm(work, { recursive: true, force: true });
});

async function fetchFeed() {
  const res = await fetch(`${realm.origin}/downloads/latest.json`, { headers: { Accept: 'application/json' } });
  return { status: res.status, feed: res.status === 200 ? await res.json() : undefined };
}

// minisign -V on what the feed publishes.
async function verifies(feed) {
  const entry = feed.platforms['linux-x86_64'];
  const file = path.join(work, 'downloaded');
  await writeFile(file, Buffer.from(await (await fetch(entry.url)).arrayBuffer()));
  await writeFile(`${file}.minisig`, Buffer.from(entry.signature, 'base64'));
  const run = spawnSync('minisign', ['-V', '-p', path.join(work, 'key.pub'), '-m', file, '-x', `${file}.minisig`]);
  return { ok: run.status === 0, bytes: await readFile(file) };
}

test('the launcher update is published only when switched on, signed, and tampered on request', async () => {
  assert.equal((await fetchFeed()).status, 204);

  await realm.setSwitches('launcher-update=on');
  const { status, feed } = await fetchFeed();
  assert.equal(status, 200);
  assert.equal(feed.version, '9.1.0');
  assert.match(feed.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  assert.ok(feed.platforms['linux-x86_64'].url.startsWith(`${realm.origin}/downloads/`));
  const good = await verifies(feed);
  assert.ok(good.ok, 'minisign verifies the published file');
  assert.ok(good.bytes.toString().startsWith('#!/bin/sh\necho launcher\n'), 'the file is the program given');

  await realm.setSwitches('launcher-update=tampered');
  assert.equal((await verifies((await fetchFeed()).feed)).ok, false);
});
