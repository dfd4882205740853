import { expect, test } from '@playwright/test';
import { check, clippedText, fakeService, homeFeed, installHost, signIn } from './fixtures';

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
		const service = await fakeService(page, {
			'GET /home': {
				status: 200,
				body: homeFeed({
					maintenance: { startsAt: new Date(Date.now() + 3 * 86_400_000).toISOString(), endsAt: new Date(Date.now() + 3 * 86_400_000 + 7_200_000).toISOString() },
					news: [
						{ id: 1, slug: 'season-7', url: 'http://127.0.0.1:47800/en/news/season-7', title: 'Season 7: the Ember Crown', summary: 'New dungeons, new rewards and a whole new arena map await every champion of Duskhollow this season.', category: 'mythic', publishedAt: new Date().toISOString(), pinned: true },
						{ id: 2, title: 'Arena weekend', summary: '', category: 'arena', publishedAt: new Date().toISOString(), pinned: false, url: 'http://127.0.0.1:47800/en/arena' },
						{ id: 3, title: 'Blitz brawl returns with double honour', summary: '', category: 'blitz', publishedAt: new Date().toISOString(), pinned: false },
						{ id: 4, title: 'Realm restart on Thursday', summary: '', category: 'realm', publishedAt: new Date().toISOString(), pinned: false }
					]
				})
			}
		});
		await page.goto('/');
		await expect(page.locator('html')).toHaveAttribute('lang', lang);
		await expect(page.locator('.realm')).toContainText('Ashfall');
		await page.waitForTimeout(400);
		await page.screenshot({ path: `test-results/screens/login-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);

		await signIn(page);
		await page.goto('/home');
		await expect(page.locator('.state-title')).not.toHaveText(/…/);
		await expect(page.locator('.season')).toBeVisible();
		await page.waitForTimeout(400);
		await page.screenshot({ path: `test-results/screens/home-${lang}.png` });
		expect(await clippedText(page)).toEqual([]);
		expect(service.requests.some((r) => r.path === `/home?locale=${lang}`)).toBe(true);
	});
}
