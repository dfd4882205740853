// The client files under /files/<version>/: only what a manifest names, and its chunk lists.
import fs from 'node:fs/promises';
import { serveFile } from '../files.mjs';
import { Refusal } from '../http.mjs';

const CHUNKS = '.chunks';

// Chunk lists come whole and right: the failure switches are for the client files.
const plainEffects = { rate: () => 0, takeDrop: () => false, takeCorrupt: () => false };

export async function clientFiles(realm, req, res, rest) {
  if (req.method !== 'GET' && req.method !== 'HEAD') throw new Refusal(405, 'method_not_allowed', { Allow: 'GET, HEAD' });
  const slash = rest.indexOf('/');
  let wanted;
  try {
    wanted = rest.slice(slash + 1).split('/').map(decodeURIComponent).join('/');
  } catch {
    throw new Refusal(400, 'bad_request');
  }
  // Only the files a manifest names, and their chunk lists, are served: no path ever
  // reaches the disk unchecked.
  const index = slash > 0 ? realm.fileIndex.get(rest.slice(0, slash)) : undefined;
  const entry = index?.get(wanted);
  if (entry) return serveFile(req, res, entry.file, entry.size, realm.effects);
  const listed = wanted.endsWith(CHUNKS) ? index?.get(wanted.slice(0, -CHUNKS.length)) : undefined;
  const list = listed && (await fs.stat(listed.file + CHUNKS).catch(() => null));
  if (!list?.isFile()) throw new Refusal(404, 'not_found');
  return serveFile(req, res, listed.file + CHUNKS, list.size, plainEffects);
}
