#!/usr/bin/env node
// Demo realm: a stand-in for Duskhollow's web service on loopback.
//   node demo/realm/server.mjs [--port N] [--data DIR] [switches…]
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEMO_ACCOUNTS } from './lib/accounts.mjs';
import { startRealm } from './lib/app.mjs';
import { parseSwitch, SWITCHES, takesValue } from './lib/switches.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function usage() {
  const lines = [
    'usage: node demo/realm/server.mjs [--port N] [--data DIR] [switches…]',
    '  --port N     port on 127.0.0.1 (default 47800, 0 picks a free one)',
    '  --data DIR   data folder: generated client, support reports (default demo/realm/.data)',
    '  --launcher PATH            the launcher program, or Windows setup program, to publish as an update (also DUSKHOLLOW_LAUNCHER)',
    '  --launcher-version V       the version it is published as (also DUSKHOLLOW_LAUNCHER_VERSION)',
    '  --update-key FILE          minisign secret key without a password (also DUSKHOLLOW_UPDATE_KEY)',
    '  --windows-client EXE       publish this Windows program as the client\'s Duskhollow.exe (also DUSKHOLLOW_WINDOWS_CLIENT)',
    '  --tls-cert FILE --tls-key FILE   serve the client files over TLS, HTTP/2 offered, on a port of their own',
    '  --tls-port N               that port (default 0: a free one)',
    'switches (also POST /__demo/switch?name=value while running):',
  ];
  for (const [name, s] of Object.entries(SWITCHES)) lines.push(`  --${name}${s.bare === null ? ' VALUE' : '[=VALUE]'}`.padEnd(24) + s.help);
  return lines.join('\n');
}

function parseArgs(argv) {
  const opts = {
    port: 47800,
    dataDir: path.join(here, '.data'),
    switches: {},
    tls: null,
    windowsClient: process.env.DUSKHOLLOW_WINDOWS_CLIENT ? path.resolve(process.env.DUSKHOLLOW_WINDOWS_CLIENT) : null,
    launcher: {
      program: process.env.DUSKHOLLOW_LAUNCHER,
      version: process.env.DUSKHOLLOW_LAUNCHER_VERSION,
      keyFile: process.env.DUSKHOLLOW_UPDATE_KEY,
    },
  };
  const launcherOptions = { launcher: 'program', 'launcher-version': 'version', 'update-key': 'keyFile' };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--help' || arg === '-h') {
      console.log(usage());
      process.exit(0);
    }
    const m = /^--([a-z-]+)(?:=(.*))?$/s.exec(arg);
    if (!m) throw new Error(`unexpected argument "${arg}"`);
    let [, name, value] = m;
    const needsValue = name === 'port' || name === 'data' || name === 'windows-client' || name.startsWith('tls-') ||
      name in launcherOptions || takesValue(name);
    if (value === undefined && needsValue) {
      if (i + 1 >= argv.length) throw new Error(`--${name} needs a value`);
      value = argv[++i];
    } else if (value === undefined && name in SWITCHES && argv[i + 1] !== undefined && !argv[i + 1].startsWith('--')) {
      value = argv[++i]; // --maintenance now, --corrupt always
    }
    if (name === 'port') {
      if (!/^\d+$/.test(value) || Number(value) > 65535) throw new Error(`--port: "${value}" is not a port number`);
      opts.port = Number(value);
    } else if (name === 'data') {
      opts.dataDir = path.resolve(value);
    } else if (name === 'tls-cert' || name === 'tls-key') {
      opts.tls = { ...opts.tls, [name.slice(4)]: path.resolve(value) };
    } else if (name === 'tls-port') {
      if (!/^\d+$/.test(value) || Number(value) > 65535) throw new Error(`--tls-port: "${value}" is not a port number`);
      opts.tls = { ...opts.tls, port: Number(value) };
    } else if (name === 'windows-client') {
      opts.windowsClient = path.resolve(value);
    } else if (name in launcherOptions) {
      opts.launcher[launcherOptions[name]] = name === 'launcher-version' ? value : path.resolve(value);
    } else {
      opts.switches[name] = parseSwitch(name, value);
    }
  }
  if (opts.tls && (!opts.tls.cert || !opts.tls.key)) throw new Error('--tls-cert and --tls-key go together');
  return opts;
}

let opts;
try {
  opts = parseArgs(process.argv.slice(2));
} catch (e) {
  console.error(`demo realm: ${e.message}\n\n${usage()}`);
  process.exit(2);
}

let realm;
try {
  realm = await startRealm(opts);
} catch (e) {
  console.error(`demo realm: cannot start: ${e.message}`);
  process.exit(1);
}

const manifest = realm.manifests[Object.keys(realm.manifests)[0]];
console.log(`demo realm: data folder ${opts.dataDir}`);
console.log(`demo realm: client ${Object.keys(realm.manifests).join(' and ')}, ${manifest.files.length} files, executable ${manifest.executable}${process.env.DUSKHOLLOWCTL ? ' (manifests by DUSKHOLLOWCTL)' : ''}`);
console.log('demo realm: accounts (username / password):');
for (const a of DEMO_ACCOUNTS) console.log(`  ${a.username.padEnd(10)} / ${a.password.padEnd(15)} ${a.kind}`);
if (realm.launcherUpdate) console.log(`demo realm: launcher update ${realm.launcherUpdate.version} ready (switch launcher-update=on publishes it)`);
console.log(`demo realm: switches ${Object.entries(realm.switches).map(([k, v]) => `${k}=${v}`).join(' ')}`);
if (realm.filesOrigin !== realm.origin) console.log(`demo realm: client files over TLS (HTTP/2) at ${realm.filesOrigin}`);
console.log(`demo realm: listening on ${realm.origin}`);

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, async () => {
    await realm.close();
    process.exit(0);
  });
}
