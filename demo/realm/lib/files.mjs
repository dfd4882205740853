// Client file downloads: whole files, open or closed byte ranges, and the
// failure switches (slow rate, a cut connection, wrong bytes).
import { createReadStream } from 'node:fs';
import http2 from 'node:http2';
import { setTimeout as sleep } from 'node:timers/promises';

const CHUNK = 64 * 1024;

// null: serve the whole file (no header, a malformed one, or several ranges,
// which a server may ignore); 'unsatisfiable'; or { start, end } inclusive.
export function parseRange(header, size) {
  if (header === undefined) return null;
  const m = /^\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*$/i.exec(header);
  if (!m || (m[1] === '' && m[2] === '')) return null;
  if (m[1] === '') {
    const suffix = Number(m[2]);
    if (suffix === 0 || size === 0) return 'unsatisfiable';
    return { start: Math.max(0, size - suffix), end: size - 1 };
  }
  const start = Number(m[1]);
  if (m[2] !== '' && Number(m[2]) < start) return null;
  if (start >= size) return 'unsatisfiable';
  const end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  return { start, end };
}

function write(res, buf) {
  return new Promise((resolve) => {
    if (res.destroyed) return resolve(false);
    const onClose = () => resolve(false);
    res.once('close', onClose);
    res.write(buf, (err) => {
      res.off('close', onClose);
      resolve(!err);
    });
  });
}

function garble(buf) {
  const out = Buffer.allocUnsafe(buf.length);
  for (let i = 0; i < buf.length; i++) out[i] = buf[i] ^ 0x5a;
  return out;
}

// effects: { rate(): bytes/s or 0, takeDrop(): bool, takeCorrupt(): bool },
// read per request (drop and corrupt "once" are used up by the request that
// takes them) and, for the rate, per chunk, so a change applies at once.
export async function serveFile(req, res, file, size, effects) {
  const range = parseRange(req.headers.range, size);
  const headers = { 'Content-Type': 'application/octet-stream', 'Accept-Ranges': 'bytes', 'Cache-Control': 'no-cache' };
  if (range === 'unsatisfiable') {
    res.writeHead(416, { ...headers, 'Content-Range': `bytes */${size}`, 'Content-Length': 0 });
    return res.end();
  }
  const start = range ? range.start : 0;
  const end = range ? range.end : size - 1;
  const total = end - start + 1;
  headers['Content-Length'] = total;
  if (range) headers['Content-Range'] = `bytes ${start}-${end}/${size}`;
  res.writeHead(range ? 206 : 200, headers);
  if (req.method === 'HEAD' || total === 0) return res.end();

  // A cut download does not also use up a pending "corrupt once".
  const dropAt = effects.takeDrop() ? Math.floor(total / 2) : -1;
  const corrupt = dropAt < 0 && effects.takeCorrupt();
  const stream = createReadStream(file, { start, end, highWaterMark: CHUNK });
  let sent = 0;
  let rate = effects.rate();
  let since = Date.now();
  let sentSince = 0;
  try {
    for await (const chunk of stream) {
      const now = effects.rate();
      if (now !== rate) {
        rate = now;
        since = Date.now();
        sentSince = sent;
      }
      // Under a rate cap, small pieces keep each pause short and the flow even.
      const step = rate ? Math.max(1024, Math.min(CHUNK, Math.floor(rate / 10))) : CHUNK;
      for (let off = 0; off < chunk.length; off += step) {
        let piece = chunk.subarray(off, off + step);
        if (corrupt) piece = garble(piece);
        if (dropAt >= 0 && sent + piece.length >= dropAt) {
          if (dropAt > sent) await write(res, piece.subarray(0, dropAt - sent));
          // Over HTTP/2 only this file's stream is cut: the connection carries others.
          if (res.stream) res.stream.close(http2.constants.NGHTTP2_INTERNAL_ERROR);
          else req.socket.destroy();
          return;
        }
        if (!(await write(res, piece))) return;
        sent += piece.length;
        if (rate && sent < total) {
          const wait = ((sent - sentSince) / rate) * 1000 - (Date.now() - since);
          if (wait > 0) await sleep(wait);
        }
      }
    }
    res.end();
  } finally {
    stream.destroy();
  }
}
