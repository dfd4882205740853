// Starts the demo realm as a child process on a free port with a fresh data
// folder: the fixture of the realm's own tests and of end-to-end tests.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));

export async function spawnRealm(args = [], { env = process.env } = {}) {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'demo-realm-'));
  const child = spawn(process.execPath, [SERVER, '--port', '0', '--data', dataDir, ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env,
  });
  let output = '';
  child.stdout.setEncoding('utf8').on('data', (t) => (output += t));
  child.stderr.setEncoding('utf8').on('data', (t) => (output += t));
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`realm did not start:\n${output}`)), 30_000);
    child.stdout.on('data', () => {
      const m = /listening on (http:\/\/\S+)/.exec(output);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`realm exited with ${code}:\n${output}`));
    });
  });

  return {
    origin,
    dataDir,
    output: () => output,
    // JSON API call; answers { status, body, headers }.
    async api(method, apiPath, { body, token, headers = {} } = {}) {
      const res = await fetch(`${origin}/api/launcher${apiPath}`, {
        method,
        headers: {
          ...(token ? { Authorization: `Bearer ${token}` } : {}),
          ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
          ...headers,
        },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await res.text();
      return { status: res.status, body: text ? JSON.parse(text) : undefined, headers: res.headers };
    },
    async login(username, password, remember = false) {
      const r = await this.api('POST', '/session', { body: { username, password, remember } });
      if (r.status !== 200) throw new Error(`login ${username}: ${r.status} ${JSON.stringify(r.body)}`);
      return r.body.token;
    },
    async setSwitches(query) {
      const res = await fetch(`${origin}/__demo/switch?${query}`, { method: 'POST' });
      if (res.status !== 200) throw new Error(`switch ${query}: ${res.status} ${await res.text()}`);
      return res.json();
    },
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
