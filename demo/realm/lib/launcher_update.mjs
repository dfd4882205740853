// The launcher update the demo realm publishes, signed with the development key by the real
// minisign tool: a Linux launcher program with a marker line appended (an ELF program ignores
// trailing bytes, and the file on disk visibly changes), or a Windows setup program as it was
// built (its own checks must still pass).
import { spawnSync } from 'node:child_process';
import { createReadStream } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';

export const PLATFORM_KEY = 'linux-x86_64';
export const WINDOWS_PLATFORM_KEY = 'windows-x86_64-nsis';

function sign(file, keyFile, comment) {
  const run = spawnSync('minisign', ['-S', '-s', keyFile, '-m', file, '-x', `${file}.minisig`, '-t', comment], {
    input: '', // a key with a password would wait for it: fail instead
    encoding: 'utf8',
  });
  if (run.error) throw new Error(`launcher update: cannot run minisign: ${run.error.message}`);
  if (run.status !== 0) throw new Error(`launcher update: minisign failed: ${run.stderr.trim()}`);
}

// Makes the update file, its signature and a tampered copy in `dataDir`/launcher-update.
export async function prepareLauncherUpdate({ dataDir, program, version, keyFile }) {
  if (!/^\d+\.\d+\.\d+(-[0-9A-Za-z.-]+)?$/.test(version)) throw new Error(`launcher update: "${version}" is not a version`);
  const dir = path.join(dataDir, 'launcher-update');
  await fs.mkdir(dir, { recursive: true });
  const given = await fs.readFile(program);
  const windows = given.subarray(0, 2).toString('latin1') === 'MZ';
  const platform = windows ? WINDOWS_PLATFORM_KEY : PLATFORM_KEY;
  const name = windows ? `duskhollow-${version}-windows-x86_64-setup.exe` : `duskhollow-${version}-${PLATFORM_KEY}`;
  const file = path.join(dir, name);
  const bytes = windows ? given : Buffer.concat([given, Buffer.from(`\n# duskhollow demo update ${version}\n`)]);
  await fs.writeFile(file, bytes, { mode: 0o755 });
  sign(file, keyFile, `duskhollow ${version} ${platform}`);
  const signature = Buffer.from(await fs.readFile(`${file}.minisig`)).toString('base64');
  // The same file with one byte changed after signing.
  const tampered = Buffer.from(bytes);
  tampered[windows ? tampered.length >> 1 : tampered.length - 2] ^= 0x20;
  await fs.writeFile(`${file}.tampered`, tampered);
  const publishedAt = new Date().toISOString().replace(/\.\d+Z$/, 'Z');
  return {
    version,
    name,
    size: bytes.length,
    feed: (origin) => ({
      version,
      notes: `Duskhollow launcher ${version} (demo realm).`,
      pub_date: publishedAt,
      platforms: { [platform]: { url: `${origin}/downloads/${name}`, signature } },
    }),
    fileFor: (tamperedCopy) => (tamperedCopy ? `${file}.tampered` : file),
  };
}

// `slow` sends 16 KiB every quarter second, so a download can be caught halfway.
export async function sendUpdateFile(res, file, { slow = false } = {}) {
  const { size } = await fs.stat(file);
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': size, 'Cache-Control': 'no-store' });
  await new Promise((resolve, reject) => {
    const stream = createReadStream(file, slow ? { highWaterMark: 16 * 1024 } : {});
    stream.on('error', reject);
    res.on('close', () => {
      stream.destroy();
      resolve();
    });
    if (!slow) return stream.pipe(res);
    stream.on('data', (chunk) => {
      stream.pause();
      res.write(chunk);
      setTimeout(() => stream.resume(), 250);
    });
    stream.on('end', () => res.end());
  });
}
