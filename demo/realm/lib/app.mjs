// The demo realm's HTTP service: the launcher API, the client files, the
// update feed, a few site pages and the admin path for the switches.
import { randomBytes, randomInt } from 'node:crypto';
import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { Accounts } from './accounts.mjs';
import { buildManifests, CLIENT_VERSION, clientExecutable, NEWER_VERSION, PATCHED_VERSION, prepareClient } from './client.mjs';
import { serveFile } from './files.mjs';
import { prepareLauncherUpdate, sendUpdateFile } from './launcher_update.mjs';
import { defaultSwitches, parseSwitch } from './switches.mjs';
import { coverSvg, MAINTENANCE_TEXT, pickLocale, REALM_NAME, World } from './world.mjs';

const API = '/api/launcher';
const JSON_LIMIT = 64 * 1024;
const SUPPORT_LIMIT = 4 * 1024 * 1024;
const SUPPORT_PER_MINUTE = 10;
const TICKET_MS = 5 * 60 * 1000;

// The launcher's page runs at duskhollow://app; development servers and
// browser tests run on loopback at any port.
const ALLOWED_ORIGIN = /^(duskhollow:\/\/app|http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?)$/;
const LOOPBACK_HOST = /^(127\.0\.0\.1|localhost)(:\d{1,5})?$/i;
const LOOPBACK = new Set(['127.0.0.1', '::1', '::ffff:127.0.0.1']);

class Refusal extends Error {
  constructor(status, code, headers = {}) {
    super(code);
    this.status = status;
    this.headers = headers;
  }
}

function send(res, status, body, headers = {}) {
  if (status === 204 || body === undefined) {
    res.writeHead(status, { 'Cache-Control': 'no-store', ...headers });
    return res.end();
  }
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(text);
}

function sendText(res, status, type, text) {
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

// The cap holds while the body arrives: a declared length past it is refused unread, and a
// body without one is cut off at the limit.
async function readJson(req, limit) {
  const declared = Number(req.headers['content-length']);
  if (declared > limit) throw new Refusal(413, 'too_large', { Connection: 'close' });
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > limit) throw new Refusal(413, 'too_large', { Connection: 'close' });
    chunks.push(chunk);
  }
  try {
    const value = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    if (value && typeof value === 'object' && !Array.isArray(value)) return value;
  } catch {
    // falls through to the refusal
  }
  throw new Refusal(400, 'bad_request');
}

const TICKET_FIRST = '234567';
const TICKET_REST = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

