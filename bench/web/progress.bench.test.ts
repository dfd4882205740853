// 20,000 install-progress events through the page's handler, against the cheapest state path for
// the same events; then the heap after five repair runs in a row. Prints one JSON line for bench/run.
import { FakeHost, fakeFetch, MemoryStorage } from '../../web/src/test/fakes';
import { Game } from '../../web/src/lib/game.svelte';
import type { Manifest, Progress } from '../../web/src/lib/types';

const EVENTS = 20_000;
// The bridge hands the page events in bursts; one burst per task of the page's loop.
const BURST = 200;

const manifest: Manifest = {
	version: 'bench',
	executable: 'Game.exe',
	files: Array.from({ length: EVENTS }, (_, i) => ({ path: `Data/d${i % 200}/file${i}.bin`, size: i, sha256: 'a'.repeat(64) })),
	baseUrl: 'http://127.0.0.1/client/',
	realmlist: '127.0.0.1'
};

const events: Progress[] = manifest.files.map((f, i) => ({
	phase: 'verify',
	file: f.path,
	verdict: i % 50 ? 'ok' : 'different',
	doneBytes: i * 100,
	totalBytes: EVENTS * 100,
	filesDone: i + 1,
	filesTotal: EVENTS
}));

function ms(fn: () => void): number {
	const start = performance.now();
	fn();
	return performance.now() - start;
}

const heap = () => {
	(globalThis as { gc?: () => void }).gc?.();
	return process.memoryUsage().heapUsed;
};

test('progress events', async () => {
	// Floor: one state write a event that only stores the payload.
	const floorState = new Game();
	const floor = ms(() => {
		for (const p of events) floorState.progress = p;
	});

	// Worst case for the handler: every event its own state update, during a repair.
	const alone = new Game();
	alone.manifest = manifest;
	alone.task = 'repair';
	let now = 0;
	const single = ms(() => {
		for (const p of events) alone.handleProgress(p, (now += 1));
	});

	// The real path: subscription, batches, five repair runs in a row.
	const game = new Game();
	vi.stubGlobal('localStorage', new MemoryStorage());
	vi.stubGlobal('sessionStorage', new MemoryStorage());
	const host = new FakeHost();
	vi.stubGlobal('window', { __LAUNCHER_HOST__: host });
	fakeFetch((_method, path) => (path === '/manifest' ? { status: 200, body: manifest } : { status: 404, body: {} }));
	host.on('game_check', () => ({ state: 'play', installDir: '/g', plan: { files: [], bytes: 0 } }));
	host.on('shell:notification.permission', () => 'denied');
	let runStart = 0;
	let runEnd = 0;
	host.on('game_sync', async () => {
		runStart = performance.now();
		for (let i = 0; i < events.length; i += BURST) {
			for (const p of events.slice(i, i + BURST)) host.emit('install-progress', p);
			await new Promise((r) => setTimeout(r, 0));
		}
		runEnd = performance.now();
		return null;
	});
	const heaps: number[] = [];
	const runs: number[] = [];
	for (let i = 0; i < 5; i++) {
		await game.runSync(true);
		// the fakes' records of calls hold every manifest fetched
		host.calls.length = 0;
		vi.mocked(fetch).mockClear();
		runs.push(runEnd - runStart);
		heaps.push(heap());
	}
	expect(game.log).toHaveLength(EVENTS);
	vi.unstubAllGlobals();
	console.log(`BENCH ${JSON.stringify({ events: EVENTS, floor, single, runs, heaps })}`);
});
