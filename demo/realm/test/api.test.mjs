import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import net from 'node:net';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { DEMO_ACCOUNTS, MAX_FAILURES } from '../lib/accounts.mjs';
import { spawnRealm } from '../spawn.mjs';

const account = (kind) => DEMO_ACCOUNTS.find((a) => a.kind === kind);
const veteran = account('veteran');

let realm;
before(async () => {
  realm = await spawnRealm();
});
after(() => realm?.stop());

test('a login answers a token that opens the account record', async () => {
  const r = await realm.api('POST', '/session', { body: { username: veteran.username, password: veteran.password, remember: true } });
  assert.equal(r.status, 200);
  assert.match(r.body.token, /^[A-Za-z0-9_-]{40,}$/);
  assert.equal(r.body.account, veteran.account);

  const me = await realm.api('GET', '/me?locale=fr', { token: r.body.token });
  assert.equal(me.status, 200);
  assert.equal(me.body.account, veteran.account);
  assert.ok(me.body.ratings.length > 0);
  assert.ok(me.body.bestKey.level > 0);
  assert.ok(me.body.characters.length > 0);
  assert.equal(typeof me.body.elite.elite, 'boolean');
});

test('the new account has no ratings, key or characters', async () => {
  const newcomer = account('newcomer');
  const me = await realm.api('GET', '/me?locale=en', { token: await realm.login(newcomer.username, newcomer.password) });
  assert.equal(me.status, 200);
  assert.deepEqual(me.body.ratings, []);
  assert.equal(me.body.bestKey ?? null, null);
  assert.equal(me.body.characters?.length ?? 0, 0);
});

test('refused logins answer their error code', async () => {
  const banned = account('banned');
  const cases = [
    ['wrong password', veteran.username, 'not the password', 401, 'invalid_credentials'],
    ['unknown account', 'nobody-here', 'whatever', 401, 'invalid_credentials'],
    ['banned account, right password', banned.username, banned.password, 403, 'banned'],
    ['banned account, wrong password', banned.username, 'nope', 401, 'invalid_credentials'],
  ];
  for (const [name, username, password, status, error] of cases) {
    const r = await realm.api('POST', '/session', { body: { username, password, remember: false } });
    assert.deepEqual([r.status, r.body], [status, { error }], name);
  }
});

test('repeated failures lock the account, even for the right password', async () => {
  const newcomer = account('newcomer');
  for (let i = 0; i < MAX_FAILURES; i++) {
    const r = await realm.api('POST', '/session', { body: { username: newcomer.username, password: `guess-${i}`, remember: false } });
    assert.equal(r.body.error, 'invalid_credentials');
  }
  const r = await realm.api('POST', '/session', { body: { username: newcomer.username, password: newcomer.password, remember: false } });
  assert.equal(r.status, 429);
  assert.deepEqual(r.body, { error: 'too_many_attempts' });
});

test('the account request without a valid session answers not_logged_in', async () => {
  const token = await realm.login(veteran.username, veteran.password);
  assert.equal((await realm.api('DELETE', '/session', { token })).status, 204);
  for (const [name, t] of [['no token', undefined], ['unknown token', 'x'.repeat(43)], ['logged-out token', token]]) {
    const r = await realm.api('GET', '/me?locale=en', { token: t });
    assert.deepEqual([r.status, r.body], [401, { error: 'not_logged_in' }], name);
  }
});

test('a ticket has the shape the launcher accepts and names the account', async () => {
  const token = await realm.login(veteran.username, veteran.password);
  const { body: manifest } = await realm.api('GET', '/manifest');
  const r = await realm.api('POST', '/ticket', { token, body: { version: manifest.version } });
  assert.equal(r.status, 200);
  assert.match(r.body.ticket, /^[2-7][A-Z2-7]{15}$/);
  assert.match(r.body.account, /^[A-Za-z0-9]{1,16}$/);

  const old = await realm.api('POST', '/ticket', { token, body: { version: '0.0.1' } });
  assert.deepEqual([old.status, old.body], [409, { error: 'outdated_client' }]);
  const anonymous = await realm.api('POST', '/ticket', { body: { version: manifest.version } });
  assert.deepEqual([anonymous.status, anonymous.body], [401, { error: 'not_logged_in' }]);
});

