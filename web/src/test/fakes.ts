// Small stand-ins for the browser view and the native shell, for unit tests.
import { vi } from 'vitest';
import type { Progress } from '../lib/types';

export class MemoryStorage implements Storage {
	private map = new Map<string, string>();
	get length() {
		return this.map.size;
	}
	clear() {
		this.map.clear();
	}
	getItem(key: string) {
		return this.map.get(key) ?? null;
	}
	key(i: number) {
		return [...this.map.keys()][i] ?? null;
	}
	removeItem(key: string) {
		this.map.delete(key);
	}
	setItem(key: string, value: string) {
		this.map.set(key, String(value));
	}
}

type Handler = (args: any) => unknown;

/** A bridge whose commands are scripted per test; every call is recorded. */
export class FakeHost {
	calls: { name: string; args: any }[] = [];
	handlers: Record<string, Handler> = {};
	private listeners = new Map<string, ((e: { event: string; payload: unknown }) => void)[]>();

	on(name: string, handler: Handler): this {
		this.handlers[name] = handler;
		return this;
	}

	invoke = async (name: string, args?: any) => {
		this.calls.push({ name, args });
		if (args === null || typeof args !== 'object' || Array.isArray(args)) throw `invalid args for ${name}: expected an object`;
		const handler = this.handlers[name];
		if (!handler) return null;
		return await handler(args);
	};

	listen = async (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
		const list = this.listeners.get(event) ?? [];
		list.push(handler);
		this.listeners.set(event, list);
		return () => this.listeners.set(event, (this.listeners.get(event) ?? []).filter((h) => h !== handler));
	};

	emit(event: string, payload: unknown) {
		for (const h of this.listeners.get(event) ?? []) h({ event, payload });
	}

	names(): string[] {
		return this.calls.map((c) => c.name);
	}
}

export interface FakeResponse {
	status: number;
	body?: unknown;
	/** Raw text instead of JSON. */
	text?: string;
}

export type Route = (method: string, path: string, init: RequestInit) => FakeResponse | 'network-error';

/** Replaces fetch; `requests` keeps what the page sent. */
export function fakeFetch(route: Route) {
	const requests: { method: string; path: string; headers: Record<string, string>; body: any }[] = [];
	const fn = vi.fn(async (input: string, init: RequestInit = {}) => {
		const url = new URL(input);
		const path = url.pathname.replace(/^\/api\/launcher/, '') + url.search;
		const method = init.method ?? 'GET';
		const headers = (init.headers ?? {}) as Record<string, string>;
		requests.push({ method, path, headers, body: init.body ? JSON.parse(String(init.body)) : undefined });
		const answer = route(method, path, init);
		if (answer === 'network-error') throw new TypeError('Failed to fetch');
		const text = answer.text ?? (answer.body === undefined ? '' : JSON.stringify(answer.body));
		return new Response(answer.status === 204 ? null : text, { status: answer.status });
	});
	vi.stubGlobal('fetch', fn);
	return requests;
}

/** An install-progress event: the download of one file unless told otherwise. */
export const progressEvent = (p: Partial<Progress> = {}): Progress => ({
	phase: 'download',
	file: 'Data/a.MPQ',
	verdict: null,
	doneBytes: 0,
	totalBytes: 0,
	filesDone: 0,
	filesTotal: 1,
	...p
});
