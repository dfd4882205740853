import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, test } from 'node:test';
import { spawnRealm } from '../spawn.mjs';

let realm;
before(async () => {
  realm = await spawnRealm();
});
after(() => realm?.stop());

const fileUrl = (m, p) => m.baseUrl + p.split('/').map(encodeURIComponent).join('/');
const sha256 = (buf) => createHash('sha256').update(buf).digest('hex');
const manifest = async () => (await realm.api('GET', '/manifest')).body;

async function download(url, headers = {}) {
  const res = await fetch(url, { headers });
  return { status: res.status, headers: res.headers, body: Buffer.from(await res.arrayBuffer()) };
}

test('the manifest describes the served files exactly', async () => {
  const m = await manifest();
  assert.equal(typeof m.version, 'string');
  assert.match(m.baseUrl, new RegExp(`^${realm.origin}/files/.+/$`));
  assert.equal(m.realmlist, '127.0.0.1');
  assert.ok(Object.values(m.config).every((v) => typeof v === 'string'));
  const paths = m.files.map((f) => f.path);
  for (const locale of ['enUS', 'frFR', 'ruRU']) assert.ok(paths.includes(`Data/${locale}/locale-${locale}.MPQ`), locale);
  assert.ok(paths.includes(m.executable));
  for (const f of m.files) {
    const { status, body } = await download(fileUrl(m, f.path));
    assert.equal(status, 200, f.path);
    assert.equal(body.length, f.size, f.path);
    assert.equal(sha256(body), f.sha256, f.path);
  }
});

test('ranges are answered with 206 and the right bytes, or 416', async () => {
  const m = await manifest();
  const f = m.files.find((x) => x.path === 'Data/patch.MPQ');
  const whole = (await download(fileUrl(m, f.path))).body;
  const cases = [
    [`bytes=${f.size - 1000}-`, f.size - 1000, f.size - 1],
    ['bytes=10-19', 10, 19],
    ['bytes=-5', f.size - 5, f.size - 1],
  ];
  for (const [range, start, end] of cases) {
    const r = await download(fileUrl(m, f.path), { Range: range });
    assert.equal(r.status, 206, range);
    assert.equal(r.headers.get('content-range'), `bytes ${start}-${end}/${f.size}`, range);
    assert.ok(r.body.equals(whole.subarray(start, end + 1)), range);
  }
  const r = await download(fileUrl(m, f.path), { Range: `bytes=${f.size}-` });
  assert.equal(r.status, 416);
  assert.equal(r.headers.get('content-range'), `bytes */${f.size}`);
  assert.equal((await download(`${realm.origin}/files/${m.version}/stamp`)).status, 404);
});

test('the newer version differs from the current one in exactly one file', async () => {
  const current = await manifest();
  await realm.setSwitches('update=on');
  try {
    const newer = await manifest();
    assert.notEqual(newer.version, current.version);
    const old = new Map(current.files.map((f) => [f.path, f.sha256]));
    const changed = newer.files.filter((f) => old.get(f.path) !== f.sha256);
    assert.equal(changed.length, 1);
    const body = (await download(fileUrl(newer, changed[0].path))).body;
    assert.equal(sha256(body), changed[0].sha256);
    const token = await realm.login('maelis', 'ember-vault-7');
    const r = await realm.api('POST', '/ticket', { token, body: { version: current.version } });
    assert.equal(r.body.error, 'outdated_client');
  } finally {
    await realm.setSwitches('update=off');
  }
});

