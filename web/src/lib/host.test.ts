import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost, MemoryStorage } from '../test/fakes';
import { ApiError } from './errors';
import { describeError, gameOptionsGet, isHost, settingsGet, settingsSetOptions, supportLog, traySetLabels } from './host';

beforeEach(() => {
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

});

describe('inside the launcher', () => {
	it('settings are sent flat, with exactly the four options', async () => {
		const host = new FakeHost();
		vi.stubGlobal('window', { __LAUNCHER_HOST__: host });
		await settingsSetOptions({ minimizeOnLaunch: false, bandwidthMbps: 5, autoUpdate: true, closeToTray: false, installDir: 'X' } as never);
		expect(host.calls).toEqual([
			{ name: 'settings_set_options', args: { minimizeOnLaunch: false, bandwidthMbps: 5, autoUpdate: true, closeToTray: false } }
		]);
	});
});
