// The client files over TLS with HTTP/2, from a certificate of a test authority made here: the
// files come over one connection, and the headless runner (told to trust that authority)
// installs the client from them.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import http2 from 'node:http2';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { spawnRealm } from '../spawn.mjs';

let dir;
let realm;
let ca;

before(async () => {
  dir = await mkdtemp(path.join(tmpdir(), 'demo-tls-'));
  const run = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  await writeFile(path.join(dir, 'san.ext'), 'subjectAltName=IP:127.0.0.1\n');
  run('req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Demo Realm Test CA');
  run('req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1');
  run('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2',
    '-extfile', 'san.ext', '-out', 'server.pem');
  ca = await readFile(path.join(dir, 'ca.pem'));
  realm = await spawnRealm(['--tls-cert', path.join(dir, 'server.pem'), '--tls-key', path.join(dir, 'server.key')]);
});
after(async () => {
  await realm?.stop();
  await rm(dir, { recursive: true, force: true });
});

const manifest = async () => (await realm.api('GET', '/manifest')).body;
const sha256 = (buf) => createHash('sha256').update(buf).digest('hex');

function get(session, urlPath, headers = {}) {
  return new Promise((resolve, reject) => {
    const stream = session.request({ ':path': urlPath, ...headers });
    const chunks = [];
    let head;
    stream.on('response', (h) => (head = h));
    stream.on('data', (c) => chunks.push(c));
    stream.on('end', () => resolve({ status: head[':status'], headers: head, body: Buffer.concat(chunks) }));
    stream.on('error', reject);
  });
}

test('the client files come over HTTP/2 on one connection, whole or from a byte on', async () => {
  const m = await manifest();
  const base = new URL(m.baseUrl);
  assert.equal(base.protocol, 'https:');
  const session = http2.connect(base.origin, { ca });
  try {
    await new Promise((resolve, reject) => session.once('connect', resolve).once('error', reject));
    assert.equal(session.alpnProtocol, 'h2');
    const paths = m.files.map((f) => base.pathname + f.path.split('/').map(encodeURIComponent).join('/'));
    const answers = await Promise.all(paths.map((p) => get(session, p)));
    answers.forEach((a, i) => {
      assert.equal(a.status, 200, m.files[i].path);
      assert.equal(sha256(a.body), m.files[i].sha256, m.files[i].path);
    });
    const big = m.files.reduce((a, b) => (b.size > a.size ? b : a));
    const rest = await get(session, paths[m.files.indexOf(big)], { range: 'bytes=1000-' });
    assert.equal(rest.status, 206);
    assert.equal(rest.headers['content-range'], `bytes 1000-${big.size - 1}/${big.size}`);
    assert.equal(rest.body.length, big.size - 1000);
    // The API stays on the page's origin.
    assert.equal((await get(session, '/api/launcher/manifest')).status, 404);
  } finally {
    session.close();
  }
});

test('the headless runner installs the client over TLS when told to trust the test authority', { skip: !process.env.DUSKHOLLOWCTL }, async () => {
  const m = await manifest();
  const home = path.join(dir, 'user');
  const game = path.join(home, 'game');
  const settings = path.join(home, 'config', 'gg.tallowmere.launcher');
  await mkdir(settings, { recursive: true });
  await writeFile(path.join(settings, 'settings.json'), JSON.stringify({ installDir: game }));
  const env = {
    PATH: process.env.PATH,
    HOME: path.join(home, 'home'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
  };
  const run = (extra) => new Promise((resolve) => {
    const child = execFile(process.env.DUSKHOLLOWCTL, ['invoke', 'game_sync', '-'], { env: { ...env, ...extra } },
      (err, stdout) => resolve({ code: err ? err.code : 0, stdout }));
    child.stdin.end(JSON.stringify({ manifest: m, verify: false }));
  });
  // Without the authority the certificate is refused, verification being on.
  const refused = await run({});
  assert.notEqual(refused.code, 0);
  assert.match(refused.stdout, /network/);
  const done = await run({ DUSKHOLLOW_TEST_CA_FILE: path.join(dir, 'ca.pem') });
  assert.equal(done.code, 0, done.stdout.slice(-2000));
  for (const f of m.files) assert.equal(sha256(await readFile(path.join(game, f.path))), f.sha256, f.path);
});
