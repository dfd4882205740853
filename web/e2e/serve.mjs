// Serves the built interface on loopback the way the launcher does: files as they are,
// and index.html for any other path so that client-side routes load.
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(process.env.PAGE_DIR ?? fileURLToPath(new URL('../build', import.meta.url)));
const port = Number(process.env.PORT ?? 47811);

const TYPES = {
	'.html': 'text/html; charset=utf-8',
	'.js': 'text/javascript; charset=utf-8',
	'.css': 'text/css; charset=utf-8',
	'.json': 'application/json',
	'.webp': 'image/webp',
	'.png': 'image/png',
	'.svg': 'image/svg+xml',
	'.woff2': 'font/woff2',
	'.ico': 'image/x-icon'
};

if (!existsSync(join(root, 'index.html'))) {
	console.error(`serve: ${root}/index.html is missing; run "npm run build" first`);
	process.exit(1);
}

createServer((req, res) => {
	const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
	let file = normalize(join(root, path));
	if (!file.startsWith(root) || !existsSync(file) || statSync(file).isDirectory()) file = join(root, 'index.html');
	res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
	createReadStream(file).pipe(res);
}).listen(port, '127.0.0.1', () => console.log(`serve: http://127.0.0.1:${port}`));
