import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch, MemoryStorage } from '../test/fakes';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { apiRequest, ApiError, clearToken, login, logout, readToken, setRequestTimeoutForTests, SITE_ORIGIN, siteLink } from './api';
import { i18n } from './i18n';

let local: MemoryStorage;
let session: MemoryStorage;

beforeEach(() => {
	local = new MemoryStorage();
	session = new MemoryStorage();
	vi.stubGlobal('localStorage', local);
	vi.stubGlobal('sessionStorage', session);
});

afterEach(() => {
	vi.unstubAllGlobals();
});

async function failure(p: Promise<unknown>): Promise<string> {
	try {
		await p;
	} catch (e) {
		expect(e).toBeInstanceOf(ApiError);
		return (e as ApiError).code;
	}
	throw new Error('expected a failure');
}

describe('apiRequest answers', () => {
	it.each([
		{ name: 'error with a code', status: 403, text: '{"error":"banned"}', code: 'banned' },
		{ name: 'error with an unknown code', status: 418, text: '{"error":"teapot"}', code: 'teapot' },
		{ name: 'error without a code', status: 500, text: '{"message":"boom"}', code: 'unavailable' },
		{ name: 'error whose body is not JSON', status: 502, text: '<html>Bad gateway</html>', code: 'unavailable' },
		{ name: 'error with a JSON null body', status: 503, text: 'null', code: 'unavailable' }
	])('$name fails with $code', async ({ status, text, code }) => {
		fakeFetch(() => ({ status, text }));
		expect(await failure(apiRequest('GET', '/realm'))).toBe(code);
	});

	it.each([
		{ name: 'success with JSON', status: 200, text: '{"name":"Ashfall"}', value: { name: 'Ashfall' } },
		{ name: 'success whose body is not JSON', status: 200, text: 'hello', value: {} },
		{ name: '204 even where a record is expected', status: 204, text: '', value: undefined }
	])('$name', async ({ status, text, value }) => {
		fakeFetch(() => ({ status, text }));
		expect(await apiRequest('GET', '/me?locale=en')).toEqual(value);
	});

	it('a request without an HTTP answer is "unreachable"', async () => {
		fakeFetch(() => 'network-error');
		expect(await failure(apiRequest('GET', '/realm'))).toBe('unreachable');
	});

	it('sends the path under the API base, JSON bodies and the bearer token', async () => {
		local.setItem('launcher-token', 'tok-local');
		session.setItem('launcher-token', 'tok-session');
		const requests = fakeFetch(() => ({ status: 200, body: {} }));
		await apiRequest('POST', '/ticket', { version: '1.2' });
		await apiRequest('GET', '/realm');
		expect(requests[0]).toMatchObject({
			method: 'POST',
			path: '/ticket',
			headers: { Authorization: 'Bearer tok-local', 'Content-Type': 'application/json' },
			body: { version: '1.2' }
		});
		expect(requests[1].headers).toEqual({ Authorization: 'Bearer tok-local' });
		const fetchMock = vi.mocked(fetch);
		expect(String(fetchMock.mock.calls[0][0])).toBe(`${SITE_ORIGIN}/api/launcher/ticket`);
	});
});

