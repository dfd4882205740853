import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { FakeHost, fakeFetch, MemoryStorage } from '../test/fakes';
import {
	dismissFailedRun,
	formatBytes,
	formatDuration,
	game,
	handleProgress,
	launchGame,
	play,
	refreshCheck,
	resetForTests,
	runSync,
	timeLeft
} from './game';
import { locale } from './i18n';
import type { Manifest, Progress } from './types';

const NBSP = /[\u00a0\u202f]/g;

describe('formatBytes', () => {
	it.each([
		[0, 'en', '0 B'],
		[999, 'en', '999 B'],
		[1023, 'en', '1.0 KB'],
		[1016 * 1024, 'en', '1.0 MB'],
		[999.4 * 1024, 'en', '999 KB'],
		[999.6 * 1024, 'en', '1.0 MB'],
		[1024, 'en', '1.0 KB'],
		[1536, 'en', '1.5 KB'],
		[102400, 'en', '100 KB'],
		[104857600, 'en', '100 MB'],
		[150 * 1024 ** 2, 'en', '150 MB'],
		[5 * 1024 ** 5, 'en', '5,120 TB'],
		[1536, 'fr', '1,5 Ko'],
		[1023, 'fr', '1,0 Ko'],
		[3.25 * 1024 ** 3, 'fr', '3,3 Go'],
		[1536, 'ru', '1,5 КБ'],
		[2 * 1024 ** 4, 'ru', '2,0 ТБ'],
		[512, 'de', '512 B']
	])('%d bytes in %s is %s', (bytes, lang, text) => {
		expect(formatBytes(bytes, lang).replace(NBSP, ' ')).toBe(text);
	});
});

describe('formatDuration', () => {
	it.each([
		[0, '0 s'],
		[59.4, '59 s'],
		[59.6, '1 min'],
		[61, '2 min'],
		[3599, '60 min'],
		[3600, '1 h 00'],
		[3725, '1 h 02'],
		[5400, '1 h 30'],
		[36000 + 59 * 60, '10 h 59']
	])('%d s is %s', (seconds, text) => {
		expect(formatDuration(seconds)).toBe(text);
		expect(formatDuration(seconds, 'fr')).toBe(text);
	});

	it.each([
		[42, '42 с'],
		[61, '2 мин'],
		[3725, '1 ч 02']
	])('%d s in Russian is %s', (seconds, text) => {
		expect(formatDuration(seconds, 'ru').replace(NBSP, ' ')).toBe(text);
	});
});

const progress = (p: Partial<Progress>): Progress => ({
	phase: 'download',
	file: 'Data/a.MPQ',
	verdict: null,
	doneBytes: 0,
	totalBytes: 0,
	filesDone: 0,
	filesTotal: 1,
	...p
});

describe('timeLeft', () => {
	it.each([
		{ name: 'no progress', progress: null, speed: 5000, left: null },
		{ name: 'no total', progress: progress({ totalBytes: 0 }), speed: 5000, left: null },
		{ name: 'speed under 1 KiB/s', progress: progress({ totalBytes: 10_000 }), speed: 1000, left: null },
		{ name: 'nothing left', progress: progress({ totalBytes: 10_000, doneBytes: 10_000 }), speed: 2048, left: null },
		{ name: 'running', progress: progress({ totalBytes: 10_240, doneBytes: 2048 }), speed: 2048, left: 4 },
		{ name: 'a few bytes left', progress: progress({ totalBytes: 10_240, doneBytes: 10_000 }), speed: 4096, left: 1 }
	])('$name', ({ progress, speed, left }) => {
		expect(timeLeft({ progress, speed })).toBe(left);
	});
});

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

