// The demo realm's HTTP service: the launcher API, the client files, the
// update feed, a few site pages and the admin path for the switches. Each group of routes
// has its file under routes/; the state they share is a RealmState.
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import http2 from 'node:http2';
import { buildManifests, clientExecutable, prepareClient } from './client.mjs';
import { LOOPBACK_HOST, Refusal, send } from './http.mjs';
import { prepareLauncherUpdate } from './launcher_update.mjs';
import { admin } from './routes/admin.mjs';
import { API, apiHandler } from './routes/api.mjs';
import { downloads } from './routes/downloads.mjs';
import { clientFiles } from './routes/files.mjs';
import { cover, sitePage } from './routes/site.mjs';
import { RealmState } from './state.mjs';
import { World } from './world.mjs';

// The launcher's page runs at duskhollow://app; development servers and
// browser tests run on loopback at any port.
const ALLOWED_ORIGIN = /^(duskhollow:\/\/app|http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?)$/;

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

export async function startRealm({
  port = 47800,
  dataDir,
  switches = {},
  log = console.log,
  tool = process.env.DUSKHOLLOWCTL,
  launcher,
  windowsClient = null,
  tls = null,
} = {}) {
  const dirs = await prepareClient(dataDir, windowsClient);
  const realm = new RealmState({ dataDir, switches, log });
  const api = apiHandler(realm);

  async function handle(req, res) {
    const [pathname, search = ''] = req.url.split(/\?(.*)/s);
    const query = new URLSearchParams(search);
    // A loopback service answers only to loopback names: no DNS rebinding.
    if (req.headers.host !== undefined && !LOOPBACK_HOST.test(req.headers.host)) throw new Refusal(403, 'forbidden');
    const allowed = cors(req, res);
    if (req.method === 'OPTIONS') return preflight(req, res, allowed);
    if (pathname.startsWith(`${API}/`)) return api(req, res, pathname.slice(API.length), query);
    if (pathname.startsWith('/files/')) return clientFiles(realm, req, res, pathname.slice('/files/'.length));
    if (pathname.startsWith('/downloads/') && (await downloads(realm, res, pathname))) return;
    if (pathname === '/__demo/switch') return admin(realm, req, res, query);
    if (req.method !== 'GET' && req.method !== 'HEAD') throw new Refusal(405, 'method_not_allowed', { Allow: 'GET, HEAD' });
    const media = /^\/media\/([a-z0-9-]+)\.svg$/.exec(pathname);
    if (media) return cover(res, media[1]);
    if (pathname === '/' || /^\/(fr|en|ru)(\/|$)/.test(pathname)) return sitePage(realm, res, pathname);
    throw new Refusal(404, 'not_found');
  }

  let markReady;
  const ready = new Promise((resolve) => (markReady = resolve));

  // The client files over TLS, HTTP/2 offered (HTTP/1.1 too): a download of many files then
  // asks for them on one connection, as it would from a real realm. The rest stays on `origin`.
  async function handleFiles(req, res) {
    const [pathname] = req.url.split('?');
    const host = req.headers[':authority'] ?? req.headers.host;
    if (host !== undefined && !LOOPBACK_HOST.test(host)) throw new Refusal(403, 'forbidden');
    if (pathname.startsWith('/files/')) return clientFiles(realm, req, res, pathname.slice('/files/'.length));
    throw new Refusal(404, 'not_found');
  }

  const answer = (handler) => async (req, res) => {
    const started = Date.now();
    const pathname = req.url.split('?')[0];
    // One line per request; headers and bodies never reach the log.
    res.on('close', () => {
      const cut = res.writableFinished ? '' : ' cut';
      log(`${new Date().toISOString()} ${req.method} ${pathname} ${res.statusCode}${cut} ${Date.now() - started}ms`);
    });
    try {
      await ready;
      await handler(req, res);
    } catch (e) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (e instanceof Refusal) return send(res, e.status, { error: e.message }, e.headers);
      console.error(e);
      send(res, 500, { error: 'internal' });
    }
  };
  const server = http.createServer(answer(handle));
  const listen = (listener, at) => new Promise((resolve, reject) => {
    listener.once('error', reject);
    listener.listen(at, '127.0.0.1', () => {
      listener.off('error', reject);
      resolve();
    });
  });

  await listen(server, port);
  const origin = `http://127.0.0.1:${server.address().port}`;
  realm.origin = origin;
  let secure = null;
  const sessions = new Set();
  const closeAll = () => {
    server.close();
    secure?.close();
    for (const session of sessions) session.destroy();
  };
  try {
    if (tls) {
      secure = http2.createSecureServer(
        { cert: await readFile(tls.cert), key: await readFile(tls.key), allowHTTP1: true },
        answer(handleFiles),
      );
      secure.on('session', (session) => {
        sessions.add(session);
        session.once('close', () => sessions.delete(session));
      });
      await listen(secure, tls.port ?? 0);
    }
  } catch (e) {
    closeAll();
    throw e;
  }
  const filesOrigin = secure ? `https://127.0.0.1:${secure.address().port}` : origin;
  try {
    realm.publish(await buildManifests(dirs, filesOrigin, tool, clientExecutable(windowsClient)), dirs);
  } catch (e) {
    closeAll();
    throw e;
  }
  realm.world = new World({ origin });
  if (launcher?.program && launcher?.keyFile && launcher?.version) {
    try {
      realm.launcherUpdate = await prepareLauncherUpdate({ dataDir, ...launcher });
    } catch (e) {
      closeAll();
      throw e;
    }
  } else if (realm.switches['launcher-update'] !== 'off') {
    log('demo realm: launcher-update is on, but no --launcher, --launcher-version and --update-key were given: the feed stays empty');
  }
  markReady();

  return {
    server,
    origin,
    filesOrigin,
    manifests: realm.manifests,
    switches: realm.switches,
    launcherUpdate: realm.launcherUpdate,
    setSwitch: (name, value) => realm.setSwitch(name, value),
    close: () => Promise.all([
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
      secure && new Promise((resolve) => {
        secure.close(() => resolve());
        for (const session of sessions) session.destroy();
      }),
    ]),
  };
}

