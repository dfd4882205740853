import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { FakeHost, fakeFetch, MemoryStorage } from '../test/fakes';
import { ApiError } from './errors';
import { game, resetForTests, sendSupportReport, supportInfo } from './game';
import { describeError, gameOptionsGet, isHost, settingsGet, settingsSetOptions, supportLog, traySetLabels } from './host';

beforeEach(() => {
	resetForTests();
	vi.stubGlobal('localStorage', new MemoryStorage());
	vi.stubGlobal('sessionStorage', new MemoryStorage());
	vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
	vi.unstubAllGlobals();
	vi.restoreAllMocks();
});

describe('describeError', () => {
	it.each([
		{ failure: new ApiError('banned'), code: 'banned', logged: 'window: banned' },
		{ failure: 'disk', code: 'disk', logged: 'window: disk' },
		{ failure: new Error('boom'), code: 'unknown', logged: 'window: Error: boom' },
		{ failure: 42, code: 'unknown', logged: 'window: 42' }
	])('$failure becomes $code', async ({ failure, code, logged }) => {
		const host = new FakeHost();
		vi.stubGlobal('window', { __LAUNCHER_HOST__: host });
		expect(describeError(failure)).toBe(code);
		await vi.waitFor(() => expect(host.calls).toEqual([{ name: 'shell:log.write', args: { level: 'warn', message: logged } }]));
	});

	it('a failing log call is ignored', async () => {
		const host = new FakeHost().on('shell:log.write', () => {
			throw 'broken';
		});
		vi.stubGlobal('window', { __LAUNCHER_HOST__: host });
		expect(describeError('http')).toBe('http');
		await new Promise((r) => setTimeout(r, 0));
	});
});

describe('outside the launcher', () => {
	it('guarded wrappers yield nothing and never fail', async () => {
		expect(isHost()).toBe(false);
		expect(await settingsGet()).toBeNull();
		expect(await gameOptionsGet()).toBeNull();
		expect(await supportLog()).toBe('');
		await expect(settingsSetOptions({ minimizeOnLaunch: true, bandwidthMbps: 0, autoUpdate: true, closeToTray: true })).resolves.toBeUndefined();
		await expect(traySetLabels('Open', 'Quit')).resolves.toBeUndefined();
		expect(describeError('busy')).toBe('busy');
	});

	it('the support report carries the five lines and an empty log', async () => {
		vi.stubGlobal('navigator', { userAgent: 'TestAgent/1.0', language: 'en' });
		const requests = fakeFetch(() => ({ status: 200, body: { id: 'r1' } }));
		await sendSupportReport();
		expect(requests[0]).toMatchObject({
			method: 'POST',
			path: '/support',
			body: { info: 'Launcher ?\nClient: ? (?)\nFolder: ?\nLast error: none\nTestAgent/1.0', log: '' }
		});
	});
});

describe('inside the launcher', () => {
	it('the support report reads the store, the version and the log', async () => {
		vi.stubGlobal('navigator', { userAgent: 'WebKit', language: 'en' });
		const host = new FakeHost().on('shell:app.version', () => '0.7.1').on('support_log', () => 'line 1\nline 2');
		vi.stubGlobal('window', { __LAUNCHER_HOST__: host });
		game.update((s) => ({
			...s,
			manifest: { version: '3.4.0', executable: 'x', files: [], baseUrl: '', realmlist: '' },
			check: { state: 'update', installDir: 'C:\\Games', plan: { files: [], bytes: 0 } },
			error: 'network'
		}));
		expect(await supportInfo()).toBe('Launcher 0.7.1\nClient: 3.4.0 (update)\nFolder: C:\\Games\nLast error: network\nWebKit');
		const requests = fakeFetch(() => ({ status: 204 }));
		await sendSupportReport();
		expect(requests[0].body.log).toBe('line 1\nline 2');
		expect(get(game).error).toBe('network');
	});

	it('settings are sent flat, with exactly the four options', async () => {
		const host = new FakeHost();
		vi.stubGlobal('window', { __LAUNCHER_HOST__: host });
		await settingsSetOptions({ minimizeOnLaunch: false, bandwidthMbps: 5, autoUpdate: true, closeToTray: false, installDir: 'X' } as never);
		expect(host.calls).toEqual([
			{ name: 'settings_set_options', args: { minimizeOnLaunch: false, bandwidthMbps: 5, autoUpdate: true, closeToTray: false } }
		]);
	});
});
