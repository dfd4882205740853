// The switches, read and flipped by the demo tool on this machine at /__demo/switch.
import { LOOPBACK_HOST, Refusal, send } from '../http.mjs';
import { parseSwitch } from '../switches.mjs';

const LOOPBACK = new Set(['127.0.0.1', '::1', '::ffff:127.0.0.1']);

export function admin(realm, req, res, query) {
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
      realm.setSwitch(name, value);
      realm.log(`switch ${name}=${value}`);
    }
  } else if (req.method !== 'GET') {
    throw new Refusal(405, 'method_not_allowed', { Allow: 'GET, POST' });
  }
  return send(res, 200, { switches: { ...realm.switches }, version: realm.version() });
}
