// Demo accounts, sessions and login throttling. The passwords below are
// public demo credentials, printed at start-up and listed in the README.
import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';

export const DEMO_ACCOUNTS = [
  { username: 'maelis', password: 'ember-vault-7', account: 'Maelis', kind: 'veteran' },
  { username: 'tamsin', password: 'first-light-2', account: 'Tamsin', kind: 'newcomer' },
  { username: 'grimwald', password: 'exile-road-9', account: 'Grimwald', kind: 'banned' },
];

export const SESSION_MS = 12 * 3600 * 1000;
export const REMEMBER_MS = 30 * 24 * 3600 * 1000;
export const MAX_FAILURES = 5;
export const LOCK_MS = 60 * 1000;
export const FAILURE_WINDOW_MS = 15 * 60 * 1000; // older failures are forgotten

const digest = (text) => createHash('sha256').update(String(text), 'utf8').digest();

// Comparing fixed-length digests keeps the time independent of where the texts differ.
function samePassword(given, expected) {
  return timingSafeEqual(digest(given), digest(expected));
}

const UNKNOWN = digest('no such account');

export class Accounts {
  constructor(now = () => Date.now()) {
    this.now = now;
    this.sessions = new Map(); // sha256(token) hex -> { account, expires }
    // "lower-case username, client address" -> { count, last, lockedUntil }: a stranger's
    // guesses lock the name for the stranger only, not for the player.
    this.failures = new Map();
  }

  find(username) {
    const key = String(username).toLowerCase();
    return DEMO_ACCOUNTS.find((a) => a.username === key) ?? null;
  }

  // Answers { token, entry } or { error, status }.
  login(username, password, remember, client = '') {
    const key = String(username).toLowerCase();
    const failureKey = `${key}\n${client}`;
    const now = this.now();
    this.prune(now);
    const f = this.failures.get(failureKey);
    if (f?.lockedUntil > now) return { status: 429, error: 'too_many_attempts', retryAfter: Math.ceil((f.lockedUntil - now) / 1000) };
    const entry = this.find(key);
    // Unknown names still cost one comparison, so timing does not tell them apart.
    const ok = entry ? samePassword(password, entry.password) : (timingSafeEqual(digest(password), UNKNOWN), false);
    if (!ok) {
      const count = (f?.count ?? 0) + 1;
      this.failures.set(failureKey, { count, last: now, lockedUntil: count >= MAX_FAILURES ? now + LOCK_MS : 0 });
      return { status: 401, error: 'invalid_credentials' };
    }
    this.failures.delete(failureKey);
    if (entry.kind === 'banned') return { status: 403, error: 'banned' };
    const token = randomBytes(32).toString('base64url');
    this.sessions.set(digest(token).toString('hex'), {
      account: entry,
      expires: now + (remember ? REMEMBER_MS : SESSION_MS),
    });
    return { token, entry };
  }

  prune(now) {
    for (const [key, f] of this.failures) {
      if (f.lockedUntil ? f.lockedUntil <= now : f.last <= now - FAILURE_WINDOW_MS) this.failures.delete(key);
    }
    for (const [key, s] of this.sessions) if (s.expires <= now) this.sessions.delete(key);
  }

  // The account behind an "Authorization: Bearer ..." header, or null.
  fromHeader(header) {
    const m = /^Bearer\s+(\S+)\s*$/i.exec(header ?? '');
    if (!m) return null;
    const key = digest(m[1]).toString('hex');
    const s = this.sessions.get(key);
    if (!s) return null;
    if (s.expires <= this.now()) {
      this.sessions.delete(key);
      return null;
    }
    return s.account;
  }

  logout(header) {
    const m = /^Bearer\s+(\S+)\s*$/i.exec(header ?? '');
    if (m) this.sessions.delete(digest(m[1]).toString('hex'));
  }
}