describe('token rules', () => {
	it.each([
		{ path: '/me?locale=fr', status: 401, cleared: true },
		{ path: '/me', status: 401, cleared: true },
		{ path: '/me?locale=fr', status: 403, cleared: false },
		{ path: '/ticket', status: 401, cleared: false },
		{ path: '/member', status: 401, cleared: false }
	])('$status on $path clears the token: $cleared', async ({ path, status, cleared }) => {
		local.setItem('launcher-token', 'tok');
		fakeFetch(() => ({ status, body: { error: 'not_logged_in' } }));
		expect(await failure(apiRequest('GET', path))).toBe('not_logged_in');
		expect(readToken()).toBe(cleared ? null : 'tok');
	});

	it.each([
		{ remember: true, inLocal: 'new', inSession: null },
		{ remember: false, inLocal: null, inSession: 'new' }
	])('login with remember $remember stores only in the chosen store', async ({ remember, inLocal, inSession }) => {
		local.setItem('launcher-token', 'old');
		session.setItem('launcher-token', 'old');
		const requests = fakeFetch(() => ({ status: 200, body: { token: 'new', account: 'kael' } }));
		expect(await login('kael', ' pw ', remember)).toBe('kael');
		expect(requests[0].body).toEqual({ username: 'kael', password: ' pw ', remember });
		expect(local.getItem('launcher-token')).toBe(inLocal);
		expect(session.getItem('launcher-token')).toBe(inSession);
	});

	it('a refused login keeps the old token', async () => {
		local.setItem('launcher-token', 'old');
		fakeFetch(() => ({ status: 401, body: { error: 'invalid_credentials' } }));
		expect(await failure(login('kael', 'x', true))).toBe('invalid_credentials');
		expect(readToken()).toBe('old');
	});

	it('logout clears the token even when the request fails', async () => {
		session.setItem('launcher-token', 'tok');
		fakeFetch(() => 'network-error');
		expect(await failure(logout())).toBe('unreachable');
		expect(readToken()).toBeNull();
	});

	it('storage that refuses access counts as empty', async () => {
		const refusing = {
			getItem: () => {
				throw new Error('denied');
			},
			removeItem: () => {
				throw new Error('denied');
			}
		};
		vi.stubGlobal('localStorage', refusing);
		vi.stubGlobal('sessionStorage', refusing);
		expect(readToken()).toBeNull();
		expect(() => clearToken()).not.toThrow();
		const requests = fakeFetch(() => ({ status: 200, body: {} }));
		await apiRequest('GET', '/realm');
		expect(requests[0].headers).toEqual({});
	});
});

describe('operations', () => {
	it('encode names and add the interface language', async () => {
		i18n.locale = 'ru';
		const requests = fakeFetch(() => ({ status: 200, body: {} }));
		const { fetchPlayer, fetchLeaderboard, fetchArticle } = await import('./api');
		await fetchPlayer('Ká el/1');
		await fetchLeaderboard('3v3');
		await fetchArticle('patch 1');
		expect(requests.map((r) => r.path)).toEqual([
			'/player/K%C3%A1%20el%2F1?locale=ru',
			'/leaderboard?board=3v3&locale=ru',
			'/news/patch%201?locale=ru'
		]);
	});

	it.each([
		{ lang: 'en', path: '', link: '/en' },
		{ lang: 'fr', path: '/status', link: '/fr/status' },
		{ lang: 'ru', path: '/arena?board=2v2', link: '/ru/arena?board=2v2' }
	] as const)('siteLink($path) in $lang', ({ lang, path, link }) => {
		i18n.locale = lang;
		expect(siteLink(path)).toBe(SITE_ORIGIN + link);
	});
});

describe('a service that never answers', () => {
	let server: Server;
	let base = '';
	const realFetch = globalThis.fetch;

	beforeEach(async () => {
		// Real HTTP on loopback: one path never answers, one sends its head and stalls the body.
		server = createServer((req, res) => {
			if (req.url?.includes('/stalled-body')) {
				res.writeHead(200, { 'Content-Type': 'application/json' });
				res.write('{"name":');
			}
		});
		await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
		base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
		vi.stubGlobal('fetch', (url: string, init: RequestInit) => realFetch(url.replace(SITE_ORIGIN, base), init));
		setRequestTimeoutForTests(300);
	});

	afterEach(async () => {
		setRequestTimeoutForTests(null);
		server.closeAllConnections();
		await new Promise((resolve) => server.close(resolve));
	});

	it.each(['/silent', '/stalled-body'])('%s ends as "unreachable" at the deadline', async (path) => {
		expect(await failure(apiRequest('GET', path))).toBe('unreachable');
	});
});
