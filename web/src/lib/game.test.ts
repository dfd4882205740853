import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost, fakeFetch, MemoryStorage, progressEvent as progress } from '../test/fakes';
import { Game } from './game.svelte';
import { pausedShare, stateView } from '../routes/(signed-in)/home/home';
import { percentOf } from './progress';
import { i18n, translator } from './i18n';
import type { Manifest, Progress } from './types';

const manifest = (version = '1.0'): Manifest => ({
	version,
	executable: 'Duskhollow.exe',
	files: [
		{ path: 'Duskhollow.exe', size: 1000, sha256: 'a'.repeat(64) },
		{ path: 'Data/a.MPQ', size: 5000, sha256: 'b'.repeat(64) }
	],
	baseUrl: 'http://127.0.0.1/client/',
	realmlist: 'logon.example'
});

describe('progress into the state', () => {
	let g: Game;
	beforeEach(() => {
		g = new Game();
		g.manifest = manifest();
	});

	it('the speed and the last event of a batch reach the state', () => {
		g.handleProgress(progress({ totalBytes: 10_000_000, doneBytes: 0 }), 0);
		g.handleProgress(progress({ totalBytes: 10_000_000, doneBytes: 500_000 }), 500);
		expect(g.speed).toBe(1_000_000);
		g.handleProgress(progress({ phase: 'done', totalBytes: 10_000_000, doneBytes: 500_000 }), 600);
		expect(g.speed).toBe(0);
		expect(g.progress?.phase).toBe('done');
	});

	it('a download that crawls below 8 KB/s for 5 s is slow until it picks up', () => {
		g.task = 'sync';
		const at = (ms: number, doneBytes: number) => g.handleProgress(progress({ totalBytes: 10_000_000, doneBytes }), ms);
		at(0, 0);
		for (let ms = 500; ms <= 5000; ms += 500) at(ms, ms);  // 1 KB/s
		expect(g.slow).toBe(false);
		at(5500, 5500);
		expect(g.slow).toBe(true);
		expect(stateView(g, null, null, translator('en'), 'en').detail).toMatch(/· very slow connection$/);
		at(6000, 2_000_000);
		expect(g.slow).toBe(false);
	});

	it('logs verify verdicts of a repair with the manifest size and a 24-hour French time', () => {
		g.task = 'repair';
		g.handleProgress(progress({ phase: 'verify', file: 'Data/a.MPQ', verdict: 'different' }), 0);
		g.handleProgress(progress({ phase: 'verify', file: 'Other.txt', verdict: 'missing' }), 10);
		g.handleProgress(progress({ phase: 'download', file: 'Data/a.MPQ' }), 20);
		const log = g.log;
		expect(log.map(({ file, verdict, size }) => ({ file, verdict, size }))).toEqual([
			{ file: 'Data/a.MPQ', verdict: 'different', size: 5000 },
			{ file: 'Other.txt', verdict: 'missing', size: 0 }
		]);
		expect(log[0].time).toMatch(/^\d\d:\d\d:\d\d$/);
	});
});
describe('flows against a fake host', () => {
	let g: Game;
	let host: FakeHost;
	let served: Manifest;
	let ticketAnswer: { status: number; body: unknown };

	beforeEach(() => {
		g = new Game();
		i18n.locale = 'ru';
		vi.stubGlobal('localStorage', new MemoryStorage());
		vi.stubGlobal('sessionStorage', new MemoryStorage());
		host = new FakeHost();
		vi.stubGlobal('window', { __LAUNCHER_HOST__: host });
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		served = manifest('1.0');
		ticketAnswer = { status: 200, body: { ticket: 'T-1', account: 'kael' } };
		fakeFetch((method, path) => {
			if (path === '/manifest') return { status: 200, body: served };
			if (path === '/ticket') return ticketAnswer;
			return { status: 404, body: { error: 'not_found' } };
		});
		host
			.on('game_check', ({ manifest }) => ({
				state: manifest.version === '2.0' && !host.names().includes('game_sync') ? 'update' : 'play',
				installDir: 'C:\\Games\\Duskhollow',
				plan: { files: [], bytes: 0 }
			}))
			.on('shell:notification.permission', () => 'granted');
	});

	afterEach(() => {
		vi.unstubAllGlobals();
		vi.restoreAllMocks();
	});

	// The error shown while the check that follows a failure is under way.
	function errorsSeenByCheck(): (string | null)[] {
		const seen: (string | null)[] = [];
		const check = host.handlers.game_check;
		host.on('game_check', (args) => {
			seen.push(g.error);
			return check(args);
		});
		return seen;
	}

	function syncEmitting(events: Partial<Progress>[], outcome: { fail?: string } = {}) {
		host.on('game_sync', async () => {
			for (const e of events) host.emit('install-progress', progress(e));
			if (outcome.fail) throw outcome.fail;
			return null;
		});
	}

	it('a sync that transfers data ends ready, notifies and checks again', async () => {
		syncEmitting([
			{ phase: 'download', doneBytes: 0, totalBytes: 6000 },
			{ phase: 'done', doneBytes: 6000, totalBytes: 6000 }
		]);
		await g.runSync(false);
		const s = g;
		expect(s).toMatchObject({ task: null, error: null, repaired: false, speed: 0, manifest: served });
		expect(s.check?.state).toBe('play');
		expect(s.progress?.phase).toBe('done');
		await vi.waitFor(() => expect(host.names()).toContain('shell:notification.show'));
		expect(host.calls.find((c) => c.name === 'shell:notification.show')?.args.title).toBe('Игра готова');
		expect(host.calls.find((c) => c.name === 'game_sync')?.args).toEqual({ manifest: served, verify: false });
		expect(host.names().filter((n) => n === 'game_check')).toHaveLength(1);
	});

	it('a sync with nothing to transfer does not notify; a repair always does', async () => {
		syncEmitting([{ phase: 'done', doneBytes: 0, totalBytes: 0 }]);
		await g.runSync(false);
		await new Promise((r) => setTimeout(r, 10));
		expect(host.names()).not.toContain('shell:notification.show');

		await g.runSync(true);
		expect(g.repaired).toBe(true);
		await vi.waitFor(() => expect(host.names()).toContain('shell:notification.show'));
	});

	it('a failed run is logged and shown until the check that follows succeeds', async () => {
		syncEmitting([{ phase: 'download', doneBytes: 10, totalBytes: 6000 }], { fail: 'network' });
		const seen = errorsSeenByCheck();
		await g.runSync(true);
		expect(seen).toEqual(['network']);
		expect(g).toMatchObject({ task: null, error: null, repaired: false, failedRun: { code: 'network', task: 'repair' } });
		expect(host.calls).toContainEqual({ name: 'shell:log.write', args: { level: 'warn', message: 'window: network' } });
		expect(host.names()).not.toContain('shell:notification.show');
	});

	it('a failed check after a failed run replaces the run code', async () => {
		syncEmitting([], { fail: 'disk' });
		host.on('game_check', () => {
			throw 'unsafe';
		});
		await g.runSync(false);
		expect(g).toMatchObject({ task: null, error: 'unsafe', check: null });
	});

	it('the failed-run record lasts until the next run starts or it is dismissed', async () => {
		syncEmitting([], { fail: 'corrupt' });
		await g.runSync(false);
		expect(g.failedRun).toEqual({ code: 'corrupt', task: 'sync' });
		let finish!: () => void;
		host.on('game_sync', () => new Promise<null>((r) => (finish = () => r(null))));
		const next = g.runSync(false);
		await vi.waitFor(() => expect(g.task).toBe('sync'));
		expect(g.failedRun).toBeNull();
		finish();
		await next;
		syncEmitting([], { fail: 'http' });
		await g.runSync(false);
		g.dismissFailedRun();
		expect(g.failedRun).toBeNull();
	});

	it('a run refused for space keeps both figures for the notice; another disk failure has none', async () => {
		syncEmitting([{ phase: 'space', totalBytes: 5_000_000_000, freeBytes: 1_200_000_000, filesTotal: 3 }], { fail: 'disk' });
		await g.runSync(false);
		expect(g.failedRun).toEqual({ code: 'disk', task: 'sync', space: { needed: 5_000_000_000, free: 1_200_000_000 } });
		syncEmitting([{ phase: 'download', doneBytes: 10, totalBytes: 6000 }], { fail: 'disk' });
		await g.runSync(false);
		// the check after the first run found a client: this one was an update
		expect(g.failedRun).toEqual({ code: 'disk', task: 'sync', update: true });
	});

	it('space figures that come after the run has answered still reach its notice', async () => {
		host.on('game_sync', async () => {
			setTimeout(() => host.emit('install-progress', progress({ phase: 'space', totalBytes: 5000, freeBytes: 1000 })), 5);
			throw 'disk';
		});
		await g.runSync(false);
		await vi.waitFor(() => expect(g.failedRun?.space).toEqual({ needed: 5000, free: 1000 }));
	});

	// The download server given up on: silent since the last figure, or still dripping bytes.
	it.each([
		{ name: 'silent after its first figure', events: [{ doneBytes: 100 }], code: 'network' },
		{ name: 'still sending', events: [{ doneBytes: 100 }, { doneBytes: 600 }], code: 'slow' }
	])('a run that loses its server $name ends with $code', async ({ events, code }) => {
		syncEmitting(events.map((e) => ({ phase: 'download' as const, totalBytes: 6000, ...e })), { fail: 'network' });
		await g.runSync(false);
		expect(g.failedRun?.code).toBe(code);
	});

	// 6000 bytes to fetch: paused after 4000, of which 1000 sit in a partial file; the resumed run
	// plans only the 2000 left of its file and the bar goes on from two thirds, across a restart too.
	it('a paused download keeps its share of the whole, before and after the resume', async () => {
		const partly = { state: 'update', installDir: 'C:\\Games\\Duskhollow', plan: { files: [], bytes: 3000, heldBytes: 1000 } };
		host.on('game_check', () => ({ state: 'install', installDir: 'C:\\Games\\Duskhollow', plan: { files: [], bytes: 6000, heldBytes: 0 } }));
		await g.refreshCheck();
		syncEmitting([{ phase: 'download', doneBytes: 0, totalBytes: 6000 }, { phase: 'download', doneBytes: 4000, totalBytes: 6000 }], { fail: 'cancelled' });
		host.on('game_check', () => partly);
		await g.runSync(false);
		expect(pausedShare(g)).toEqual({ done: 4000, total: 6000 });
		expect(stateView(g, null, null, translator('en'), 'en')).toMatchObject({ title: 'Paused · 66 %', bar: 66 });

		const restarted = new Game();
		await restarted.refreshCheck();
		expect(pausedShare(restarted)).toEqual({ done: 4000, total: 6000 });
		const seen: number[] = [];
		host.on('game_sync', async () => {
			host.emit('install-progress', progress({ phase: 'download', doneBytes: 1000, totalBytes: 3000 }));
			await vi.waitFor(() => expect(restarted.progress?.doneBytes).toBe(1000));
			seen.push(percentOf(restarted));
			return null;
		});
		host.on('game_check', () => ({ state: 'play', installDir: 'C:\\Games\\Duskhollow', plan: { files: [], bytes: 0, heldBytes: 0 } }));
		await restarted.runSync(false);
		expect(seen).toEqual([66]);
		expect(localStorage.getItem('install-whole')).toBeNull();

		// with no whole known (another folder), what the partial files hold still counts
		host.on('game_check', () => ({ ...partly, installDir: 'D:\\Other' }));
		await restarted.refreshCheck();
		expect(pausedShare(restarted)).toEqual({ done: 1000, total: 3000 });
	});

	it('files set aside are counted until dismissed, a later run without any keeps the count', async () => {
		syncEmitting([{ phase: 'stray', filesDone: 3, filesTotal: 3 }, { phase: 'done' }]);
		await g.runSync(false);
		expect(g.setAside).toBe(3);
		syncEmitting([{ phase: 'done' }]);
		await g.runSync(true);
		expect(g.setAside).toBe(3);
		g.dismissSetAside();
		expect(g.setAside).toBe(0);
	});

	it('a cancelled repair is no error and not a repair', async () => {
		g.log = [{ time: '10:00:00', file: 'x', verdict: 'ok', size: 1 }];
		syncEmitting([{ phase: 'verify', file: 'Data/a.MPQ', verdict: 'ok' }], { fail: 'cancelled' });
		await g.runSync(true);
		const s = g;
		expect(s).toMatchObject({ task: null, error: null, repaired: false, failedRun: null });
		expect(s.log.map((l) => l.file)).toEqual(['Data/a.MPQ']);
		expect(host.names()).not.toContain('shell:notification.show');
	});

	it('each run keeps its own verdicts, a sync as a repair, and a run reaches the state as one batch', async () => {
		const verdicts = Array.from({ length: 500 }, (_, i) => ({ phase: 'verify' as const, file: `f${i}`, verdict: 'ok' as const }));
		syncEmitting(verdicts);
		await g.runSync(true);
		expect(g.log).toHaveLength(500);

		const batches = vi.spyOn(g, 'applyProgress');
		await g.runSync(false);
		expect(g.log.map((l) => l.file)).toEqual(verdicts.map((v) => v.file));
		// the 500 events reach the state together, not one change per event
		expect(batches).toHaveBeenCalledTimes(1);
		expect(batches.mock.calls[0][0]).toHaveLength(500);

		await g.runSync(true);
		await g.runSync(true);
		expect(g.log).toHaveLength(500);
	});

	it('a manifest that cannot be fetched starts no run', async () => {
		fakeFetch(() => 'network-error');
		g.check = { state: 'play', installDir: 'D', plan: { files: [], bytes: 0 } };
		await g.runSync(false);
		expect(g).toMatchObject({ task: null, error: 'unreachable' });
		expect(g.check?.state).toBe('play');
		expect(host.names()).not.toContain('game_sync');
	});

	it('a second flow while a task runs returns at once', async () => {
		let finish!: () => void;
		host.on('game_sync', () => new Promise<null>((r) => (finish = () => r(null))));
		const first = g.runSync(false);
		await vi.waitFor(() => expect(g.task).toBe('sync'));
		await g.runSync(true);
		await g.refreshCheck();
		expect(host.names().filter((n) => n === 'game_sync')).toHaveLength(1);
		expect(host.names()).not.toContain('game_check');
		finish();
		await first;
	});

	it('play with an outdated manifest updates first, then launches the new version', async () => {
		served = manifest('2.0');
		syncEmitting([{ phase: 'done', doneBytes: 0, totalBytes: 0 }]);
		await g.play();
		expect(host.names().filter((n) => ['game_sync', 'game_check', 'game_launch'].includes(n))).toEqual([
			'game_sync',
			'game_check',
			'game_launch'
		]);
		expect(host.calls.find((c) => c.name === 'game_launch')?.args).toEqual({
			manifest: served,
			ticket: 'T-1',
			account: 'kael',
			locale: 'ruRU'
		});
		expect(g.error).toBeNull();
	});

	it('play does not launch after a failed sync', async () => {
		syncEmitting([], { fail: 'disk' });
		host.on('game_check', () => {
			throw 'disk';
		});
		await g.play();
		expect(host.names()).not.toContain('game_launch');
		expect(g.error).toBe('disk');
	});

	it('a ticket refused as outdated_client checks again and does not launch', async () => {
		g.manifest = manifest('1.0');
		served = manifest('2.0');
		ticketAnswer = { status: 409, body: { error: 'outdated_client' } };
		const seen = errorsSeenByCheck();
		await g.launchGame();
		expect(seen).toEqual(['outdated_client']);
		expect(host.names()).toContain('game_check');
		expect(host.names()).not.toContain('game_launch');
		expect(g.check?.state).toBe('update');
		expect(g.error).toBeNull();
	});

	it('a launch failure keeps the check and shows the code; no account becomes null', async () => {
		g.manifest = manifest('1.0');
		ticketAnswer = { status: 200, body: { ticket: 'T-2' } };
		host.on('game_launch', () => {
			throw 'launch';
		});
		i18n.locale = 'fr';
		await g.launchGame();
		expect(host.calls.find((c) => c.name === 'game_launch')?.args).toMatchObject({ account: null, locale: 'frFR' });
		expect(g.error).toBe('launch');
	});

	it.each([
		['no Wine can be run', { chosen: null, program: null, version: null }, 'wine'],
		['a chosen Wine that is gone', { chosen: '/opt/wine/bin/wine', program: null, version: null }, 'wine'],
		['a Wine that runs', { chosen: null, program: '/usr/bin/wine', version: 'wine-8.0' }, 'launch'],
		['Windows, where no Wine is needed', null, 'launch'],
		['a Wine status that cannot be read', { reject: 'disk' }, 'launch']
	])('a launch failure with %s (%j) shows %s', async (_, wine, code) => {
		g.manifest = manifest('1.0');
		ticketAnswer = { status: 200, body: { ticket: 'T-3' } };
		host.on('game_launch', () => {
			throw 'launch';
		});
		host.on('settings_get_wine', () => {
			if (wine && 'reject' in wine) throw wine.reject;
			return wine;
		});
		await g.launchGame();
		expect(g.error).toBe(code);
	});
});