function newTicket() {
  let t = TICKET_FIRST[randomInt(TICKET_FIRST.length)];
  for (let i = 0; i < 15; i++) t += TICKET_REST[randomInt(TICKET_REST.length)];
  return t;
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

const CHUNKS = '.chunks';

export async function startRealm({
  port = 47800,
  dataDir,
  switches = {},
  log = console.log,
  tool = process.env.DUSKHOLLOWCTL,
  launcher,
  windowsClient = null,
} = {}) {
  const dirs = await prepareClient(dataDir, windowsClient);
  const state = { ...defaultSwitches(), ...switches };
  let maintenanceSetAt = Date.now();
  const accounts = new Accounts();
  const tickets = new Map();
  const supportTimes = new Map(); // client address or token -> times of its reports in the last minute
  let origin;
  let world;
  let manifests;
  const fileIndex = new Map(); // version -> Map(path -> { file, size })
  let launcherUpdate; // the published launcher, when a program and a key were given

  const version = () => (state['patch-update'] ? PATCHED_VERSION : state.update ? NEWER_VERSION : CLIENT_VERSION);
  const realmOnline = () => !state.offline && state.maintenance !== 'now';
  const effects = {
    rate: () => state.rate,
    takeDrop: () => {
      if (state.drop !== 'once') return false;
      state.drop = 'off';
      return true;
    },
    takeCorrupt: () => {
      if (state.corrupt === 'always') return true;
      if (state.corrupt !== 'once') return false;
      state.corrupt = 'off';
      return true;
    },
  };

  // Chunk lists come whole and right: the failure switches are for the client files.
  const plainEffects = { rate: () => 0, takeDrop: () => false, takeCorrupt: () => false };

  function setSwitch(name, value) {
    state[name] = value;
    if (name === 'maintenance') maintenanceSetAt = Date.now();
  }

  function maintenance(lang) {
    if (state.maintenance === 'off') return undefined;
    const start = state.maintenance === 'soon' ? maintenanceSetAt + 90 * 60_000 : maintenanceSetAt - 30 * 60_000;
    return {
      startsAt: new Date(start).toISOString(),
      endsAt: new Date(start + 120 * 60_000).toISOString(),
      text: MAINTENANCE_TEXT[lang],
    };
  }

  function takeSupportSlot(keys, now) {
    for (const [key, times] of supportTimes) {
      while (times.length && times[0] <= now - 60_000) times.shift();
      if (!times.length) supportTimes.delete(key);
    }
    if (keys.some((key) => (supportTimes.get(key)?.length ?? 0) >= SUPPORT_PER_MINUTE)) {
      throw new Refusal(429, 'too_many_attempts', { 'Retry-After': '60', Connection: 'close' });
    }
    for (const key of keys) supportTimes.set(key, [...(supportTimes.get(key) ?? []), now]);
  }

  function signedIn(req) {
    const entry = accounts.fromHeader(req.headers.authorization);
    if (!entry) throw new Refusal(401, 'not_logged_in');
    return entry;
  }

  // Players online move slowly with the hour, as on a live realm.
  function playersOnline() {
    const hours = Date.now() / 3_600_000;
    return Math.round(1450 + 380 * Math.sin((hours / 24) * 2 * Math.PI) + 25 * Math.sin(hours * 7));
  }

  const routes = [
    ['POST', /^\/session$/, async (req) => {
      const body = await readJson(req, JSON_LIMIT);
      if (typeof body.username !== 'string' || typeof body.password !== 'string' || !body.username || !body.password) {
        throw new Refusal(400, 'bad_request');
      }
      const r = accounts.login(body.username, body.password, body.remember === true, req.socket.remoteAddress);
      if (r.error) throw new Refusal(r.status, r.error, r.retryAfter ? { 'Retry-After': String(r.retryAfter) } : {});
      return [200, { token: r.token, account: r.entry.account }];
    }],
    ['DELETE', /^\/session$/, async (req) => {
      accounts.logout(req.headers.authorization);
      return [204];
    }],
    ['GET', /^\/me$/, async (req, q) => [200, world.account(signedIn(req), pickLocale(q.get('locale')))]],
    ['GET', /^\/realm$/, async () => {
      const online = realmOnline();
      return [200, { name: REALM_NAME, online, ...(online ? { players: playersOnline() } : {}) }];
    }],
    ['GET', /^\/home$/, async (req, q) => {
      const lang = pickLocale(q.get('locale'));
      const m = maintenance(lang);
      return [200, { season: world.season(), ...(m ? { maintenance: m } : {}), news: world.news(lang) }];
    }],
    ['GET', /^\/manifest$/, async () => {
      if (state['no-client']) throw new Refusal(404, 'no_client');
      return [200, manifests[version()]];
    }],
    ['POST', /^\/ticket$/, async (req) => {
      const entry = signedIn(req);
      const body = await readJson(req, JSON_LIMIT);
      if (state['no-client']) throw new Refusal(404, 'no_client');
      if (typeof body.version !== 'string') throw new Refusal(400, 'bad_request');
      if (body.version !== version()) throw new Refusal(409, 'outdated_client');
      if (!realmOnline()) throw new Refusal(503, 'realm_offline');
      const now = Date.now();
      for (const [t, v] of tickets) if (v.expires <= now) tickets.delete(t);
      const ticket = newTicket();
      tickets.set(ticket, { account: entry.account, expires: now + TICKET_MS });
      return [200, { ticket, account: entry.account }];
    }],
    ['GET', /^\/player\/(.+)$/, async (req, q, name) => {
      const p = world.player(name, pickLocale(q.get('locale')));
      if (!p) throw new Refusal(404, 'not_found');
      return [200, p];
    }],
    ['GET', /^\/leaderboard$/, async (req, q) => {
      const name = q.get('board') ?? '';
      const board = world.leaderboard(name, pickLocale(q.get('locale')));
      if (!board) throw new Refusal(404, 'not_found');
      if (state['empty-board'] === name) return [200, { season: board.season, [board.runs ? 'runs' : 'standings']: [] }];
      return [200, board];
    }],
    ['GET', /^\/news\/(.+)$/, async (req, q, slug) => {
      const a = world.article(slug, pickLocale(q.get('locale')));
      if (!a) throw new Refusal(404, 'not_found');
      return [200, a];
    }],
    ['POST', /^\/support$/, async (req) => {
      const entry = accounts.fromHeader(req.headers.authorization);
      // Counted before the body is read, per client and per session: one sender cannot use
      // up everyone's reports, nor make the service read megabytes it then refuses.
      const now = Date.now();
      takeSupportSlot([`address ${req.socket.remoteAddress}`, ...(entry ? [`token ${req.headers.authorization}`] : [])], now);
      const body = await readJson(req, SUPPORT_LIMIT);
      if (typeof body.info !== 'string' || (body.log !== undefined && typeof body.log !== 'string')) {
        throw new Refusal(400, 'bad_request');
      }
      const id = `${new Date(now).toISOString().replace(/[:.]/g, '-')}-${randomBytes(4).toString('hex')}`;
      const folder = path.join(dataDir, 'support');
      await fs.mkdir(folder, { recursive: true });
      const report = {
        id,
        receivedAt: new Date(now).toISOString(),
        account: entry?.account ?? null,
        userAgent: req.headers['user-agent'] ?? null,
        info: body.info,
        log: body.log ?? '',
      };
      await fs.writeFile(path.join(folder, `${id}.json`), JSON.stringify(report, null, 2) + '\n');
      return [200, { id }];
    }],
  ];

  async function api(req, res, rest, query) {
    let allowed = [];
    for (const [method, pattern, handler] of routes) {
      const m = pattern.exec(rest);
      if (!m) continue;
      if (method !== req.method) {
        allowed.push(method);
        continue;
      }
      let params;
      try {
        params = m.slice(1).map(decodeURIComponent);
      } catch {
        throw new Refusal(400, 'bad_request');
      }
      const [status, body, headers] = await handler(req, query, ...params);
      return send(res, status, body, headers);
    }
    if (allowed.length) throw new Refusal(405, 'method_not_allowed', { Allow: allowed.join(', ') });
    throw new Refusal(404, 'not_found');
  }

  async function files(req, res, rest) {
    if (req.method !== 'GET' && req.method !== 'HEAD') throw new Refusal(405, 'method_not_allowed', { Allow: 'GET, HEAD' });
    const slash = rest.indexOf('/');
    let wanted;
    try {
      wanted = rest.slice(slash + 1).split('/').map(decodeURIComponent).join('/');
    } catch {
      throw new Refusal(400, 'bad_request');
    }
    // Only the files a manifest names, and their chunk lists, are served: no path ever
    // reaches the disk unchecked.
    const index = slash > 0 ? fileIndex.get(rest.slice(0, slash)) : undefined;
    const entry = index?.get(wanted);
    if (entry) return serveFile(req, res, entry.file, entry.size, effects);
    const listed = wanted.endsWith(CHUNKS) ? index?.get(wanted.slice(0, -CHUNKS.length)) : undefined;
    const list = listed && (await fs.stat(listed.file + CHUNKS).catch(() => null));
    if (!list?.isFile()) throw new Refusal(404, 'not_found');
    return serveFile(req, res, listed.file + CHUNKS, list.size, plainEffects);
  }

  function admin(req, res, query) {
    // Switches come from a tool on this machine: a browser always names the page's origin, so
    // no page (not even one on another loopback port) can flip them, and a request without a
    // loopback Host may have come through a rebinding name.
    const local = LOOPBACK.has(req.socket.remoteAddress) && req.headers.origin === undefined &&
      req.headers.host !== undefined && LOOPBACK_HOST.test(req.headers.host);
    if (!local) throw new Refusal(403, 'forbidden');
    if (req.method === 'POST') {
      const changes = [];
      for (const [name, value] of query) {
        try {
          changes.push([name, parseSwitch(name, value === '' ? undefined : value)]);
        } catch (e) {
          return send(res, 400, { error: 'bad_switch', detail: e.message });
        }
      }
      for (const [name, value] of changes) {
        setSwitch(name, value);
        log(`switch ${name}=${value}`);
      }
    } else if (req.method !== 'GET') {
      throw new Refusal(405, 'method_not_allowed', { Allow: 'GET, POST' });
    }
    return send(res, 200, { switches: { ...state }, version: version() });
  }

  // Stand-ins for the site's pages, so links opened from the launcher land somewhere.
  function site(res, pathname) {
    const parts = pathname.split('/').filter(Boolean);
    const lang = pickLocale(parts[0]);
    let title = 'Duskhollow';
    let body = `<p>Demo realm ${escapeHtml(REALM_NAME)}. This page stands in for the site page <code>${escapeHtml(pathname)}</code>.</p>`;
    if (parts[1] === 'news' && parts[2]) {
      let slug = '';
      try {
        slug = decodeURIComponent(parts[2]);
      } catch {
        // unreadable slug: the generic page
      }
      const a = world.article(slug, lang);
      if (a) {
        title = a.title;
        body = `<p><em>${escapeHtml(a.summary)}</em></p>${a.html}`;
      }
    }
    const html = `<!doctype html><html lang="${lang}"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<style>body{font:16px/1.5 Georgia,serif;max-width:760px;margin:40px auto;padding:0 16px;background:#15110d;color:#efe4cf}a{color:#e3b55b}img{max-width:100%;border-radius:8px}</style>
</head><body><h1>${escapeHtml(title)}</h1>${body}</body></html>\n`;
    sendText(res, 200, 'text/html; charset=utf-8', html);
  }

  function cors(req, res) {
    res.setHeader('Vary', 'Origin');
    const o = req.headers.origin;
    if (!o || !ALLOWED_ORIGIN.test(o)) return false;
    res.setHeader('Access-Control-Allow-Origin', o);
    res.setHeader('Access-Control-Expose-Headers', 'Retry-After, Content-Range');
    return true;
  }

  function preflight(req, res, allowed) {
    if (!req.headers['access-control-request-method']) return send(res, 204, undefined, { Allow: 'GET, POST, DELETE, OPTIONS' });
    if (!allowed) return send(res, 403, { error: 'origin_not_allowed' });
    const headers = {
      'Access-Control-Allow-Methods': 'GET, POST, DELETE, OPTIONS',
      'Access-Control-Allow-Headers': 'Authorization, Content-Type',
      'Access-Control-Max-Age': '600',
    };
    // Chromium asks before a page reaches loopback from elsewhere.
    if (req.headers['access-control-request-private-network'] === 'true') headers['Access-Control-Allow-Private-Network'] = 'true';
    return send(res, 204, undefined, headers);
  }

  async function handle(req, res) {
    const [pathname, search = ''] = req.url.split(/\?(.*)/s);
    const query = new URLSearchParams(search);
    // A loopback service answers only to loopback names: no DNS rebinding.
    if (req.headers.host !== undefined && !LOOPBACK_HOST.test(req.headers.host)) throw new Refusal(403, 'forbidden');
    const allowed = cors(req, res);
    if (req.method === 'OPTIONS') return preflight(req, res, allowed);
    if (pathname.startsWith(`${API}/`)) return api(req, res, pathname.slice(API.length), query);
    if (pathname.startsWith('/files/')) return files(req, res, pathname.slice('/files/'.length));
    if (pathname === '/downloads/latest.json') {
      if (state['launcher-update'] === 'off' || !launcherUpdate) return send(res, 204);
      return send(res, 200, launcherUpdate.feed(origin));
    }
    if (launcherUpdate && pathname === `/downloads/${launcherUpdate.name}` && state['launcher-update'] !== 'off') {
      return sendUpdateFile(res, launcherUpdate.fileFor(state['launcher-update'] === 'tampered'), {
        slow: state['launcher-update'] === 'slow',
      });
    }
    if (pathname === '/__demo/switch') return admin(req, res, query);
    if (req.method !== 'GET' && req.method !== 'HEAD') throw new Refusal(405, 'method_not_allowed', { Allow: 'GET, HEAD' });
    const media = /^\/media\/([a-z0-9-]+)\.svg$/.exec(pathname);
    if (media) return sendText(res, 200, 'image/svg+xml', coverSvg(media[1]));
    if (pathname === '/' || /^\/(fr|en|ru)(\/|$)/.test(pathname)) return site(res, pathname);
    throw new Refusal(404, 'not_found');
  }

  let markReady;
  const ready = new Promise((resolve) => (markReady = resolve));

  const server = http.createServer(async (req, res) => {
    const started = Date.now();
    const pathname = req.url.split('?')[0];
    // One line per request; headers and bodies never reach the log.
    res.on('close', () => {
      const cut = res.writableFinished ? '' : ' cut';
      log(`${new Date().toISOString()} ${req.method} ${pathname} ${res.statusCode}${cut} ${Date.now() - started}ms`);
    });
    try {
      await ready;
      await handle(req, res);
    } catch (e) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (e instanceof Refusal) return send(res, e.status, { error: e.message }, e.headers);
      console.error(e);
      send(res, 500, { error: 'internal' });
    }
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve();
    });
  });
  origin = `http://127.0.0.1:${server.address().port}`;
  try {
    manifests = await buildManifests(dirs, origin, tool, clientExecutable(windowsClient));
  } catch (e) {
    server.close();
    throw e;
  }
  for (const [v, m] of Object.entries(manifests)) {
    fileIndex.set(v, new Map(m.files.map((f) => [f.path, { file: path.join(dirs[v], ...f.path.split('/')), size: f.size }])));
  }
  world = new World({ origin });
  if (launcher?.program && launcher?.keyFile && launcher?.version) {
    try {
      launcherUpdate = await prepareLauncherUpdate({ dataDir, ...launcher });
    } catch (e) {
      server.close();
      throw e;
    }
  } else if (state['launcher-update'] !== 'off') {
    log('demo realm: launcher-update is on, but no --launcher, --launcher-version and --update-key were given: the feed stays empty');
  }
  markReady();

  return {
    server,
    origin,
    manifests,
    switches: state,
    launcherUpdate,
    setSwitch,
    close: () => new Promise((resolve) => {
      server.close(() => resolve());
      server.closeAllConnections();
    }),
  };
}