test('download switches: wrong bytes once, a cut connection once, a slow rate', async () => {
  const m = await manifest();
  const f = m.files.find((x) => x.path === 'Data/frFR/locale-frFR.MPQ');
  await realm.setSwitches('corrupt=once');
  const bad = await download(fileUrl(m, f.path));
  assert.equal(bad.body.length, f.size);
  assert.notEqual(sha256(bad.body), f.sha256);
  assert.equal(sha256((await download(fileUrl(m, f.path))).body), f.sha256);

  await realm.setSwitches('drop=once');
  await assert.rejects(download(fileUrl(m, f.path)));
  assert.equal(sha256((await download(fileUrl(m, f.path))).body), f.sha256);

  await realm.setSwitches('rate=200000');
  try {
    const started = Date.now();
    const slow = await download(fileUrl(m, f.path), { Range: 'bytes=0-299999' });
    assert.equal(slow.body.length, 300000);
    assert.ok(Date.now() - started >= 1300, 'held to the rate');
  } finally {
    await realm.setSwitches('rate=0');
  }
});

test('the client program records the configuration it was started with', async () => {
  const m = await manifest();
  const install = await mkdtemp(path.join(tmpdir(), 'demo-install-'));
  try {
    const exe = path.join(install, m.executable);
    await writeFile(exe, (await download(fileUrl(m, m.executable))).body);
    await chmod(exe, 0o755);
    await mkdir(path.join(install, 'WTF'));
    const lines = ['SET realmlist "127.0.0.1"', 'SET accountName "MAELIS#5ABCDEFGHIJKLMNO"', 'SET locale "frFR"'];
    await writeFile(path.join(install, 'WTF', 'Config.wtf'), lines.map((l) => l + '\r\n').join(''));

    // The program's "#!/usr/bin/env node" must find this very node.
    const PATH = `${path.dirname(process.execPath)}${path.delimiter}${process.env.PATH ?? ''}`;
    const child = spawn(exe, [], { cwd: install, env: { ...process.env, PATH, DEMO_CLIENT_SECONDS: '30' }, stdio: 'ignore' });
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    let seen;
    for (let i = 0; i < 100 && !seen; i++) {
      await sleep(100);
      seen = await readFile(path.join(install, 'client-seen.json'), 'utf8').then(JSON.parse, () => undefined);
    }
    assert.ok(seen, 'client-seen.json written');
    assert.equal(seen.cwd, install);
    assert.deepEqual(seen.args, []);
    assert.deepEqual(seen.lines, lines);
    assert.equal(seen.settings.accountName, 'MAELIS#5ABCDEFGHIJKLMNO');
    assert.equal(child.exitCode, null, 'still running');
    child.kill('SIGTERM');
    assert.equal(await exited, 0);
  } finally {
    await rm(install, { recursive: true, force: true });
  }
});

test('with DUSKHOLLOWCTL set, the manifests come from that tool', async () => {
  const dir = await mkdtemp(path.join(tmpdir(), 'demo-ctl-'));
  const tool = path.join(dir, 'fake-ctl');
  // Records its arguments and lists the folder like the real tool would.
  await writeFile(tool, `#!/usr/bin/env node
const fs = require('fs'), path = require('path'), crypto = require('crypto');
const a = process.argv.slice(2);
fs.appendFileSync(${JSON.stringify(path.join(dir, 'calls'))}, JSON.stringify(a) + '\\n');
const opt = (n) => a[a.indexOf(n) + 1];
const walk = (d) => fs.readdirSync(d, { withFileTypes: true }).flatMap((e) =>
  e.isDirectory() ? walk(path.join(d, e.name)) : [path.join(d, e.name)]);
const files = walk(a[1]).map((f) => ({ path: path.relative(a[1], f).split(path.sep).join('/'),
  size: fs.statSync(f).size, sha256: crypto.createHash('sha256').update(fs.readFileSync(f)).digest('hex') }));
console.log(JSON.stringify({ version: opt('--version'), executable: opt('--executable'), files,
  baseUrl: opt('--base-url'), realmlist: opt('--realmlist'), config: { madeBy: 'fake-ctl' } }));
`);
  await chmod(tool, 0o755);
  const PATH = `${path.dirname(process.execPath)}${path.delimiter}${process.env.PATH ?? ''}`;
  const other = await spawnRealm([], { env: { ...process.env, PATH, DUSKHOLLOWCTL: tool } });
  try {
    const m = (await other.api('GET', '/manifest')).body;
    assert.equal(m.config.madeBy, 'fake-ctl');
    const calls = (await readFile(path.join(dir, 'calls'), 'utf8')).trim().split('\n').map(JSON.parse);
    const call = calls.find((c) => c.includes(m.version));
    assert.deepEqual(call.slice(0, 1), ['manifest']);
    assert.deepEqual(call.slice(2, 10), ['--base-url', m.baseUrl, '--version', m.version, '--executable', m.executable, '--realmlist', m.realmlist]);
    assert.deepEqual(call.slice(-3), ['--chunk-lists', '--chunk-average', '65536']);
    assert.ok(call.slice(10, -3).every((x, i) => (i % 2 ? /^\w+=/.test(x) : x === '--config')));
    const f = m.files.find((x) => x.path === m.executable);
    assert.equal(sha256((await download(m.baseUrl + f.path)).body), f.sha256);
  } finally {
    await other.stop();
    await rm(dir, { recursive: true, force: true });
  }
});

