// The launcher API under /api/launcher: sessions, the account, the realm, the news and
// boards, the manifest, game tickets and support reports.
import { randomBytes } from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { Refusal, readJson, send } from '../http.mjs';
import { playersOnline } from '../state.mjs';
import { pickLocale, REALM_NAME } from '../world.mjs';

export const API = '/api/launcher';
const JSON_LIMIT = 64 * 1024;
const SUPPORT_LIMIT = 4 * 1024 * 1024;

function routes(realm) {
  const { accounts, switches: state } = realm;
  return [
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
    ['GET', /^\/me$/, async (req, q) => [200, realm.world.account(realm.signedIn(req), pickLocale(q.get('locale')))]],
    ['GET', /^\/realm$/, async () => {
      const online = realm.realmOnline();
      return [200, { name: REALM_NAME, online, ...(online ? { players: playersOnline() } : {}) }];
    }],
    ['GET', /^\/home$/, async (req, q) => {
      const lang = pickLocale(q.get('locale'));
      const m = realm.maintenance(lang);
      return [200, { season: realm.world.season(), ...(m ? { maintenance: m } : {}), news: realm.world.news(lang) }];
    }],
    ['GET', /^\/manifest$/, async () => {
      if (state['no-client']) throw new Refusal(404, 'no_client');
      return [200, realm.manifests[realm.version()]];
    }],
    ['POST', /^\/ticket$/, async (req) => {
      const entry = realm.signedIn(req);
      const body = await readJson(req, JSON_LIMIT);
      if (state['no-client']) throw new Refusal(404, 'no_client');
      if (typeof body.version !== 'string') throw new Refusal(400, 'bad_request');
      if (body.version !== realm.version()) throw new Refusal(409, 'outdated_client');
      if (!realm.realmOnline()) throw new Refusal(503, 'realm_offline');
      return [200, { ticket: realm.issueTicket(entry.account), account: entry.account }];
    }],
    ['GET', /^\/player\/(.+)$/, async (req, q, name) => {
      const p = realm.world.player(name, pickLocale(q.get('locale')));
      if (!p) throw new Refusal(404, 'not_found');
      return [200, p];
    }],
    ['GET', /^\/leaderboard$/, async (req, q) => {
      const name = q.get('board') ?? '';
      const board = realm.world.leaderboard(name, pickLocale(q.get('locale')));
      if (!board) throw new Refusal(404, 'not_found');
      if (state['empty-board'] === name) return [200, { season: board.season, [board.runs ? 'runs' : 'standings']: [] }];
      return [200, board];
    }],
    ['GET', /^\/news\/(.+)$/, async (req, q, slug) => {
      const a = realm.world.article(slug, pickLocale(q.get('locale')));
      if (!a) throw new Refusal(404, 'not_found');
      return [200, a];
    }],
    ['POST', /^\/support$/, async (req) => {
      const entry = accounts.fromHeader(req.headers.authorization);
      // Counted before the body is read, per client and per session: one sender cannot use
      // up everyone's reports, nor make the service read megabytes it then refuses.
      const now = Date.now();
      realm.takeSupportSlot([`address ${req.socket.remoteAddress}`, ...(entry ? [`token ${req.headers.authorization}`] : [])], now);
      const body = await readJson(req, SUPPORT_LIMIT);
      if (typeof body.info !== 'string' || (body.log !== undefined && typeof body.log !== 'string')) {
        throw new Refusal(400, 'bad_request');
      }
      const id = `${new Date(now).toISOString().replace(/[:.]/g, '-')}-${randomBytes(4).toString('hex')}`;
      const folder = path.join(realm.dataDir, 'support');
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
}

/** The handler for paths under the API prefix (given without it). */
export function apiHandler(realm) {
  const table = routes(realm);
  return async function api(req, res, rest, query) {
    const allowed = [];
    for (const [method, pattern, handler] of table) {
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
  };
}
