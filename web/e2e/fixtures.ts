// A small fake of the game's web service (a loopback HTTP server per worker) and of the native shell
// (a bridge object injected before the page's scripts, like the launcher does).
import { test as base, expect, type Locator, type Page } from '@playwright/test';
import { readFile } from 'node:fs/promises';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';
import { ARTICLE_SLUG, article, PLAYERS, RUNS } from './community-data';

export const TOKEN_KEY = 'launcher-token';
/** The build and these tests read the same variable. */
export const SITE = process.env.VITE_SITE_ORIGIN || 'http://127.0.0.1:47800';

export interface ServiceRequest {
	method: string;
	path: string;
	auth: string | null;
	body: any;
}

/** 'hang' accepts the request and never answers, like a service that is stuck; `until` holds the answer until the test lets it go. */
type Answer = { status: number; body?: unknown; until?: Promise<unknown> } | 'abort' | 'hang';

export interface Service {
	requests: ServiceRequest[];
	/** Per path (without query), an answer replacing the default one, or a rule that picks it per request. */
	answers: Record<string, Answer | ((request: ServiceRequest) => Answer)>;
	/** A picture served for every article picture; without it they fail to load. */
	media?: string;
}

export const ACCOUNT = {
	account: 'Kaelthar',
	elite: { wins: 12, needed: 25, rating: 2400, elite: false },
	ratings: [
		{ bracket: '3v3', label: '3v3', character: 'Kael', rating: 2114, rank: 'duelist', rankName: 'Duelist' },
		{ bracket: '2v2', label: '2v2', character: 'Kael', rating: 1876, rank: 'rival', rankName: 'Rival' },
		{ bracket: 'shuffle', label: 'Solo Shuffle', character: 'Mirelle', rating: 1702 }
	],
	bestKey: { dungeon: 'Ashen Vault', level: 17 }
};

export const MANIFEST = {
	version: '3.4.0',
	executable: 'Duskhollow.exe',
	files: [{ path: 'Duskhollow.exe', size: 1000, sha256: 'a'.repeat(64) }],
	baseUrl: 'http://127.0.0.1:47800/client/',
	realmlist: 'logon.duskhollow.test'
};

const DAY = 86_400_000;

export function homeFeed(over: Record<string, unknown> = {}) {
	return {
		season: { number: 7, endsAt: new Date(Date.now() + 12.5 * DAY).toISOString() },
		maintenance: null,
		news: [],
		...over
	};
}

function defaults(path: string, method: string, auth: string | null, body: any): Answer {
	switch (`${method} ${path}`) {
		case 'POST /session':
			return body?.username === 'kaelthar' && body?.password === 'ember pass'
				? { status: 200, body: { token: 'tok-123', account: 'kaelthar' } }
				: { status: 401, body: { error: 'invalid_credentials' } };
		case 'DELETE /session':
			return { status: 204 };
		case 'GET /me':
			return auth === 'Bearer tok-123' ? { status: 200, body: ACCOUNT } : { status: 401, body: { error: 'not_logged_in' } };
		case 'GET /realm':
			return { status: 200, body: { name: 'Ashfall', online: true, players: 1284 } };
		case 'GET /home':
			return { status: 200, body: homeFeed() };
		case 'GET /manifest':
			return { status: 200, body: MANIFEST };
		case 'POST /support':
			return { status: 204 };
		case 'POST /ticket':
			return { status: 200, body: { ticket: 'TICKET-1', account: 'kaelthar' } };
		case 'GET /leaderboard':
			return { status: 200, body: { season: 7, runs: RUNS } };
		default:
			if (method === 'GET' && path.startsWith('/player/')) {
				const name = decodeURIComponent(path.slice('/player/'.length));
				const player = PLAYERS[name];
				return player ? { status: 200, body: player } : { status: 404, body: { error: 'not_found' } };
			}
			if (method === 'GET' && path === `/news/${ARTICLE_SLUG}`) return { status: 200, body: article() };
			return { status: 404, body: { error: 'not_found' } };
	}
}

const CORS = {
	'Access-Control-Allow-Origin': '*',
	'Access-Control-Allow-Headers': 'Authorization, Content-Type',
	'Access-Control-Allow-Methods': 'GET, POST, DELETE, OPTIONS'
};

const API = '/api/launcher';
/** A picture the realm could serve for an article. */
export const COVER = 'static/art/screens/mythic.webp';

/** This worker's fake of the realm's site: a real HTTP server on loopback, answering for the test
 * that runs now. The browser reaches it at SITE through a host mapping, so the page meets what it
 * meets in the launcher: real preflights, connections refused or held, pictures served. */
class SiteHost {
	current: Service | null = null;
	private readonly sockets = new Set<Socket>();
	private constructor(
		private readonly server: Server,
		readonly port: number
	) {
		server.on('connection', (socket) => {
			this.sockets.add(socket);
			socket.on('close', () => this.sockets.delete(socket));
		});
	}

