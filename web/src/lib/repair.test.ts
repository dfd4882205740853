import { describe, expect, it } from 'vitest';
import { initialGameState, type GameState, type LogLine } from './game.svelte';
import { translator } from './i18n';
import { detailsText, estimateText, finishedKey, leftToCheck, logText, repairPercent, statusDetail, statusLabel, tally } from './repair';
import type { Manifest, Progress } from './types';

const en = translator('en');
const fr = translator('fr');

const manifest = (n: number): Manifest => ({
	version: '3.4.0',
	executable: 'a.exe',
	baseUrl: 'http://x/',
	realmlist: 'r',
	files: Array.from({ length: n }, (_, i) => ({ path: `f${i}`, size: 10, sha256: '0'.repeat(64) }))
});

const progress = (over: Partial<Progress>): Progress => ({
	phase: 'verify',
	file: 'f0',
	verdict: 'ok',
	doneBytes: 0,
	totalBytes: 0,
	filesDone: 0,
	filesTotal: 0,
	...over
});

const line = (verdict: LogLine['verdict'], size = 0, file = 'Data/a.MPQ'): LogLine => ({ time: '14:02:09', file, verdict, size });

const state = (over: Partial<GameState>): GameState => ({ ...initialGameState(), ...over });

describe('repair figures', () => {
	it.each([
		{ name: 'no progress', s: state({}), percent: 0 },
		{ name: 'nothing to hash yet', s: state({ progress: progress({ doneBytes: 5, totalBytes: 0 }) }), percent: 0 },
		{ name: 'rounded down', s: state({ progress: progress({ doneBytes: 2, totalBytes: 3 }) }), percent: 66 },
		{ name: 'repaired wins over the last event', s: state({ repaired: true, progress: progress({ doneBytes: 1, totalBytes: 9 }) }), percent: 100 }
	])('percent: $name', ({ s, percent }) => {
		expect(repairPercent(s)).toBe(percent);
	});

	it('counts healthy files and sums the sizes of those to replace', () => {
		expect(tally([line('ok', 100), line('different', 2048), line('missing', 1024), line('ok', 7)])).toEqual({
			healthy: 2,
			replace: 2,
			replaceBytes: 3072
		});
		expect(tally([])).toEqual({ healthy: 0, replace: 0, replaceBytes: 0 });
	});

	it('counts the files left only while a repair checks', () => {
		const log = [line('ok'), line('missing')];
		const checking = state({ task: 'repair', manifest: manifest(5), log, progress: progress({}) });
		expect(leftToCheck(checking)).toBe(3);
		expect(leftToCheck({ ...checking, progress: null })).toBe(3);
		expect(leftToCheck({ ...checking, progress: progress({ phase: 'download' }) })).toBe(0);
		expect(leftToCheck({ ...checking, task: 'sync' })).toBe(0);
		expect(leftToCheck({ ...checking, manifest: null })).toBe(0);
	});

	it.each([
		{ name: '45 s', task: 'repair' as const, speed: 1000, left: 45_000, text: '45 s' },
		{ name: '61 s', task: 'repair' as const, speed: 1000, left: 61_000, text: '2 min' },
		{ name: 'exactly 60 s', task: 'sync' as const, speed: 1000, left: 60_000, text: '1 min' },
		{ name: 'no speed yet', task: 'repair' as const, speed: 0, left: 61_000, text: '—' },
		{ name: 'no task', task: null, speed: 1000, left: 61_000, text: '—' }
	])('estimate $name', ({ task, speed, left, text }) => {
		const s = state({ task, speed, progress: progress({ phase: 'download', doneBytes: 1000, totalBytes: 1000 + left }) });
		expect(estimateText(s, en)).toBe(text);
	});

	it('labels and details the status by phase', () => {
		const verify = state({ task: 'repair', progress: progress({ filesDone: 3, filesTotal: 8 }) });
		expect([statusLabel(verify, en), statusDetail(verify, en, 'en')]).toEqual(['Checking', 'Files: 3 / 8']);
		const download = state({ task: 'repair', progress: progress({ phase: 'download', doneBytes: 1536, totalBytes: 3 * 1024 ** 2 }) });
		expect([statusLabel(download, fr), statusDetail(download, fr, 'fr')]).toEqual(['Téléchargement', '1,5 Ko / 3,0 Mo']);
		const done = state({ repaired: true, progress: progress({ phase: 'done', doneBytes: 9, totalBytes: 9 }) });
		expect([statusLabel(done, en), statusDetail(done, en, 'en')]).toEqual(['Done', null]);
		expect(statusDetail(state({ task: 'repair' }), en, 'en')).toBeNull();
	});
});

describe('clipboard texts', () => {
	it('writes one verdict a line in the interface language', () => {
		const log = [line('ok', 1, 'Duskhollow.exe'), line('missing', 1, 'Data/b.MPQ')];
		expect(logText(log, en)).toBe('[14:02:09] Duskhollow.exe … OK\n[14:02:09] Data/b.MPQ … missing, queued');
		expect(logText([line('different')], fr)).toBe('[14:02:09] Data/a.MPQ … différent, ajouté à la file');
		expect(logText([], en)).toBe('');
		// once the run that queued them ended well, they were replaced
		expect(logText(log, en, true)).toBe('[14:02:09] Duskhollow.exe … OK\n[14:02:09] Data/b.MPQ … missing, downloaded');
		expect(logText([line('different')], translator('ru'), true)).toBe('[14:02:09] Data/a.MPQ … отличался, заменён');
	});

	it('writes the details with a question mark for what is unknown', () => {
		const d = { version: '0.7.1', manifestVersion: '3.4.0', state: 'play', installDir: 'C:\\Games\\Duskhollow', userAgent: 'UA/1' };
		expect(detailsText(d, fr)).toBe('Launcher 0.7.1\nClient: 3.4.0 (play)\nDossier du jeu: C:\\Games\\Duskhollow\nUA/1');
		expect(detailsText({ ...d, version: null, manifestVersion: null, state: null }, en)).toBe(
			'Launcher ?\nClient: ? (?)\nGame folder: C:\\Games\\Duskhollow\nUA/1'
		);
	});
});

describe('end of a repair', () => {
	const check = (state: 'install' | 'update' | 'play') => ({ state, installDir: '/g', plan: { files: [], bytes: 0 } });
	it.each([
		{ name: 'running', s: { repaired: true, task: 'repair' as const, check: check('play') }, key: null },
		{ name: 'not repaired', s: { repaired: false, task: null, check: check('play') }, key: null },
		{ name: 'ended well, all in place', s: { repaired: true, task: null, check: check('play') }, key: 'repair.finished_detail' },
		{ name: 'ended well, a file gone since', s: { repaired: true, task: null, check: check('update') }, key: 'repair.changed' }
	])('$name: $key', ({ s, key }) => {
		expect(finishedKey(s)).toBe(key);
	});
});
