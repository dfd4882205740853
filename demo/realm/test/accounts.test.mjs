// Session lifetimes and the login lock, on a clock the test moves.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Accounts, DEMO_ACCOUNTS, LOCK_MS, MAX_FAILURES, REMEMBER_MS, SESSION_MS } from '../lib/accounts.mjs';

const veteran = DEMO_ACCOUNTS.find((a) => a.kind === 'veteran');

test('a remembered session outlives an ordinary one', () => {
  const cases = [
    [false, SESSION_MS - 1, true],
    [false, SESSION_MS, false],
    [true, SESSION_MS, true],
    [true, REMEMBER_MS, false],
  ];
  for (const [remember, later, alive] of cases) {
    let now = 1_000_000;
    const accounts = new Accounts(() => now);
    const { token } = accounts.login(veteran.username, veteran.password, remember);
    now += later;
    assert.equal(accounts.fromHeader(`Bearer ${token}`)?.account ?? null, alive ? veteran.account : null, `remember ${remember}, after ${later} ms`);
  }
});

test('the login lock lifts after its time', () => {
  let now = 1_000_000;
  const accounts = new Accounts(() => now);
  for (let i = 0; i < MAX_FAILURES; i++) accounts.login(veteran.username, 'wrong', false);
  assert.equal(accounts.login(veteran.username, veteran.password, false).error, 'too_many_attempts');
  now += LOCK_MS;
  assert.ok(accounts.login(veteran.username.toUpperCase(), veteran.password, false).token);
});
