// Prints the build values that a cross-built duskhollow.exe carries in its version block, one
// NAME=VALUE line each (version, origin, publicKey, testHooks, buildType), for
// scripts/windows-setup-program to copy into the setup program; nothing (exit 0) when the
// program carries none (a stand-in, or a launcher older than them).
//   node launcher-build-info.mjs FILE
import { readFileSync } from 'node:fs';
import { buildValues } from './version-block.mjs';

const values = buildValues(readFileSync(process.argv[2]));
for (const [name, value] of Object.entries(values ?? {})) console.log(`${name}=${value}`);
