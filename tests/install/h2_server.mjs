// A download server for the look-ahead tests: HTTP/2 over TLS (HTTP/1.1 only with --http1),
// the files of a folder, "Range: bytes=N-" answered, and the first request of chosen files
// misbehaving.
//   node h2_server.mjs --root DIR --cert FILE --key FILE --log FILE [--http1] [--fault PATH=MODE]...
//   MODE: fail (503), stall (half the body, then nothing), cut (half the body, then the stream
//   is reset). Prints "port N" once listening; ends when its standard input closes.
// The log has a line per request as it starts, "start PATH ACTIVE RANGE", and as it ends, "end PATH".
import fs from 'node:fs';
import http2 from 'node:http2';
import https from 'node:https';
import path from 'node:path';

const options = { faults: new Map() };
for (let i = 2; i < process.argv.length; i += 1) {
  const arg = process.argv[i];
  if (arg === '--http1') options.http1 = true;
  else if (arg === '--fault') {
    const [file, mode] = process.argv[++i].split('=');
    options.faults.set(file, mode);
  } else options[arg.slice(2)] = process.argv[++i];
}

const logFd = fs.openSync(options.log, 'a');
const log = (line) => fs.writeSync(logFd, `${line}\n`);
const seen = new Map();
let active = 0;

function handle(req, res) {
  const file = decodeURIComponent(new URL(req.url, 'https://server').pathname).slice(1);
  const count = (seen.get(file) ?? 0) + 1;
  seen.set(file, count);
  active += 1;
  log(`start ${file} ${active} ${req.headers.range ?? '-'}`);
  let ended = false;
  res.on('close', () => {
    if (ended) return;
    ended = true;
    active -= 1;
    log(`end ${file}`);
  });
  let body;
  try {
    body = fs.readFileSync(path.join(options.root, file));
  } catch {
    res.writeHead(404);
    res.end();
    return;
  }
  const fault = count === 1 ? options.faults.get(file) : undefined;
  if (fault === 'fail') {
    res.writeHead(503);
    res.end();
    return;
  }
  const headers = {};
  let status = 200;
  let from = 0;
  const range = /^bytes=(\d+)-$/.exec(req.headers.range ?? '');
  if (range) {
    from = Number(range[1]);
    if (from >= body.length) {
      res.writeHead(416, { 'content-range': `bytes */${body.length}` });
      res.end();
      return;
    }
    status = 206;
    headers['content-range'] = `bytes ${from}-${body.length - 1}/${body.length}`;
  }
  const part = body.subarray(from);
  headers['content-length'] = part.length;
  res.writeHead(status, headers);
  if (fault === 'stall' || fault === 'cut') {
    res.write(part.subarray(0, part.length >> 1));
    if (fault === 'cut') {
      setTimeout(() => (res.stream ? res.stream.close(http2.constants.NGHTTP2_INTERNAL_ERROR) : res.socket.destroy()), 20);
    }
    return;
  }
  res.end(part);
}

const tls = { cert: fs.readFileSync(options.cert), key: fs.readFileSync(options.key) };
const server = options.http1 ? https.createServer(tls, handle) : http2.createSecureServer(tls, handle);
server.listen(0, '127.0.0.1', () => console.log(`port ${server.address().port}`));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