describe('speed sampler and log', () => {
	beforeEach(() => {
		resetForTests();
		game.update((s) => ({ ...s, manifest: manifest() }));
	});

	it('samples at most every 500 ms, smooths 0.7/0.3 and restarts on a phase change', () => {
		const speeds: number[] = [];
		const step = (now: number, p: Partial<Progress>) => {
			handleProgress(progress({ totalBytes: 10_000_000, ...p }), now);
			speeds.push(get(game).speed);
		};
		step(0, { doneBytes: 0 });
		step(200, { doneBytes: 100_000 }); // too soon: unchanged
		step(600, { doneBytes: 600_000 }); // first rate taken as is
		step(900, { doneBytes: 700_000 }); // too soon
		step(1100, { doneBytes: 850_000 }); // 0.7 * 1e6 + 0.3 * 5e5
		step(1300, { phase: 'done', doneBytes: 850_000 }); // new phase
		expect(speeds).toEqual([0, 0, 1_000_000, 1_000_000, 850_000, 0]);
		expect(get(game).progress?.phase).toBe('done');
	});

	it('bytes taken back by a refetched file restart the sampler instead of giving a negative rate', () => {
		const speeds: number[] = [];
		const step = (now: number, doneBytes: number) => {
			handleProgress(progress({ totalBytes: 10_000_000, doneBytes }), now);
			speeds.push(get(game).speed);
		};
		step(0, 0);
		step(500, 500_000); // 1 MB/s
		step(700, 100_000); // wrong digest: the file starts again
		step(1200, 600_000); // sampled from the restart, not from 500_000
		expect(speeds[1]).toBe(1_000_000);
		expect(speeds[2]).toBe(700_000);
		expect(speeds[3]).toBe(0.7 * 700_000 + 0.3 * 1_000_000);
		expect(speeds.every((v) => v >= 0)).toBe(true);
	});

	it('logs verify verdicts of a repair with the manifest size and a 24-hour French time', () => {
		game.update((s) => ({ ...s, task: 'repair' }));
		handleProgress(progress({ phase: 'verify', file: 'Data/a.MPQ', verdict: 'different' }), 0);
		handleProgress(progress({ phase: 'verify', file: 'Other.txt', verdict: 'missing' }), 10);
		handleProgress(progress({ phase: 'download', file: 'Data/a.MPQ' }), 20);
		const log = get(game).log;
		expect(log.map(({ file, verdict, size }) => ({ file, verdict, size }))).toEqual([
			{ file: 'Data/a.MPQ', verdict: 'different', size: 5000 },
			{ file: 'Other.txt', verdict: 'missing', size: 0 }
		]);
		expect(log[0].time).toMatch(/^\d\d:\d\d:\d\d$/);
	});
});

