// What the demo realm holds while it runs: the switches, the sessions, the tickets and
// support reports, and the client files it publishes. The routes read and change it here.
import { randomInt } from 'node:crypto';
import path from 'node:path';
import { Accounts } from './accounts.mjs';
import { CLIENT_VERSION, NEWER_VERSION, PATCHED_VERSION } from './client.mjs';
import { Refusal } from './http.mjs';
import { defaultSwitches } from './switches.mjs';
import { MAINTENANCE_TEXT } from './world.mjs';

const SUPPORT_PER_MINUTE = 10;
const TICKET_MS = 5 * 60 * 1000;
const TICKET_FIRST = '234567';
const TICKET_REST = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

function newTicket() {
  let t = TICKET_FIRST[randomInt(TICKET_FIRST.length)];
  for (let i = 0; i < 15; i++) t += TICKET_REST[randomInt(TICKET_REST.length)];
  return t;
}

export class RealmState {
  constructor({ dataDir, switches = {}, log = console.log }) {
    this.dataDir = dataDir;
    this.log = log;
    this.switches = { ...defaultSwitches(), ...switches };
    this.maintenanceSetAt = Date.now();
    this.accounts = new Accounts();
    this.tickets = new Map();
    this.supportTimes = new Map(); // client address or token -> times of its reports in the last minute
    this.origin = undefined;
    this.world = undefined;
    this.manifests = undefined;
    this.fileIndex = new Map(); // version -> Map(path -> { file, size })
    this.launcherUpdate = undefined; // the published launcher, when a program and a key were given

    const state = this.switches;
    // What the failure switches do to the client files as they are served.
    this.effects = {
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
  }

  version() {
    const state = this.switches;
    return state['patch-update'] ? PATCHED_VERSION : state.update ? NEWER_VERSION : CLIENT_VERSION;
  }

  realmOnline() {
    return !this.switches.offline && this.switches.maintenance !== 'now';
  }

  setSwitch(name, value) {
    this.switches[name] = value;
    if (name === 'maintenance') this.maintenanceSetAt = Date.now();
  }

  /** The client files the manifests name, by version, each with its place on disk. */
  publish(manifests, dirs) {
    this.manifests = manifests;
    for (const [v, m] of Object.entries(manifests)) {
      this.fileIndex.set(v, new Map(m.files.map((f) => [f.path, { file: path.join(dirs[v], ...f.path.split('/')), size: f.size }])));
    }
  }

  maintenance(lang) {
    const setting = this.switches.maintenance;
    if (setting === 'off') return undefined;
    const start = setting === 'soon' ? this.maintenanceSetAt + 90 * 60_000 : this.maintenanceSetAt - 30 * 60_000;
    return {
      startsAt: new Date(start).toISOString(),
      endsAt: new Date(start + 120 * 60_000).toISOString(),
      text: MAINTENANCE_TEXT[lang],
    };
  }

  takeSupportSlot(keys, now) {
    for (const [key, times] of this.supportTimes) {
      while (times.length && times[0] <= now - 60_000) times.shift();
      if (!times.length) this.supportTimes.delete(key);
    }
    if (keys.some((key) => (this.supportTimes.get(key)?.length ?? 0) >= SUPPORT_PER_MINUTE)) {
      throw new Refusal(429, 'too_many_attempts', { 'Retry-After': '60', Connection: 'close' });
    }
    for (const key of keys) this.supportTimes.set(key, [...(this.supportTimes.get(key) ?? []), now]);
  }

  signedIn(req) {
    const entry = this.accounts.fromHeader(req.headers.authorization);
    if (!entry) throw new Refusal(401, 'not_logged_in');
    return entry;
  }

  /** A new game ticket for the account; expired ones are forgotten first. */
  issueTicket(account) {
    const now = Date.now();
    for (const [t, v] of this.tickets) if (v.expires <= now) this.tickets.delete(t);
    const ticket = newTicket();
    this.tickets.set(ticket, { account, expires: now + TICKET_MS });
    return ticket;
  }
}

// Players online move slowly with the hour, as on a live realm.
export function playersOnline() {
  const hours = Date.now() / 3_600_000;
  return Math.round(1450 + 380 * Math.sin((hours / 24) * 2 * Math.PI) + 25 * Math.sin(hours * 7));
}