	static async start(): Promise<SiteHost> {
		let host: SiteHost | undefined;
		const server = createServer((req, res) => {
			host!.answer(req, res).catch((e) => {
				console.error('fake site:', e);
				req.socket.destroy();
			});
		});
		await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
		host = new SiteHost(server, (server.address() as AddressInfo).port);
		return host;
	}

	/** What is still open from the test that ended (a held or hanging answer) goes with it. */
	endTest(): void {
		this.current = null;
		for (const socket of this.sockets) socket.destroy();
	}

	async close(): Promise<void> {
		this.endTest();
		await new Promise((done) => this.server.close(done));
	}

	private async answer(req: IncomingMessage, res: ServerResponse): Promise<void> {
		const service = this.current;
		const url = new URL(req.url ?? '/', SITE);
		// no fake set up: like a realm that is not there
		if (!service) return void req.socket.destroy();
		if (url.pathname.startsWith('/media/')) {
			if (!service.media) return void req.socket.destroy();
			const picture = await readFile(service.media);
			res.writeHead(200, { 'Content-Type': 'image/webp', 'Content-Length': picture.length, Connection: 'close' });
			return void res.end(picture);
		}
		if (!url.pathname.startsWith(API + '/')) {
			res.writeHead(404, { Connection: 'close' });
			return void res.end();
		}
		if (req.method === 'OPTIONS') {
			res.writeHead(204, { ...CORS, Connection: 'close' });
			return void res.end();
		}
		const chunks: Buffer[] = [];
		for await (const chunk of req) chunks.push(chunk as Buffer);
		const raw = Buffer.concat(chunks).toString('utf8');
		const method = req.method ?? 'GET';
		const path = url.pathname.slice(API.length);
		const auth = req.headers.authorization ?? null;
		const body = raw ? JSON.parse(raw) : undefined;
		const seen: ServiceRequest = { method, path: path + url.search, auth, body };
		service.requests.push(seen);
		const given = service.answers[`${method} ${path}`] ?? service.answers[path];
		const answer = (typeof given === 'function' ? given(seen) : given) ?? defaults(path, method, auth, body);
		// A connection closed without an answer; never reused, so the browser cannot send it again.
		if (answer === 'abort') return void req.socket.destroy();
		if (answer === 'hang') return;
		await answer.until;
		if (this.current !== service) return;
		res.writeHead(answer.status, { ...CORS, 'Content-Type': 'application/json', Connection: 'close' });
		res.end(answer.status === 204 ? '' : JSON.stringify(answer.body ?? {}));
	}
}

let site: SiteHost | undefined;

/** Every spec's `test`: its browser sends SITE's requests to this worker's fake site. */
export const test = base.extend<{ siteTest: void }, { siteHost: SiteHost }>({
	siteHost: [
		async ({}, use) => {
			site = await SiteHost.start();
			await use(site);
			await site.close();
			site = undefined;
		},
		{ scope: 'worker' }
	],
	launchOptions: [
		async ({ launchOptions, siteHost }, use) => {
			const rule = `--host-resolver-rules=MAP ${new URL(SITE).host} 127.0.0.1:${siteHost.port}`;
			await use({ ...launchOptions, args: [...(launchOptions.args ?? []), rule] });
		},
		{ scope: 'worker' }
	],
	siteTest: [
		async ({ siteHost }, use) => {
			await use();
			siteHost.endTest();
		},
		{ auto: true }
	]
});

/** Fakes the realm's site for this test: its API answers (the defaults, or those given) and,
 * when `media` names a picture, the articles' pictures. */
export async function fakeService(answers: Service['answers'] = {}, options: { media?: string } = {}): Promise<Service> {
	if (!site) throw new Error("fakeService: the test file must import 'test' from ./fixtures");
	const service: Service = { requests: [], answers: { ...answers }, media: options.media };
	site.current = service;
	return service;
}

/** An answer held until the test opens the gate: a state shown only while a request is pending
 * is then seen on any machine, however busy. */
export function gate(): { until: Promise<unknown>; open: () => void } {
	let open = () => {};
	const until = new Promise((done) => (open = () => done(null)));
	return { until, open };
}

/** Scripted answers of the fake shell: a value, a rejection, or a call held until released. */
export type HostAnswer = unknown | { reject: unknown } | { hold: true };

export async function installHost(page: Page, commands: Record<string, HostAnswer> = {}): Promise<void> {
	await page.addInitScript((scripted) => {
		const w = window as any;
		const listeners: Record<string, ((e: unknown) => void)[]> = {};
		const held: Record<string, { resolve: (v: unknown) => void; reject: (e: unknown) => void }> = {};
		w.__host = {
			calls: [] as { name: string; args: unknown }[],
			commands: scripted,
			emit(event: string, payload: unknown) {
				for (const h of listeners[event] ?? []) h({ event, payload });
			},
			release(name: string, outcome: { value?: unknown; reject?: unknown } = {}) {
				const h = held[name];
				delete held[name];
				if ('reject' in outcome) h?.reject(outcome.reject);
				else h?.resolve(outcome.value ?? null);
			},
			held: () => Object.keys(held)
		};
		w.__LAUNCHER_HOST__ = {
			async invoke(name: string, args?: unknown) {
				w.__host.calls.push({ name, args });
				// like the launcher's bridge: arguments are always one object
				if (args === null || typeof args !== 'object' || Array.isArray(args)) throw `invalid args for ${name}: expected an object`;
				const answer = w.__host.commands[name];
				if (answer && typeof answer === 'object' && 'reject' in answer) throw answer.reject;
				if (answer && typeof answer === 'object' && 'hold' in answer)
					return new Promise((resolve, reject) => (held[name] = { resolve, reject }));
				return answer === undefined ? null : structuredClone(answer);
			},
			async listen(event: string, handler: (e: unknown) => void) {
				(listeners[event] ??= []).push(handler);
				return () => {
					listeners[event] = (listeners[event] ?? []).filter((h) => h !== handler);
				};
			}
		};
	}, commands as Record<string, unknown>);
}

