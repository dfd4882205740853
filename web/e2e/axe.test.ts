// Every page state through axe in the three languages: WCAG 2.0/2.1 A and AA and best practice.
// A serious or critical violation fails. What axe cannot decide (mostly text over pictures and
// glass) lands in test-results/axe/ for a person to look at.
import AxeBuilder from '@axe-core/playwright';
import { expect, type Page } from '@playwright/test';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { ARTICLE_SLUG, PROFILE, RUNS, STANDINGS } from './community-data';
import { check, emitProgress, fakeService, homeFeed, hostCalls, installHost, MANIFEST, signIn, SITE, type HostAnswer, type Service, STILL, test, COVER } from './fixtures';

// The entrance animations would be caught half-faded.
test.use(STILL);

const LANGS = ['fr', 'en', 'ru'] as const;
const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];
const GIB = 1024 ** 3;
// The same axe, minified: the builder's default is the package's unminified build, twice the size
// to send into and compile in every page checked.
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const SETTINGS = { installDir: 'C:\\Games\\Duskhollow', minimizeOnLaunch: true, bandwidthMbps: 0, autoUpdate: false, closeToTray: true };
const OPTIONS = { display: 'windowed', resolution: '', vsync: true, maxFps: 0, sound: true, volume: 0.5 };
const FILES = [
	{ path: 'Duskhollow.exe', size: 1000, sha256: 'a'.repeat(64) },
	{ path: 'Data/common.MPQ', size: 2048, sha256: 'b'.repeat(64) }
];
const NEWS = homeFeed({
	maintenance: { startsAt: new Date(Date.now() + 86_400_000).toISOString(), endsAt: new Date(Date.now() + 90_000_000).toISOString() },
	news: [
		{ id: 1, slug: ARTICLE_SLUG, url: `${SITE}/en/news/${ARTICLE_SLUG}`, title: 'Season 7: the Ember Crown', summary: 'New dungeons.', category: 'mythic', publishedAt: new Date().toISOString(), pinned: true },
		{ id: 2, title: 'Arena weekend', summary: '', category: 'arena', publishedAt: new Date().toISOString(), pinned: false, url: `${SITE}/en/arena` }
	]
});

interface State {
	name: string;
	path: string;
	signedOut?: boolean;
	commands?: Record<string, HostAnswer>;
	answers?: Service['answers'];
	/** Brings the page into the state and waits until it is there. */
	reach: (page: Page) => Promise<unknown>;
}

const emit = (page: Page, p: object) => emitProgress(page, { file: 'Data/common.MPQ', verdict: null, filesDone: 0, filesTotal: 2, ...p });
const ready = (page: Page) => expect(page.locator('button.main')).toBeEnabled();

