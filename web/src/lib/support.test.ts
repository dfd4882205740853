import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost, fakeFetch, MemoryStorage } from '../test/fakes';
import { Game } from './game.svelte';
import { sendSupportReport, supportInfo } from './support';

beforeEach(() => {
	vi.stubGlobal('localStorage', new MemoryStorage());
	vi.stubGlobal('sessionStorage', new MemoryStorage());
});

afterEach(() => {
	vi.unstubAllGlobals();
	vi.restoreAllMocks();
});

describe('the support report', () => {
	it('outside the launcher carries the five lines and an empty log', async () => {
		vi.stubGlobal('navigator', { userAgent: 'TestAgent/1.0', language: 'en' });
		const requests = fakeFetch(() => ({ status: 200, body: { id: 'r1' } }));
		await sendSupportReport(new Game());
		expect(requests[0]).toMatchObject({
			method: 'POST',
			path: '/support',
			body: { info: 'Launcher ?\nClient: ? (?)\nFolder: ?\nLast error: none\nTestAgent/1.0', log: '' }
		});
	});

	it('inside the launcher reads the state, the version and the log', async () => {
		vi.stubGlobal('navigator', { userAgent: 'WebKit', language: 'en' });
		const host = new FakeHost().on('shell:app.version', () => '0.7.1').on('support_log', () => 'line 1\nline 2');
		vi.stubGlobal('window', { __LAUNCHER_HOST__: host });
		const game = new Game();
		game.manifest = { version: '3.4.0', executable: 'x', files: [], baseUrl: '', realmlist: '' };
		game.check = { state: 'update', installDir: 'C:\\Games', plan: { files: [], bytes: 0 } };
		game.error = 'network';
		expect(await supportInfo(game)).toBe('Launcher 0.7.1\nClient: 3.4.0 (update)\nFolder: C:\\Games\nLast error: network\nWebKit');
		const requests = fakeFetch(() => ({ status: 204 }));
		await sendSupportReport(game);
		expect(requests[0].body.log).toBe('line 1\nline 2');
		expect(game.error).toBe('network');
	});
});
