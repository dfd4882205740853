// Prints what a Windows setup program, or the one setup program a ZIP holds, says of itself, as
// one JSON line: {"setupVersion": its own version, "launcher": the build facts of the launcher
// inside it (in the form of `duskhollow --build-info`), or null when it carries none}. Only a
// file the launcher's updater would accept is read: a 64-bit PE that is an NSIS setup program,
// or a ZIP of exactly one such file under a plain name (no folder, no link, stored or deflated).
// Exits 1 with the reason otherwise.
//   node setup-program-facts.mjs FILE
import { readFileSync } from 'node:fs';
import { inflateRawSync, crc32 } from 'node:zlib';
import { buildFacts, buildValues, versionString } from './version-block.mjs';

const refuse = (why) => {
  console.error(why);
  process.exit(1);
};

function unzipOne(zip) {
  let end = -1;
  for (let at = zip.length - 22; at >= Math.max(0, zip.length - 22 - 0xffff); at--) {
    if (zip.readUInt32LE(at) === 0x06054b50 && at + 22 + zip.readUInt16LE(at + 20) === zip.length) {
      end = at;
      break;
    }
  }
  if (end < 0) refuse('the ZIP has no readable end record');
  const entries = zip.readUInt16LE(end + 10);
  if (entries !== 1) refuse(`the ZIP holds ${entries} entries, not one setup program`);
  const dir = zip.readUInt32LE(end + 16);
  if (zip.readUInt32LE(dir) !== 0x02014b50) refuse('the ZIP has a damaged directory');
  const madeBy = zip.readUInt16LE(dir + 4);
  const flags = zip.readUInt16LE(dir + 8);
  const method = zip.readUInt16LE(dir + 10);
  const crc = zip.readUInt32LE(dir + 16);
  const packed = zip.readUInt32LE(dir + 20);
  const size = zip.readUInt32LE(dir + 24);
  const nameSize = zip.readUInt16LE(dir + 28);
  const attributes = zip.readUInt32LE(dir + 38);
  const local = zip.readUInt32LE(dir + 42);
  const name = zip.subarray(dir + 46, dir + 46 + nameSize).toString('utf8');
  if (!/^[^\\/:\x00-\x1f\x7f]+\.exe$/i.test(name) || name === '..') refuse(`the ZIP holds "${name}", not one program without a folder`);
  const unixType = (attributes >>> 16) & 0o170000;
  if (attributes & 0x410 || (madeBy >> 8 === 3 && unixType !== 0 && unixType !== 0o100000)) refuse('the ZIP holds a link or a folder');
  if (flags & 0x41) refuse('the ZIP is encrypted');
  if (zip.readUInt32LE(local) !== 0x04034b50) refuse('the ZIP has a damaged entry');
  const data = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
  const bytes = zip.subarray(data, data + packed);
  let program;
  if (method === 0) program = bytes;
  else if (method === 8) program = inflateRawSync(bytes, { maxOutputLength: size });
  else refuse(`the ZIP uses compression method ${method}`);
  if (program.length !== size || crc32(program) !== crc) refuse('the ZIP does not unpack to the size and checksum it states');
  return program;
}

function setupFacts(file) {
  if (file.length < 64 || file.toString('latin1', 0, 2) !== 'MZ') refuse('not a Windows program');
  const pe = file.readUInt32LE(0x3c);
  if (pe + 26 > file.length || file.readUInt32LE(pe) !== 0x4550) refuse('not a Windows program');
  if (file.readUInt16LE(pe + 4) !== 0x8664 || file.readUInt16LE(pe + 24) !== 0x20b) refuse('not a 64-bit Windows program');
  let nsis = false;
  for (let at = 0; at + 20 <= file.length && !nsis; at += 512) {
    nsis = file.readUInt32LE(at + 4) === 0xdeadbeef && file.toString('latin1', at + 8, at + 20) === 'NullsoftInst';
  }
  if (!nsis) refuse('a 64-bit Windows program, but not an NSIS setup program');
  const setupVersion = versionString(file, 'ProductVersion');
  if (setupVersion === undefined) refuse('the setup program carries no ProductVersion');
  const launcher = buildFacts(buildValues(file, 'Launcher', 'LauncherVersion'));
  return { setupVersion, launcher };
}

const path = process.argv[2];
if (!path) refuse('usage: setup-program-facts.mjs FILE');
let bytes;
try {
  bytes = readFileSync(path);
} catch (error) {
  refuse(`cannot read ${path}: ${error.message}`);
}
if (bytes.length >= 4 && bytes.readUInt32LE(0) === 0x04034b50) bytes = unzipOne(bytes);
console.log(JSON.stringify(setupFacts(bytes)));