const STATES: State[] = [
	{
		name: 'login, after a refused password',
		path: '/',
		signedOut: true,
		reach: async (page) => {
			await page.locator('#username').fill('kaelthar');
			await page.locator('#password').fill('wrong');
			await page.locator('button[type=submit]').click();
			await expect(page.getByRole('alert')).toBeVisible();
		}
	},
	{ name: 'home, game absent', path: '/home', commands: { game_check: check('install', 3 * GIB) }, reach: ready },
	{ name: 'home, game ready with news', path: '/home', commands: { game_check: check('play') }, answers: { 'GET /home': { status: 200, body: NEWS } }, reach: ready },
	{
		name: 'home, downloading',
		path: '/home',
		commands: { game_check: check('update', GIB), game_sync: { hold: true } },
		reach: async (page) => {
			await ready(page);
			await page.locator('button.main').click();
			await expect.poll(() => page.evaluate(() => (window as any).__host.held())).toEqual(['game_sync']);
			await emit(page, { phase: 'download', doneBytes: GIB / 4, totalBytes: GIB });
			await expect(page.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '25');
		}
	},
	{
		name: 'home, after a failed install',
		path: '/home',
		commands: { game_check: check('update', GIB), game_sync: { reject: 'corrupt' } },
		reach: async (page) => {
			await ready(page);
			await page.locator('button.main').click();
			await expect(page.locator('.failed')).toBeVisible();
		}
	},
	{
		name: 'home, realm offline',
		path: '/home',
		commands: { game_check: check('play') },
		answers: { 'GET /realm': { status: 200, body: { name: 'Ashfall', online: false } } },
		reach: (page) => expect(page.locator('.state-title')).not.toHaveText(/…/)
	},
	{
		name: 'account menu open',
		path: '/home',
		commands: { game_check: check('play') },
		reach: async (page) => {
			await ready(page);
			await page.locator('.account .trigger').press('Enter');
			await expect(page.getByRole('menuitem').first()).toBeFocused();
		}
	},
	{
		name: 'options dialog, a drop-down open',
		path: '/home',
		commands: { game_check: check('play'), game_options_get: { options: OPTIONS, editable: true, running: false } },
		reach: async (page) => {
			await ready(page);
			await page.locator('button.options').click();
			await page.locator('#resolution').press('ArrowDown');
			await page.keyboard.press('ArrowDown');
			await expect(page.locator('#resolution-list li.active')).toHaveCount(1);
		}
	},
	{
		name: 'options dialog while the game runs',
		path: '/home',
		commands: { game_check: check('play'), game_options_get: { options: OPTIONS, editable: false, running: true } },
		reach: async (page) => {
			await ready(page);
			await page.locator('button.options').click();
			await expect(page.getByRole('dialog').locator('.note')).toBeVisible();
		}
	},
	{
		name: 'settings, language list open',
		path: '/settings',
		reach: async (page) => {
			await expect(page.locator('.about .mono')).toHaveText(/ 0\.7\.1$/);
			await page.locator('#language').press('ArrowDown');
			await expect(page.locator('#language-list li.active')).toHaveCount(1);
		}
	},
	{
		name: 'repair, under way',
		path: '/repair',
		commands: { game_check: check('play'), game_sync: { hold: true } },
		answers: { 'GET /manifest': { status: 200, body: { ...MANIFEST, files: FILES } } },
		reach: async (page) => {
			await expect.poll(async () => (await hostCalls(page, 'game_sync')).length).toBe(1);
			await emit(page, { phase: 'verify', file: 'Duskhollow.exe', verdict: 'ok', doneBytes: 1000, totalBytes: 3048, filesDone: 1 });
			await emit(page, { phase: 'verify', file: 'Data/common.MPQ', verdict: 'missing', doneBytes: 1000, totalBytes: 3048, filesDone: 2 });
			await emit(page, { phase: 'download', doneBytes: 1000, totalBytes: 2048, filesDone: 0, filesTotal: 1 });
			await expect(page.locator('.line')).toHaveCount(2);
		}
	},
	{
		name: 'repair, done',
		path: '/repair',
		commands: { game_check: check('play'), game_sync: null },
		reach: (page) => expect(page.locator('.outcome')).toBeVisible()
	},
	{ name: 'leaderboard of runs', path: '/boards', reach: (page) => expect(page.locator('li.run')).toHaveCount(RUNS.length) },
	{
		name: 'leaderboard of standings',
		path: '/boards',
		answers: { '/leaderboard': (r) => ({ status: 200, body: r.path.includes('board=mythic') ? { season: 7, runs: RUNS } : { season: 7, standings: STANDINGS } }) },
		reach: async (page) => {
			await page.locator('.pill').nth(1).click();
			await expect(page.locator('li.standing')).toHaveCount(STANDINGS.length);
		}
	},
	{ name: 'player', path: '/player?name=Maelis', reach: (page) => expect(page.locator('.match')).toHaveCount(6) },
	{ name: 'player without games', path: '/player?name=Quillwyn', reach: (page) => expect(page.locator('.bracket')).toHaveCount(2) },
	{ name: 'profile', path: '/profile', reach: (page) => expect(page.locator('a.character')).toHaveCount(PROFILE.characters.length) },
	{ name: 'article', path: `/article?slug=${ARTICLE_SLUG}`, reach: (page) => expect(page.locator('.prose h2')).toBeVisible() },
	{ name: 'unknown address', path: '/no-such-page', signedOut: true, reach: (page) => expect(page.locator('h1')).toHaveText('404') }
];

for (const state of STATES) {
	for (const lang of LANGS) {
		test(`${state.name} (${lang}) has no serious violation`, async ({ page }) => {
			await page.addInitScript((l) => localStorage.setItem('locale', l), lang);
			if (!state.signedOut) await signIn(page);
			await installHost(page, { 'shell:app.version': '0.7.1', settings_get: SETTINGS, ...state.commands });
			await fakeService({ 'GET /me': { status: 200, body: PROFILE }, ...state.answers }, { media: COVER });
			await page.goto(state.path);
			await expect(page.locator('html')).toHaveAttribute('lang', lang);
			await state.reach(page);

			// Legacy mode runs axe in the page itself; the default opens a second, blank page for each
			// analysis only to merge the results of frames, and the interface has none (half the time).
			const results = await new AxeBuilder({ page, axeSource: AXE_SOURCE }).withTags(TAGS).setLegacyMode(true).analyze();
			const file = `${state.name.replace(/\W+/g, '-')}-${lang}`;
			mkdirSync('test-results/axe', { recursive: true });
			writeFileSync(
				`test-results/axe/${file}.json`,
				JSON.stringify({ violations: summary(results.violations), incomplete: summary(results.incomplete) }, null, 1)
			);
			const serious = results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
			expect(summary(serious)).toEqual([]);
		});
	}
}

type Finding = { id: string; impact?: string | null; help: string; nodes: { target: unknown; failureSummary?: string }[] };

function summary(findings: Finding[]) {
	return findings.map((f) => ({
		id: f.id,
		impact: f.impact,
		help: f.help,
		nodes: f.nodes.map((n) => `${JSON.stringify(n.target)} ${n.failureSummary ?? ''}`.trim())
	}));
}
