import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../test/fakes';
import { LauncherUpdate } from './launcher-update.svelte';
import type { UpdaterEvent } from './types';

// The events exactly as the shell sends them while it downloads an update.
const started = (contentLength: number | null): UpdaterEvent => ({ event: 'Started', data: { contentLength } });
const chunk = (chunkLength: number): UpdaterEvent => ({ event: 'Progress', data: { chunkLength } });
const finished: UpdaterEvent = { event: 'Finished' };

describe('the launcher update', () => {
	let host: FakeHost;

	beforeEach(() => {
		host = new FakeHost()
			.on('shell:updater.check', () => ({ currentVersion: '0.7.1', version: '0.8.0', date: null, body: null, rawJson: {} }))
			.on('settings_get', () => ({ autoUpdate: false }));
		vi.stubGlobal('window', { __LAUNCHER_HOST__: host });
		vi.spyOn(console, 'error').mockImplementation(() => {});
	});

	afterEach(() => {
		vi.unstubAllGlobals();
		vi.restoreAllMocks();
	});

	/** Installs with the shell sending `events`; answers the figures shown after each. */
	async function install(update: LauncherUpdate, events: UpdaterEvent[], fail?: string) {
		const shown: (object | null)[] = [];
		host.on('shell:updater.install', () => {
			for (const e of events) {
				host.emit('updater-progress', e);
				shown.push(update.installing);
			}
			if (fail) throw fail;
			return null;
		});
		await update.install();
		return shown;
	}

	it.each([
		{
			name: 'a known length',
			events: [started(1024), chunk(512), chunk(256), chunk(256), finished],
			shown: [
				{ done: 0, total: 1024 },
				{ done: 512, total: 1024 },
				{ done: 768, total: 1024 },
				{ done: 1024, total: 1024 },
				{ done: 1024, total: 1024 }
			]
		},
		{
			name: 'no length from the server',
			events: [started(null), chunk(4096), finished],
			shown: [
				{ done: 0, total: 0 },
				{ done: 4096, total: 0 },
				{ done: 4096, total: 0 }
			]
		}
	])('with $name the figures follow the download, then the launcher restarts', async ({ events, shown }) => {
		const update = new LauncherUpdate(() => false);
		await update.check();
		expect(update.version).toBe('0.8.0');
		expect(await install(update, events)).toEqual(shown);
		expect(host.names()).toContain('shell:process.restart');
	});

	it('a failed install clears the figures and does not restart', async () => {
		const update = new LauncherUpdate(() => false);
		await update.check();
		await install(update, [started(1024), chunk(100)], 'updater: signature');
		expect(update.installing).toBeNull();
		expect(update.failed).toBe(true);
		expect(host.names()).not.toContain('shell:process.restart');
	});

	// A file that is not what the feed signed is not installed again as it was; any other failure may be retried.
	it.each([
		{ failure: 'updater: the update file does not match its signature', shown: 'refused', again: 0 },
		{ failure: "updater: the update's trusted comment does not match its signature", shown: 'refused', again: 0 },
		{ failure: 'updater: cannot write the update file', shown: 'failed', again: 1 }
	])('"$failure" is $shown', async ({ failure, shown, again }) => {
		const update = new LauncherUpdate(() => false);
		await update.check();
		await install(update, [started(10)], failure);
		expect(update.failure).toBe(shown);
		const before = host.names().filter((n) => n === 'shell:updater.install').length;
		await update.install();
		expect(host.names().filter((n) => n === 'shell:updater.install').length - before).toBe(again);
	});

	it('one the system packages bring is shown, never installed', async () => {
		host
			.on('settings_get', () => ({ autoUpdate: true }))
			.on('shell:updater.check', () => ({ currentVersion: '0.7.1', version: '0.8.0', rawJson: {}, packaged: true }));
		const update = new LauncherUpdate(() => false);
		await update.check();
		expect(update.version).toBe('0.8.0');
		expect(update.packaged).toBe(true);
		await update.install();
		expect(host.names()).not.toContain('shell:updater.install');
	});

	it('one that failed when it was last taken waits for the button, and says it failed', async () => {
		host
			.on('settings_get', () => ({ autoUpdate: true }))
			.on('shell:updater.check', () => ({
				currentVersion: '0.7.1',
				version: '0.8.0',
				date: null,
				body: null,
				rawJson: {},
				failedBefore: 'this update was installed, and the launcher is still 0.7.1'
			}));
		const update = new LauncherUpdate(() => false);
		await update.check();
		expect(update.version).toBe('0.8.0');
		expect(update.failed).toBe(true);
		expect(host.names()).not.toContain('shell:updater.install');
		await install(update, [started(10), chunk(10), finished]);
		expect(host.names()).toContain('shell:process.restart');
	});

	it('installs by itself when automatic updates are on, unless a game task runs', async () => {
		host.on('settings_get', () => ({ autoUpdate: true }));
		const busy = new LauncherUpdate(() => true);
		await busy.check();
		expect(host.names()).not.toContain('shell:updater.install');
		const idle = new LauncherUpdate(() => false);
		await idle.check();
		expect(host.names().filter((n) => n === 'shell:updater.install')).toHaveLength(1);
		expect(host.names()).toContain('shell:process.restart');
	});
});
