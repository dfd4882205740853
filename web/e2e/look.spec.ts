import { expect } from '@playwright/test';
import { ARTICLE_SLUG, PROFILE, RUNS, STANDINGS } from './community-data';
import { check, clippedText, emitProgress, fakeService, homeFeed, installHost, settled, signIn, SITE, test, COVER } from './fixtures';

// Pictures of the main screens in every language; also fails on text cut off by its box.
const LANGS = ['fr', 'en', 'ru'] as const;

for (const lang of LANGS) {
	test(`login and home look finished in ${lang}`, async ({ page }) => {
		await page.addInitScript((l) => localStorage.setItem('locale', l), lang);
		await installHost(page, {
			'shell:app.version': '0.7.1',
			'shell:updater.check': { version: '0.8.0' },
			'settings_get': { installDir: 'C:\\Games\\Duskhollow', minimizeOnLaunch: true, bandwidthMbps: 0, autoUpdate: false, closeToTray: true },
			game_check: check('install', 3_435_973_837)
		});
		const service = await fakeService({
			'GET /home': {
				status: 200,
				body: homeFeed({
					maintenance: { startsAt: new Date(Date.now() + 3 * 86_400_000).toISOString(), endsAt: new Date(Date.now() + 3 * 86_400_000 + 7_200_000).toISOString() },
					news: [
						{ id: 1, slug: 'season-7', url: SITE + '/en/news/season-7', title: 'Season 7: the Ember Crown', summary: 'New dungeons, new rewards and a whole new arena map await every champion of Duskhollow this season.', category: 'mythic', publishedAt: new Date().toISOString(), pinned: true },
						{ id: 2, title: 'Arena weekend', summary: '', category: 'arena', publishedAt: new Date().toISOString(), pinned: false, url: SITE + '/en/arena' },
						{ id: 3, title: 'Blitz brawl returns with double honour', summary: '', category: 'blitz', publishedAt: new Date().toISOString(), pinned: false },
						{ id: 4, title: 'Realm restart on Thursday', summary: '', category: 'realm', publishedAt: new Date().toISOString(), pinned: false }
					]
				})
			}
		});
		await page.goto('/');
		await expect(page.locator('html')).toHaveAttribute('lang', lang);
		await expect(page.locator('.realm')).toContainText('Ashfall');
		await settled(page);
		await expect(page.locator('style#splash')).toHaveCount(0); // its picture would stay decoded
		await page.screenshot({ path: `test-results/screens/login-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);

		await page.locator('#username').fill('kaelthar');
		await page.locator('#password').fill('not the password');
		await page.locator('button[type=submit]').click();
		await expect(page.getByRole('alert')).toBeVisible();
		await page.screenshot({ path: `test-results/screens/login-error-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);

		await signIn(page);
		await page.goto('/home');
		await expect(page.locator('.state-title')).not.toHaveText(/…/);
		await expect(page.locator('.season')).toBeVisible();
		await settled(page);
		await page.screenshot({ path: `test-results/screens/home-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);
		expect(service.requests.some((r) => r.path === `/home?locale=${lang}`)).toBe(true);
	});
}

/** The left column must hold the identity, the season panel and the play block without overlap. */
async function leftColumnFits(page: import('@playwright/test').Page) {
	const box = async (sel: string) => (await page.locator(sel).boundingBox())!;
	const left = await box('.left');
	const play = await box('.play');
	const season = await box('.season');
	expect(play.y + play.height).toBeLessThanOrEqual(left.y + left.height + 1);
	expect(season.y + season.height).toBeLessThanOrEqual(play.y);
}

for (const lang of LANGS) {
	test(`home during a download and after a failure fits in ${lang}`, async ({ page }) => {
		await page.addInitScript((l) => localStorage.setItem('locale', l), lang);
		await installHost(page, { game_check: check('update', 7_000_000_000), game_sync: { hold: true } });
		await fakeService();
		await signIn(page);
		await page.goto('/home');
		await page.locator('button.main').click();
		await expect(page.locator('.action-bar')).toHaveClass(/quiet/);
		await emitProgress(page, { phase: 'download', file: 'Data/x', verdict: null, doneBytes: 1, totalBytes: 7_000_000_000, filesDone: 0, filesTotal: 9 });
		await page.waitForTimeout(700);
		await emitProgress(page, { phase: 'download', file: 'Data/x', verdict: null, doneBytes: 3_123_456_789, totalBytes: 7_000_000_000, filesDone: 4, filesTotal: 9 });
		await expect(page.locator('.state-detail')).not.toContainText(/ 0 \S+\/s/);
		await page.screenshot({ path: `test-results/screens/home-download-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);
		await leftColumnFits(page);

		await page.evaluate(() => ((window as any).__host.commands.game_check = { reject: 'disk' }));
		await page.evaluate(() => (window as any).__host.release('game_sync', { reject: 'disk' }));
		await expect(page.locator('.state')).toHaveClass(/error/);
		await page.screenshot({ path: `test-results/screens/home-error-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);
		await leftColumnFits(page);
	});
}

for (const lang of LANGS) {
	test(`account menu and options dialog fit in ${lang}`, async ({ page }) => {
		await page.addInitScript((l) => localStorage.setItem('locale', l), lang);
		await installHost(page, {
			game_check: check('play'),
			'shell:updater.check': { version: '0.8.0' },
			settings_get: { installDir: 'C:\\Games', minimizeOnLaunch: true, bandwidthMbps: 0, autoUpdate: false, closeToTray: true },
			game_options_get: {
				options: { display: 'maximized', resolution: '', vsync: true, maxFps: 0, sound: true, volume: 0.8 },
				editable: false,
				running: true
			}
		});
		await fakeService();
		await signIn(page);
		await page.goto('/home');
		await page.locator('.account .trigger').click();
		await expect(page.getByRole('menu')).toBeVisible();
		await settled(page);
		await page.screenshot({ path: `test-results/screens/menu-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);
		await page.keyboard.press('Escape');

		await page.locator('button.options').click();
		await expect(page.getByRole('dialog').locator('form')).toBeVisible();
		await settled(page);
		await page.screenshot({ path: `test-results/screens/options-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);
	});
}

for (const lang of LANGS) {
	test(`community pages look finished in ${lang}`, async ({ page }) => {
		await page.addInitScript((l) => localStorage.setItem('locale', l), lang);
		await installHost(page);
		await signIn(page);
		await fakeService(
			{
				'GET /me': { status: 200, body: PROFILE },
				'/leaderboard': (r) => ({ status: 200, body: r.path.includes('board=mythic') ? { season: 7, runs: RUNS } : { season: 7, standings: STANDINGS } })
			},
			// the cover as the realm would serve it
			{ media: COVER }
		);
		const shots: [string, string, string][] = [
			['boards', '/boards', 'li.run'],
			['boards-standings', '/boards', 'li.standing'],
			['player', '/player?name=Maelis', '.match'],
			['player-plain', '/player?name=Quillwyn', '.key'],
			['profile', '/profile', 'a.character'],
			['article', `/article?slug=${ARTICLE_SLUG}`, '.prose h2']
		];
		for (const [name, path, ready] of shots) {
			await page.goto(path);
			if (name === 'boards-standings') await page.locator('.pill').nth(1).click();
			await expect(page.locator(ready).first()).toBeVisible();
			await settled(page);
			await page.screenshot({ path: `test-results/screens/${name}-${lang}.png` });
			expect(await clippedText(page), name).toEqual([]);
		}
	});

	test(`settings and repair fit in ${lang}`, async ({ page }) => {
		await page.addInitScript((l) => localStorage.setItem('locale', l), lang);
		await installHost(page, {
			'shell:app.version': '0.7.1',
			'shell:autostart.isEnabled': true,
			// Linux, with the longest Wine line: a chosen command that is gone, and both buttons
			'shell:app.platform': 'linux',
			settings_get_wine: { chosen: '/opt/wine-staging/bin/wine', program: null, version: null },
			settings_get: { installDir: '/home/player/Games/Duskhollow', minimizeOnLaunch: true, bandwidthMbps: 10, autoUpdate: false, closeToTray: true },
			settings_set_options: { reject: 'disk' },
			game_check: check('play'),
			game_sync: { hold: true }
		});
		await fakeService();
		await signIn(page);
		await page.goto('/home');
		await expect(page.locator('button.main')).toBeEnabled();
		await page.locator('a[href="/settings"]').first().click();
		await expect(page.locator('.about .mono')).toHaveText(/ 0\.7\.1$/);
		await page.locator('input[name=autoUpdate]').click({ force: true });
		await expect(page.locator('.saved-error')).toBeVisible();
		await settled(page);
		await page.screenshot({ path: `test-results/screens/settings-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);
		await page.locator('.menu .tab').nth(2).click();
		await expect(page.getByTestId('wine').locator('.note.error')).toBeVisible();
		await settled(page);
		await page.screenshot({ path: `test-results/screens/settings-advanced-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);

		await page.locator('.repair-link').click();
		await expect(page).toHaveURL(/\/repair$/);
		const emit = (p: object) =>
			page.evaluate((payload) => (window as any).__host.emit('install-progress', payload), {
				verdict: null,
				filesTotal: 3,
				...p
			});
		await expect.poll(() => page.evaluate(() => (window as any).__host.held())).toEqual(['game_sync']);
		await emit({ phase: 'verify', file: 'Duskhollow.exe', verdict: 'ok', doneBytes: 1000, totalBytes: 9000, filesDone: 1 });
		await emit({ phase: 'verify', file: 'Data/common.MPQ', verdict: 'different', doneBytes: 5000, totalBytes: 9000, filesDone: 2 });
		await emit({ phase: 'verify', file: 'Data/patch.MPQ', verdict: 'missing', doneBytes: 5000, totalBytes: 9000, filesDone: 3 });
		await emit({ phase: 'download', file: 'Data/common.MPQ', doneBytes: 1_500_000, totalBytes: 4_000_000, filesDone: 0, filesTotal: 2 });
		await settled(page);
		await page.screenshot({ path: `test-results/screens/repair-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);
		await page.evaluate(() => (window as any).__host.release('game_sync'));
		await expect(page.locator('.ring')).not.toHaveClass(/spin/);
		await settled(page);
		await page.screenshot({ path: `test-results/screens/repair-done-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);
	});
}