/** Sends a progress event as the shell does: only once the page has asked for the run it belongs
 * to (the call is held), so the event never races the page's own start of the run. */
export async function emitProgress(page: Page, payload: object): Promise<void> {
	await expect.poll(() => page.evaluate(() => (window as any).__host.held() as string[])).toContain('game_sync');
	await page.evaluate((p) => (window as any).__host.emit('install-progress', p), payload);
}

export async function hostCalls(page: Page, name?: string): Promise<{ name: string; args: any }[]> {
	const calls = await page.evaluate(() => (window as any).__host.calls as { name: string; args: any }[]);
	return name ? calls.filter((c) => c.name === name) : calls;
}

export async function signIn(page: Page): Promise<void> {
	await page.addInitScript((key) => localStorage.setItem(key, 'tok-123'), TOKEN_KEY);
}

/** Signed in, with these answers from the host and the service, on the home page. */
export async function openHome(page: Page, commands: Record<string, HostAnswer> = {}, answers: Service['answers'] = {}) {
	await signIn(page);
	await installHost(page, commands);
	const service = await fakeService(answers);
	await page.goto('/home');
	return service;
}

export const check = (state: string, bytes = 0) => ({
	state,
	installDir: 'C:\\Games\\Duskhollow',
	plan: { files: [], bytes }
});

/** For the specs of what the pages do rather than how they look or move: the pages as a player
 * who asked the system for reduced motion sees them (no entrances, no embers). A load then draws
 * a few frames instead of a second of them, about a fifth of these specs' time. The axe tests
 * use it too. The look, login and conditions specs keep the motion on. */
export const STILL = { reducedMotion: 'reduce' } as const;

/** Waits until the page is still: fonts loaded, every finite animation run out, then two frames
 * drawn. Endless ones (a spinner) are left running. */
export async function settled(page: Page): Promise<void> {
	await page.evaluate(async () => {
		await document.fonts.ready;
		const moving = () =>
			document.getAnimations().filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity);
		for (let left = moving(); left.length > 0; left = moving()) await Promise.all(left.map((a) => a.finished.catch(() => null)));
		await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
	});
}

/** Elements whose own text is cut off by their box. */
export async function clippedText(page: Page): Promise<string[]> {
	return page.evaluate(() => {
		const out: string[] = [];
		for (const el of Array.from(document.querySelectorAll<HTMLElement>('body *'))) {
			const ownText = Array.from(el.childNodes).some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim());
			// the router's announcer is hidden on purpose once a client-side navigation has happened
			if (!ownText || el.closest('[aria-hidden="true"], .sr-only, .summary, #svelte-announcer')) continue;
			const style = getComputedStyle(el);
			if (style.display === 'none' || style.visibility === 'hidden') continue;
			const rect = el.getBoundingClientRect();
			if (rect.width === 0) continue;
			const horizontally = el.scrollWidth > el.clientWidth + 1 && style.overflowX !== 'visible';
			const vertically = el.scrollHeight > el.clientHeight + 1 && style.overflowY !== 'visible';
			// what a scrolling panel holds below its fold is reached by scrolling, not cut off
			const scrolled = (() => {
				for (let a = el.parentElement; a; a = a.parentElement) if (/(auto|scroll)/.test(getComputedStyle(a).overflowY)) return true;
				return false;
			})();
			const offscreen = !scrolled && (rect.right > window.innerWidth + 1 || rect.bottom > window.innerHeight + 1 || rect.left < -1);
			if (horizontally || vertically || offscreen) out.push(`${el.tagName.toLowerCase()}.${el.className}: ${el.textContent?.trim().slice(0, 60)}`);
		}
		return out;
	});
}

/** Keeps what the page writes to the clipboard in window.__clipboard (headless clipboards are unreliable). */
export async function recordClipboard(page: Page): Promise<void> {
	await page.addInitScript(() => {
		Object.defineProperty(navigator, 'clipboard', {
			configurable: true,
			value: { writeText: async (text: string) => void ((window as any).__clipboard = text) }
		});
	});
}

/** Chooses an entry of one of the page's own drop-downs, as a player would: open, then click. */
export async function pick(combobox: Locator, label: string): Promise<void> {
	await combobox.click();
	await combobox.page().getByRole('option', { name: label, exact: true }).click();
}
