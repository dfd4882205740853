import { describe, expect, it } from 'vitest';
import { initialGameState, type GameState } from '$lib/game.svelte';
import { maintenanceBack, maintenanceText, newsLink, seasonText, splitNews, stateView } from './home';
import { translator } from '$lib/i18n/text';
import type { HomeFeed, NewsItem } from '$lib/types';

const tr = translator('en');
const HOUR = 3_600_000;
const NOW = Date.parse('2026-03-10T11:00:00');
const at = (hours: number) => new Date(NOW + hours * HOUR).toISOString();

const feed = (over: Partial<HomeFeed>): HomeFeed => ({ season: { number: 4 }, news: [], ...over });

describe('season text', () => {
	it.each([
		{ endsAt: null, text: 'home.season_number' },
		{ endsAt: at(20), text: 'home.season_last_day' },
		{ endsAt: at(-1), text: 'home.season_last_day' },
		{ endsAt: at(-30), text: 'home.season_number' },
		{ endsAt: at(24 * 12 + 1), text: 'home.season_ends' }
	])('season ending $endsAt shows $text', ({ endsAt, text }) => {
		const keys = translator('en');
		const used: string[] = [];
		const spy = ((key: string, params?: Record<string, unknown>) => (used.push(key), keys(key, params))) as typeof keys;
		seasonText(feed({ season: { number: 4, endsAt } }), NOW, spy);
		expect(used).toEqual([text]);
	});

	it('counts days left rounded up', () => {
		expect(seasonText(feed({ season: { number: 4, endsAt: at(24 * 12 + 1) } }), NOW, tr)).toContain('13');
		expect(seasonText(null, NOW, tr)).toBeNull();
	});
});

describe('maintenance notice', () => {
	const m = (startsAt: string, endsAt?: string, text?: string) => feed({ maintenance: { startsAt, endsAt, text } });
	const time = (h: number) => new Date(NOW + h * HOUR).toLocaleTimeString('en', { hour: '2-digit', minute: '2-digit' });

	it.each([
		{ name: 'running with an end', f: m(at(-1), at(1)), out: `Maintenance under way, back around ${time(1)}.` },
		{ name: 'running without an end', f: m(at(-1)), out: 'Maintenance under way.' },
		{ name: 'over', f: m(at(-2), at(-0.01)), out: null },
		{ name: 'in 90 minutes', f: m(at(1.5), at(3)), out: 'Maintenance in 1 h 30.' },
		{ name: 'with its own text', f: m(at(-1), undefined, 'Patch 4.2.'), out: 'Maintenance under way. Patch 4.2.' },
		{ name: 'none', f: feed({}), out: null }
	])('$name', ({ f, out }) => {
		expect(maintenanceText(f, NOW, tr, 'en')).toBe(out);
	});

	it('more than a day ahead names the date and times', () => {
		const text = maintenanceText(m(at(48), at(50)), NOW, tr, 'en');
		expect(text).toMatch(/^Maintenance planned on 12 March from .+ to .+\.$|^Maintenance planned on March 12 from .+ to .+\.$/);
	});
});

describe('news', () => {
	const item = (over: Partial<NewsItem>): NewsItem => ({
		id: 1,
		title: 't',
		summary: 's',
		category: 'arena',
		publishedAt: at(0),
		pinned: false,
		...over
	});
	const site = (path: string) => `https://site/en${path}`;

	it.each([
		{ over: { slug: 'patch-4', url: 'https://site/en/news/patch-4' }, link: { href: '/article?slug=patch-4', internal: true } },
		{ over: { slug: 'patch 4', url: 'https://site/news/patch 4' }, link: { href: '/article?slug=patch%204', internal: true } },
		{ over: { slug: 'patch-4', url: 'https://other/blog/patch-4' }, link: { href: 'https://other/blog/patch-4', internal: false } },
		{ over: { slug: 'patch-4' }, link: { href: 'https://site/en/arena', internal: false } },
		{ over: { category: 'mythic' as const }, link: { href: 'https://site/en/mythic-plus', internal: false } }
	])('link of $over', ({ over, link }) => {
		expect(newsLink(item(over), site)).toEqual(link);
	});

	it('features the first pinned item and keeps at most three others in order', () => {
		const list = [1, 2, 3, 4, 5].map((id) => item({ id, pinned: id === 3 }));
		const { featured, others } = splitNews(list);
		expect(featured?.id).toBe(3);
		expect(others.map((n) => n.id)).toEqual([1, 2, 4]);
		expect(splitNews([item({ id: 9 })])).toEqual({ featured: expect.objectContaining({ id: 9 }), others: [] });
	});
});

describe('state area', () => {
	const checked = (state: 'install' | 'update' | 'play', over: Partial<GameState> = {}, plan = { bytes: 2048, heldBytes: 0 }): GameState => ({
		...initialGameState(),
		check: { state, installDir: '/games/dh', plan: { files: [], ...plan } },
		...over
	});
	const realm = (online: boolean) => ({ name: 'Ashfall', online });

	it.each([
		{ name: 'a failed play keeps the state that holds, the failure alone in red', s: checked('play', { error: 'unreachable' }), view: { title: 'The game is up to date', detail: "Cannot reach the realm's website.", tone: 'error', errorTitle: false } },
		{ name: 'a failed check names the failure in the title', s: { ...initialGameState(), error: 'unreachable' }, view: { title: 'The game is not available right now', errorTitle: true } },
		{ name: 'a disk failure with figures says them', s: checked('install', { error: 'disk', failedRun: { code: 'disk', task: 'sync', space: { needed: 5 * 2 ** 30, free: 2 ** 30 } } }), view: { detail: "Not enough space on the game folder's disk: 5.0 GB to download, 1.0 GB free. Free some space or choose another folder." } },
		{ name: 'an install says where it will go', s: checked('install'), view: { title: 'The game is not installed yet', detail: '2.0 KB to download · will be installed in /games/dh', bar: null } },
		{ name: 'partial files make it paused', s: checked('install', {}, { bytes: 4096, heldBytes: 1024 }), view: { title: 'Paused · 25 %', detail: '1.0 KB of 4.0 KB already downloaded', bar: 25 } },
		{ name: 'a maintenance with an end says when the realm is back', s: checked('play'), back: '06:59', realm: realm(false), view: { title: 'Realm offline', detail: 'Maintenance under way: back around 06:59.' } },
		{ name: 'an offline realm without one', s: checked('play'), realm: realm(false), view: { detail: 'It will be back very soon.' } }
	])('$name', ({ s, back, realm, view }) => {
		expect(stateView(s, realm ?? null, null, tr, 'en', back ?? null)).toMatchObject(view);
	});

	it('the end of a maintenance under way is the time the realm is back', () => {
		expect(maintenanceBack(feed({ maintenance: { startsAt: at(-1), endsAt: at(2) } }), NOW, 'en')).toBe(
			new Date(NOW + 2 * HOUR).toLocaleTimeString('en', { hour: '2-digit', minute: '2-digit' })
		);
		expect(maintenanceBack(feed({ maintenance: { startsAt: at(1), endsAt: at(2) } }), NOW, 'en')).toBeNull();
		expect(maintenanceBack(feed({ maintenance: { startsAt: at(-1) } }), NOW, 'en')).toBeNull();
	});
});
