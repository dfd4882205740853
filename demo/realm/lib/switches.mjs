// Failure and state switches of the demo realm. The same names serve the
// command line (--name[=value]) and the admin path (POST /__demo/switch?name=value).

const BOOL_TRUE = new Set(['1', 'true', 'on', 'yes', '']);
const BOOL_FALSE = new Set(['0', 'false', 'off', 'no']);

function parseBool(value) {
  const v = String(value).toLowerCase();
  if (BOOL_TRUE.has(v)) return true;
  if (BOOL_FALSE.has(v)) return false;
  throw new Error('expected on or off');
}

function oneOf(choices, aliases = {}) {
  return (value) => {
    const v = String(value).toLowerCase();
    if (v in aliases) return aliases[v];
    if (choices.includes(v)) return v;
    throw new Error(`expected one of ${choices.join(', ')}`);
  };
}

export const SWITCHES = {
  offline: {
    parse: parseBool, initial: false, bare: 'on',
    help: 'realm offline: /realm answers online false, tickets are refused',
  },
  maintenance: {
    parse: oneOf(['off', 'soon', 'now'], { '0': 'off', false: 'off', none: 'off' }),
    initial: 'off', bare: 'soon',
    help: 'maintenance notice in the home feed: soon (starts 90 min after the switch is set) or now (under way, realm offline)',
  },
  rate: {
    parse: (value) => {
      if (!/^\d+$/.test(String(value))) throw new Error('expected bytes per second (0 = unlimited)');
      return Number(value);
    },
    initial: 0, bare: null,
    help: 'download rate of client files in bytes per second, 0 for unlimited',
  },
  drop: {
    parse: oneOf(['off', 'once'], { '1': 'once', true: 'once', on: 'once', '0': 'off', false: 'off' }),
    initial: 'off', bare: 'once',
    help: 'once: the next client file download is cut off halfway through',
  },
  corrupt: {
    parse: oneOf(['off', 'once', 'always'], { '1': 'once', true: 'once', on: 'once', '0': 'off', false: 'off' }),
    initial: 'off', bare: 'once',
    help: 'client file downloads carry wrong bytes: once (the next one) or always',
  },
  update: {
    parse: parseBool, initial: false, bare: 'on',
    help: 'publish the newer client version (one file differs); tickets for the older one are refused',
  },
  'patch-update': {
    parse: parseBool, initial: false, bare: 'on',
    help: 'publish client 3.5.0: a few changes inside Data/common.MPQ, which a launcher fetches as chunks when the realm publishes chunk lists',
  },
  'empty-board': {
    parse: oneOf(['off', 'mythic', '3v3', '2v2', '1v1', 'shuffle', 'blitz'], { '0': 'off', false: 'off' }),
    initial: 'off', bare: null,
    help: 'this leaderboard answers an empty list (runs or standings), as at the start of a season',
  },
  'launcher-update': {
    parse: oneOf(['off', 'on', 'tampered', 'slow'], { '1': 'on', true: 'on', '0': 'off', false: 'off' }),
    initial: 'off', bare: 'on',
    help: 'publish a launcher update (needs --launcher, --launcher-version, --update-key): on, tampered (the file changed after signing), or slow (sent at 64 KiB/s)',
  },
  'no-client': {
    parse: parseBool, initial: false, bare: 'on',
    help: 'the realm offers no client: /manifest and /ticket answer no_client',
  },
};

export function defaultSwitches() {
  const out = {};
  for (const [name, s] of Object.entries(SWITCHES)) out[name] = s.initial;
  return out;
}

// Returns the parsed value or throws an Error whose message explains the problem.
export function parseSwitch(name, value) {
  const s = SWITCHES[name];
  if (!s) throw new Error(`unknown switch "${name}"`);
  if (value === undefined || value === null) {
    if (s.bare === null) throw new Error(`switch "${name}" needs a value`);
    value = s.bare;
  }
  try {
    return s.parse(value);
  } catch (e) {
    throw new Error(`switch "${name}": ${e.message}`);
  }
}

export function takesValue(name) {
  return SWITCHES[name]?.bare === null;
}
