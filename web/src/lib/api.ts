// Client of the game's web service and links to its site.
import { ApiError } from './errors';
import { i18n } from './i18n';
import { session } from './session.svelte';
import type { Account, Article, HomeFeed, Leaderboard, Manifest, Player, RealmStatus, Ticket } from './types';

export { ApiError };

export const SITE_ORIGIN: string = (import.meta.env.VITE_SITE_ORIGIN as string | undefined) || 'http://127.0.0.1:47800';
const API_BASE = '/api/launcher';
const TOKEN_KEY = 'launcher-token';

/** A service that accepts the connection but never answers must not leave a page busy forever. */
export const REQUEST_TIMEOUT_MS = 15_000;
let requestTimeoutMs = REQUEST_TIMEOUT_MS;

/** Lets tests wait less than a real player would. */
export function setRequestTimeoutForTests(ms: number | null): void {
	requestTimeoutMs = ms ?? REQUEST_TIMEOUT_MS;
}


// ---- token storage ----

function storage(kind: 'local' | 'session'): Storage | null {
	try {
		return (kind === 'local' ? globalThis.localStorage : globalThis.sessionStorage) ?? null;
	} catch {
		return null;
	}
}

export function readToken(): string | null {
	for (const kind of ['local', 'session'] as const) {
		try {
			const value = storage(kind)?.getItem(TOKEN_KEY);
			if (value) return value;
		} catch {
			// a refused store holds nothing
		}
	}
	return null;
}

export function clearToken(): void {
	for (const kind of ['local', 'session'] as const) {
		try {
			storage(kind)?.removeItem(TOKEN_KEY);
		} catch {
			// nothing to clear
		}
	}
}

function storeToken(token: string, remember: boolean): void {
	try {
		storage(remember ? 'local' : 'session')?.setItem(TOKEN_KEY, token);
	} catch {
		// the session then ends with this page
	}
}

// ---- requests ----

function isAccountPath(path: string): boolean {
	return path === '/me' || path.startsWith('/me?');
}

export async function apiRequest<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
	const headers: Record<string, string> = {};
	const token = readToken();
	if (token) headers['Authorization'] = `Bearer ${token}`;
	if (body !== undefined) headers['Content-Type'] = 'application/json';

	// One deadline for the whole exchange, the body included.
	const controller = new AbortController();
	const timer = setTimeout(() => controller.abort(), requestTimeoutMs);
	try {
		let response: Response;
		try {
			response = await fetch(SITE_ORIGIN + API_BASE + path, {
				method,
				headers,
				body: body === undefined ? undefined : JSON.stringify(body),
				signal: controller.signal
			});
		} catch {
			throw new ApiError('unreachable');
		}
		if (response.status === 204) return undefined as T;

		let data: any;
		try {
			data = await response.json();
		} catch {
			if (controller.signal.aborted) throw new ApiError('unreachable');
			data = {};
		}
		if (response.status < 200 || response.status > 299) {
			const code = data !== null && typeof data === 'object' && typeof data.error === 'string' && data.error ? data.error : 'unavailable';
			if (response.status === 401 && isAccountPath(path)) clearToken();
			// Any other request keeps the token (the account request decides), but the player goes
			// back to the login, which asks the account request.
			else if (response.status === 401 && code === 'not_logged_in' && token) session.expired = true;
			const reason = typeof data?.reason === 'string' ? data.reason.slice(0, 300) : undefined;
			throw new ApiError(code, reason);
		}
		return data as T;
	} finally {
		clearTimeout(timer);
	}
}

function withLocale(path: string): string {
	return `${path}${path.includes('?') ? '&' : '?'}locale=${i18n.locale}`;
}

// ---- operations ----

export async function login(username: string, password: string, remember: boolean): Promise<Account | string | undefined> {
	const answer = await apiRequest<{ token: string; account?: Account | string }>('POST', '/session', {
		username,
		password,
		remember
	});
	clearToken();
	if (answer?.token) storeToken(answer.token, remember);
	return answer?.account;
}

export async function logout(): Promise<void> {
	try {
		await apiRequest('DELETE', '/session');
	} finally {
		clearToken();
	}
}

export const fetchAccount = () => apiRequest<Account>('GET', withLocale('/me'));
export const fetchRealm = () => apiRequest<RealmStatus>('GET', '/realm');
export const fetchHome = () => apiRequest<HomeFeed>('GET', withLocale('/home'));
export const fetchManifest = () => apiRequest<Manifest>('GET', '/manifest');
export const requestTicket = (version: string) => apiRequest<Ticket>('POST', '/ticket', { version });
export const fetchPlayer = (name: string) => apiRequest<Player>('GET', withLocale(`/player/${encodeURIComponent(name)}`));
export const fetchLeaderboard = (board: string) => apiRequest<Leaderboard>('GET', withLocale(`/leaderboard?board=${board}`));
export const fetchArticle = (slug: string) => apiRequest<Article>('GET', withLocale(`/news/${encodeURIComponent(slug)}`));
export const sendSupport = (info: string, log: string) => apiRequest('POST', '/support', { info, log });

/** Address of a page of the game's site in the interface language. */
export function siteLink(path: string): string {
	return `${SITE_ORIGIN}/${i18n.locale}${path}`;
}