test('cross-origin calls are allowed for the launcher page and loopback only', async () => {
  const cases = [
    ['duskhollow://app', true],
    ['http://127.0.0.1:5173', true],
    ['http://localhost:4173', true],
    ['https://example.com', false],
    ['http://127.0.0.1.example.com', false],
    ['null', false],
  ];
  for (const [origin, allowed] of cases) {
    const res = await fetch(`${realm.origin}/api/launcher/me`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization' },
    });
    assert.equal(res.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
    if (allowed) {
      assert.equal(res.status, 204);
      assert.match(res.headers.get('access-control-allow-headers'), /authorization/i);
      assert.match(res.headers.get('access-control-allow-methods'), /DELETE/);
    }
  }
  const res = await fetch(`${realm.origin}/api/launcher/realm`, { headers: { Origin: 'duskhollow://app' } });
  assert.equal(res.headers.get('access-control-allow-origin'), 'duskhollow://app');
});

test('community answers: six boards, their players, and the feed in three languages', async () => {
  for (const board of ['mythic', '3v3', '2v2', '1v1', 'shuffle', 'blitz']) {
    const r = await realm.api('GET', `/leaderboard?board=${board}&locale=en`);
    assert.equal(r.status, 200, board);
    const list = board === 'mythic' ? r.body.runs : r.body.standings;
    assert.ok(list.length > 0, board);
    const name = board === 'mythic' ? list[0].members[0].name : list[0].name;
    assert.equal((await realm.api('GET', `/player/${encodeURIComponent(name)}?locale=en`)).status, 200, name);
  }
  for (const locale of ['fr', 'en', 'ru']) {
    const { body: feed } = await realm.api('GET', `/home?locale=${locale}`);
    assert.equal(feed.news.filter((n) => n.pinned).length, 1);
    const articles = feed.news.filter((n) => n.slug && n.url?.includes(`/news/${n.slug}`));
    assert.ok(articles.length > 0);
    const a = await realm.api('GET', `/news/${articles[0].slug}?locale=${locale}`);
    assert.equal(a.body.title, articles[0].title);
    assert.match(a.body.html, /<p>/);
  }
  assert.deepEqual((await realm.api('GET', '/player/nobody?locale=en')).body, { error: 'not_found' });
});

test('the best run has a member whose name needs encoding, and a board can be emptied', async () => {
  const { body } = await realm.api('GET', '/leaderboard?board=mythic&locale=en');
  const odd = body.runs[0].members.find((m) => encodeURIComponent(m.name) !== m.name);
  assert.ok(odd, JSON.stringify(body.runs[0].members));
  assert.equal((await realm.api('GET', `/player/${encodeURIComponent(odd.name)}?locale=en`)).body.name, odd.name);
  try {
    for (const [board, list] of [['mythic', 'runs'], ['blitz', 'standings']]) {
      await realm.setSwitches(`empty-board=${board}`);
      assert.deepEqual((await realm.api('GET', `/leaderboard?board=${board}&locale=en`)).body, { season: body.season, [list]: [] });
      assert.ok((await realm.api('GET', '/leaderboard?board=3v3&locale=en')).body.standings.length > 0);
    }
  } finally {
    await realm.setSwitches('empty-board=off');
  }
});

test('a support report lands in the data folder and secrets stay out of the log', async () => {
  const token = await realm.login(veteran.username, veteran.password);
  const r = await realm.api('POST', '/support', { token, body: { info: 'Launcher 0.1.0', log: 'line one\nline two' } });
  assert.equal(r.status, 200);
  const folder = path.join(realm.dataDir, 'support');
  const [file] = await readdir(folder);
  const report = JSON.parse(await readFile(path.join(folder, file), 'utf8'));
  assert.equal(report.account, veteran.account);
  assert.equal(report.log, 'line one\nline two');
  assert.ok(!realm.output().includes(token));
  assert.ok(!realm.output().split('\n').some((l) => l.includes('/api/') && l.includes(veteran.password)));
});