describe('flows against a fake host', () => {
	let host: FakeHost;
	let served: Manifest;
	let ticketAnswer: { status: number; body: unknown };

	beforeEach(() => {
		resetForTests();
		locale.set('ru');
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
		await runSync(false);
		const s = get(game);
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
		await runSync(false);
		await new Promise((r) => setTimeout(r, 10));
		expect(host.names()).not.toContain('shell:notification.show');

		await runSync(true);
		expect(get(game).repaired).toBe(true);
		await vi.waitFor(() => expect(host.names()).toContain('shell:notification.show'));
	});

	it('a failed run is logged and shown until the check that follows succeeds', async () => {
		syncEmitting([{ phase: 'download', doneBytes: 10, totalBytes: 6000 }], { fail: 'network' });
		const seen: (string | null)[] = [];
		const stop = game.subscribe((s) => seen.push(s.error));
		await runSync(true);
		stop();
		expect(seen).toContain('network');
		expect(get(game)).toMatchObject({ task: null, error: null, repaired: false, failedRun: { code: 'network', task: 'repair' } });
		expect(host.calls).toContainEqual({ name: 'shell:log.write', args: { level: 'warn', message: 'window: network' } });
		expect(host.names()).not.toContain('shell:notification.show');
	});

	it('a failed check after a failed run replaces the run code', async () => {
		syncEmitting([], { fail: 'disk' });
		host.on('game_check', () => {
			throw 'unsafe';
		});
		await runSync(false);
		expect(get(game)).toMatchObject({ task: null, error: 'unsafe', check: null });
	});

	it('the failed-run record lasts until the next run starts or it is dismissed', async () => {
		syncEmitting([], { fail: 'corrupt' });
		await runSync(false);
		expect(get(game).failedRun).toEqual({ code: 'corrupt', task: 'sync' });
		let finish!: () => void;
		host.on('game_sync', () => new Promise<null>((r) => (finish = () => r(null))));
		const next = runSync(false);
		await vi.waitFor(() => expect(get(game).task).toBe('sync'));
		expect(get(game).failedRun).toBeNull();
		finish();
		await next;
		syncEmitting([], { fail: 'http' });
		await runSync(false);
		dismissFailedRun();
		expect(get(game).failedRun).toBeNull();
	});

	it('a run refused for space keeps both figures for the notice; another disk failure has none', async () => {
		syncEmitting([{ phase: 'space', totalBytes: 5_000_000_000, freeBytes: 1_200_000_000, filesTotal: 3 }], { fail: 'disk' });
		await runSync(false);
		expect(get(game).failedRun).toEqual({ code: 'disk', task: 'sync', space: { needed: 5_000_000_000, free: 1_200_000_000 } });
		syncEmitting([{ phase: 'download', doneBytes: 10, totalBytes: 6000 }], { fail: 'disk' });
		await runSync(false);
		expect(get(game).failedRun).toEqual({ code: 'disk', task: 'sync' });
	});

	it('a cancelled repair is no error and not a repair', async () => {
		game.update((s) => ({ ...s, log: [{ time: '10:00:00', file: 'x', verdict: 'ok', size: 1 }] }));
		syncEmitting([{ phase: 'verify', file: 'Data/a.MPQ', verdict: 'ok' }], { fail: 'cancelled' });
		await runSync(true);
		const s = get(game);
		expect(s).toMatchObject({ task: null, error: null, repaired: false, failedRun: null });
		expect(s.log.map((l) => l.file)).toEqual(['Data/a.MPQ']);
		expect(host.names()).not.toContain('shell:notification.show');
	});

	it('verdicts are kept only for the repair run under way, and a run reaches the store as one batch', async () => {
		const verdicts = Array.from({ length: 500 }, (_, i) => ({ phase: 'verify' as const, file: `f${i}`, verdict: 'ok' as const }));
		syncEmitting(verdicts);
		await runSync(true);
		expect(get(game).log).toHaveLength(500);

		let updates = 0;
		const stop = game.subscribe(() => updates++);
		await runSync(false);
		stop();
		expect(get(game).log).toEqual([]);
		// start, the one batch of 500 events, end, check: not one update per event
		expect(updates).toBeLessThan(10);

		await runSync(true);
		await runSync(true);
		expect(get(game).log).toHaveLength(500);
	});

	it('a manifest that cannot be fetched starts no run', async () => {
		fakeFetch(() => 'network-error');
		game.update((s) => ({ ...s, check: { state: 'play', installDir: 'D', plan: { files: [], bytes: 0 } } }));
		await runSync(false);
		expect(get(game)).toMatchObject({ task: null, error: 'unreachable' });
		expect(get(game).check?.state).toBe('play');
		expect(host.names()).not.toContain('game_sync');
	});

	it('a second flow while a task runs returns at once', async () => {
		let finish!: () => void;
		host.on('game_sync', () => new Promise<null>((r) => (finish = () => r(null))));
		const first = runSync(false);
		await vi.waitFor(() => expect(get(game).task).toBe('sync'));
		await runSync(true);
		await refreshCheck();
		expect(host.names().filter((n) => n === 'game_sync')).toHaveLength(1);
		expect(host.names()).not.toContain('game_check');
		finish();
		await first;
	});

	it('play with an outdated manifest updates first, then launches the new version', async () => {
		served = manifest('2.0');
		syncEmitting([{ phase: 'done', doneBytes: 0, totalBytes: 0 }]);
		await play();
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
		expect(get(game).error).toBeNull();
	});

	it('play does not launch after a failed sync', async () => {
		syncEmitting([], { fail: 'disk' });
		host.on('game_check', () => {
			throw 'disk';
		});
		await play();
		expect(host.names()).not.toContain('game_launch');
		expect(get(game).error).toBe('disk');
	});

	it('a ticket refused as outdated_client checks again and does not launch', async () => {
		game.update((s) => ({ ...s, manifest: manifest('1.0') }));
		served = manifest('2.0');
		ticketAnswer = { status: 409, body: { error: 'outdated_client' } };
		const seen: (string | null)[] = [];
		const stop = game.subscribe((s) => seen.push(s.error));
		await launchGame();
		stop();
		expect(seen).toContain('outdated_client');
		expect(host.names()).toContain('game_check');
		expect(host.names()).not.toContain('game_launch');
		expect(get(game).check?.state).toBe('update');
		expect(get(game).error).toBeNull();
	});

	it('a launch failure keeps the check and shows the code; no account becomes null', async () => {
		game.update((s) => ({ ...s, manifest: manifest('1.0') }));
		ticketAnswer = { status: 200, body: { ticket: 'T-2' } };
		host.on('game_launch', () => {
			throw 'launch';
		});
		locale.set('fr');
		await launchGame();
		expect(host.calls.find((c) => c.name === 'game_launch')?.args).toMatchObject({ account: null, locale: 'frFR' });
		expect(get(game).error).toBe('launch');
	});

	it.each([
		['no Wine can be run', { chosen: null, program: null, version: null }, 'wine'],
		['a chosen Wine that is gone', { chosen: '/opt/wine/bin/wine', program: null, version: null }, 'wine'],
		['a Wine that runs', { chosen: null, program: '/usr/bin/wine', version: 'wine-8.0' }, 'launch'],
		['Windows, where no Wine is needed', null, 'launch'],
		['a Wine status that cannot be read', { reject: 'disk' }, 'launch']
	])('a launch failure with %s (%j) shows %s', async (_, wine, code) => {
		game.update((s) => ({ ...s, manifest: manifest('1.0') }));
		ticketAnswer = { status: 200, body: { ticket: 'T-3' } };
		host.on('game_launch', () => {
			throw 'launch';
		});
		host.on('settings_get_wine', () => {
			if (wine && 'reject' in wine) throw wine.reject;
			return wine;
		});
		await launchGame();
		expect(get(game).error).toBe(code);
	});
});