test('--windows-client publishes that program as Duskhollow.exe in both versions', async () => {
  const dir = await mkdtemp(path.join(tmpdir(), 'windows-client-'));
  const program = Buffer.concat([Buffer.from('MZ'), Buffer.alloc(200, 7)]);
  await writeFile(path.join(dir, 'stand-in.exe'), program);
  const windows = await spawnRealm(['--windows-client', path.join(dir, 'stand-in.exe')]);
  try {
    const m = (await windows.api('GET', '/manifest')).body;
    assert.equal(m.executable, 'Duskhollow.exe');
    const paths = m.files.map((f) => f.path);
    assert.ok(paths.includes('Duskhollow.exe'));
    assert.ok(!paths.includes('duskhollow-client'));
    const served = await download(fileUrl(m, 'Duskhollow.exe'));
    assert.equal(served.status, 200);
    assert.ok(served.body.equals(program));
    await windows.setSwitches('update=on');
    const newer = (await windows.api('GET', '/manifest')).body;
    assert.notEqual(newer.version, m.version);
    assert.equal(newer.executable, 'Duskhollow.exe');
    assert.equal(newer.files.find((f) => f.path === 'Duskhollow.exe').sha256, sha256(program));
  } finally {
    await windows.stop();
    await rm(dir, { recursive: true, force: true });
  }
});

test('patch-update publishes 3.5.0, a few changes inside Data/common.MPQ, with chunk lists from the tool', async () => {
  const before = await manifest();
  await realm.setSwitches('patch-update=on');
  try {
    const m = await manifest();
    assert.equal(m.version, '3.5.0');
    const changed = m.files.filter((f) => before.files.find((b) => b.path === f.path)?.sha256 !== f.sha256);
    assert.deepEqual(changed.map((f) => f.path), ['Data/common.MPQ']);
    const old = before.files.find((f) => f.path === 'Data/common.MPQ');
    assert.equal(changed[0].size, old.size + 3000);
    const list = await download(fileUrl(m, 'Data/common.MPQ') + '.chunks');
    if (process.env.DUSKHOLLOWCTL) {
      assert.equal(list.status, 200);
      assert.equal(list.body.subarray(0, 8).toString(), 'DHCHUNKS');
      // The list names the file's size and digest.
      assert.equal(Number(list.body.readBigUInt64LE(24)), changed[0].size);
      assert.equal(list.body.subarray(32, 64).toString('hex'), changed[0].sha256);
    } else {
      assert.equal(list.status, 404);
    }
    assert.equal((await download(m.baseUrl + 'Data/nothing.MPQ.chunks')).status, 404);
    assert.equal((await download(m.baseUrl + 'Data/common.MPQ.chunks.chunks')).status, 404);
  } finally {
    await realm.setSwitches('patch-update=off');
  }
});
