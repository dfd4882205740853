// Every answer carries the fields the launcher's page reads, with their types.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { spawnRealm } from '../spawn.mjs';

const KINDS = {
  string: (v) => typeof v === 'string',
  int: Number.isInteger,
  bool: (v) => typeof v === 'boolean',
  date: (v) => typeof v === 'string' && !Number.isNaN(Date.parse(v)),
  url: (v) => typeof v === 'string' && /^https?:\/\/\S+$/.test(v),
  classId: (v) => Number.isInteger(v) && v >= 1 && v <= 11,
  category: (v) => ['mythic', 'arena', 'blitz', 'realm'].includes(v),
  faction: (v) => ['alliance', 'horde'].includes(v),
  sha256: (v) => /^[0-9a-f]{64}$/.test(v),
  ticket: (v) => /^[2-7][A-Z2-7]{15}$/.test(v),
};
const optional = (shape) => ({ optional: shape });

// Shapes: a kind name ("int", "string?" when optional), an object of shapes,
// or a one-element array [shape] for a list; unique(list, key) marks keys.
function check(value, shape, where) {
  if (shape && typeof shape === 'object' && 'optional' in shape) {
    if (value === undefined || value === null) return;
    return check(value, shape.optional, where);
  }
  if (typeof shape === 'string') {
    const kind = shape.replace(/\?$/, '');
    if (shape.endsWith('?') && (value === undefined || value === null)) return;
    assert.ok(KINDS[kind](value), `${where}: ${JSON.stringify(value)} is not ${kind}`);
    return;
  }
  if (Array.isArray(shape)) {
    assert.ok(Array.isArray(value), `${where}: not a list`);
    value.forEach((item, i) => check(item, shape[0], `${where}[${i}]`));
    return;
  }
  assert.ok(value && typeof value === 'object', `${where}: not an object`);
  for (const [key, sub] of Object.entries(shape)) check(value[key], sub, `${where}.${key}`);
}

function unique(list, key, where) {
  const keys = list.map((x) => x[key]);
  assert.equal(new Set(keys).size, keys.length, `${where}: ${key} repeats`);
}

const elite = { wins: 'int', needed: 'int', rating: 'int', elite: 'bool' };
const ACCOUNT = {
  account: 'string',
  elite: optional(elite),
  ratings: [{ bracket: 'string', label: 'string', character: 'string', rating: 'int', rank: 'string?', rankName: 'string?' }],
  bestKey: optional({ dungeon: 'string', level: 'int' }),
  characters: optional([{ name: 'string', classId: 'classId', level: 'int', bestRating: 'int?' }]),
};
const NEWS = { id: 'string', slug: 'string?', url: 'url?', title: 'string', summary: 'string', category: 'category', coverUrl: 'url?', publishedAt: 'date', pinned: 'bool' };
const PLAYER = {
  name: 'string', classId: 'classId', className: 'string', level: 'int', race: 'string', guild: 'string?',
  faction: 'faction', factionName: 'string', url: 'url', elite,
  brackets: [{ bracket: 'string', label: 'string', played: 'bool', rank: 'string?', rankName: 'string?', wins: 'int?', losses: 'int?', rating: 'int' }],
  season: 'int',
  keys: [{ mapId: 'int', dungeon: 'string', level: 'int?', duration: 'string' }],
  matches: [{ label: 'string', map: 'string', endedAt: 'date', won: 'bool', change: 'int', rating: 'int' }],
};

let realm;
let token;
before(async () => {
  realm = await spawnRealm(['--maintenance', 'soon']);
  token = await realm.login('maelis', 'ember-vault-7');
});
after(() => realm?.stop());

test('answers have the fields and types the page reads', async () => {
  const cases = [
    ['GET', '/me?locale=fr', ACCOUNT, (b) => {
      unique(b.ratings, 'bracket', 'ratings');
      unique(b.characters, 'name', 'characters');
    }],
    ['GET', '/realm', { name: 'string', online: 'bool', players: 'int?' }],
    ['GET', '/home?locale=ru', {
      season: { number: 'int', endsAt: 'date?' },
      maintenance: optional({ startsAt: 'date', endsAt: 'date?', text: 'string?' }),
      news: [NEWS],
    }, (b) => unique(b.news, 'id', 'news')],
    ['GET', '/news/season-3-embers-rise?locale=fr', {
      title: 'string', summary: 'string?', html: 'string', category: 'category', publishedAt: 'date', coverUrl: 'url?', url: 'url',
    }],
    ['GET', '/player/Maelis?locale=en', PLAYER, (b) => {
      unique(b.brackets, 'bracket', 'brackets');
      unique(b.keys, 'mapId', 'keys');
    }],
    ['GET', '/leaderboard?board=mythic&locale=en', {
      season: 'int',
      runs: [{ rank: 'int', level: 'int', dungeon: 'string', inTime: 'bool', members: [{ name: 'string', classId: 'classId' }], duration: 'string' }],
    }, (b) => {
      unique(b.runs, 'rank', 'runs');
      b.runs.forEach((r, i) => unique(r.members, 'name', `runs[${i}].members`));
    }],
    ['GET', '/leaderboard?board=shuffle&locale=fr', {
      season: 'int',
      standings: [{ rank: 'int', name: 'string', classId: 'classId', rankName: 'string?', wins: 'int', losses: 'int', rating: 'int' }],
    }, (b) => unique(b.standings, 'rank', 'standings')],
    ['GET', '/manifest', {
      version: 'string', executable: 'string', files: [{ path: 'string', size: 'int', sha256: 'sha256' }], baseUrl: 'url', realmlist: 'string',
    }, (b) => {
      unique(b.files, 'path', 'files');
      assert.ok(Object.values(b.config ?? {}).every((v) => typeof v === 'string'), 'config values are strings');
    }],
    ['POST', '/ticket', { ticket: 'ticket', account: 'string?' }],
  ];
  const version = (await realm.api('GET', '/manifest')).body.version;
  for (const [method, path, shape, more] of cases) {
    const r = await realm.api(method, path, { token, body: method === 'POST' ? { version } : undefined });
    assert.equal(r.status, 200, path);
    check(r.body, shape, path);
    more?.(r.body);
  }
});