test('offline and maintenance switches show in the realm status and the feed', async () => {
  const cases = [
    ['offline=on', false, false],
    ['offline=off&maintenance=soon', true, true],
    ['maintenance=now', false, true],
    ['maintenance=off', true, false],
  ];
  for (const [query, online, notice] of cases) {
    await realm.setSwitches(query);
    const status = (await realm.api('GET', '/realm')).body;
    const feed = (await realm.api('GET', '/home?locale=fr')).body;
    assert.equal(status.online, online, query);
    assert.equal(status.players !== undefined, online, query);
    assert.equal(feed.maintenance !== undefined, notice, query);
  }
});

// One raw request, so that Host, Origin and the client address are exactly as given.
// Answers the status (0 when the service never answered).
function raw(lines, { body = '', from = '127.0.0.1' } = {}) {
  const { port } = new URL(realm.origin);
  return new Promise((resolve, reject) => {
    let out = '';
    const socket = net.connect({ host: '127.0.0.1', port: Number(port), localAddress: from }, () => {
      socket.write(`${lines.join('\r\n')}\r\n\r\n${body}`);
    });
    socket.setTimeout(5000, () => socket.destroy());
    socket.on('data', (d) => {
      out += d;
    });
    socket.on('error', reject);
    socket.on('close', () => resolve(Number(/^HTTP\/1\.[01] (\d{3})/.exec(out)?.[1] ?? 0)));
  });
}

test('switches flip only for a tool on this machine, never for a page or without a loopback Host', async () => {
  const host = new URL(realm.origin).host;
  const cases = [
    ['a page on another loopback port', ['POST /__demo/switch?offline=on HTTP/1.1', `Host: ${host}`, 'Origin: http://127.0.0.1:5173', 'Connection: close', 'Content-Length: 0'], 403],
    ['the launcher page itself', ['POST /__demo/switch?offline=on HTTP/1.1', `Host: ${host}`, 'Origin: duskhollow://app', 'Connection: close', 'Content-Length: 0'], 403],
    ['HTTP/1.0 without Host', ['POST /__demo/switch?offline=on HTTP/1.0'], 403],
    ['a rebinding name', ['POST /__demo/switch?offline=on HTTP/1.1', 'Host: realm.example:80', 'Connection: close', 'Content-Length: 0'], 403],
  ];
  for (const [name, lines, status] of cases) {
    assert.equal(await raw(lines), status, name);
    assert.equal((await realm.api('GET', '/realm')).body.online, true, name);
  }
  assert.equal(await raw(['POST /__demo/switch?offline=off HTTP/1.1', `Host: ${host}`, 'Connection: close', 'Content-Length: 0']), 200);
});

test('support reports are limited per client before their body is read', async () => {
  const host = new URL(realm.origin).host;
  const report = JSON.stringify({ info: 'Launcher 0.1.0', log: '' });
  const send = (from, { body = report, length = Buffer.byteLength(body) } = {}) =>
    raw(['POST /api/launcher/support HTTP/1.1', `Host: ${host}`, 'Content-Type: application/json', 'Connection: close',
      `Content-Length: ${length}`], { body, from });

  // A declared size past the cap is refused at once, without waiting for the body.
  assert.equal(await send('127.0.0.3', { body: 'x', length: 104857600 }), 413);

  for (let i = 0; i < 10; i++) assert.equal(await send('127.0.0.2'), 200, `report ${i + 1}`);
  assert.equal(await send('127.0.0.2'), 429);
  // Over its limit, a sender is refused before any body is read.
  assert.equal(await send('127.0.0.2', { body: 'x', length: 4000000 }), 429);
  // Another client still reports.
  assert.equal(await send('127.0.0.1'), 200);
});

test('a stranger\'s wrong passwords lock the account for the stranger only', async () => {
  const banned = account('banned');  // the one account no other test logs in from loopback's first address
  const host = new URL(realm.origin).host;
  const login = (password, from) => {
    const body = JSON.stringify({ username: banned.username, password, remember: false });
    return raw(['POST /api/launcher/session HTTP/1.1', `Host: ${host}`, 'Content-Type: application/json', 'Connection: close',
      `Content-Length: ${Buffer.byteLength(body)}`], { body, from });
  };
  for (let i = 0; i < MAX_FAILURES; i++) assert.equal(await login(`guess-${i}`, '127.0.0.4'), 401);
  assert.equal(await login(banned.password, '127.0.0.4'), 429);
  assert.equal(await login(banned.password, '127.0.0.1'), 403);  // the right password is judged: banned, not locked
});
