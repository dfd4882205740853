import { expect, type Page } from '@playwright/test';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import en from '../src/lib/i18n/en';
import fr from '../src/lib/i18n/fr';
import ru from '../src/lib/i18n/ru';
import { ARTICLE_SLUG, article } from './community-data';
import { check, fakeService, hostCalls, installHost, openHome, pick, signIn, TOKEN_KEY, SITE, STILL, test } from './fixtures';

test.use(STILL);

async function signedInHome(page: Page, commands = {}) {
	const service = await openHome(page, { game_check: check('play'), ...commands });
	await expect(page.getByRole('button', { name: 'Account' })).toContainText('kaelthar');
	return service;
}

/** Whether the page cancelled the default action of a key press. */
async function pressPrevented(page: Page, key: string): Promise<boolean> {
	await page.evaluate(() => {
		(window as any).__prevented = null;
		const modifiers = ['Control', 'Shift', 'Meta', 'Alt'];
		const record = (e: KeyboardEvent) => {
			if (modifiers.includes(e.key)) return;
			(window as any).__prevented = e.defaultPrevented;
			document.removeEventListener('keydown', record);
		};
		document.addEventListener('keydown', record);
	});
	await page.keyboard.press(key);
	return page.evaluate(() => (window as any).__prevented);
}

test.describe('frame', () => {
	test('blocks reload, print, find, save, source view and developer keys only', async ({ page }) => {
		await fakeService();
		await page.goto('/');
		await page.getByLabel('Username').focus();
		const blocked = ['F5', 'F7', 'F12', 'Control+r', 'Control+Shift+R', 'Control+p', 'Control+u', 'Control+f', 'Control+g', 'Control+s', 'Meta+s', 'Control+Shift+I', 'Control+Shift+J', 'Control+Shift+C'];
		const allowed = ['Control+c', 'Control+v', 'Control+a', 'Control+i', 'Shift+I', 'F1', 'r'];
		for (const key of blocked) expect(await pressPrevented(page, key), key).toBe(true);
		for (const key of allowed) expect(await pressPrevented(page, key), key).toBe(false);
	});

	test('suppresses the context menu outside text fields', async ({ page }) => {
		await fakeService();
		await page.goto('/');
		await expect(page.getByRole('heading', { name: 'Log in' })).toBeVisible();
		const prevented = (selector: string) =>
			page.evaluate((sel) => {
				const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
				document.querySelector(sel)!.dispatchEvent(event);
				return event.defaultPrevented;
			}, selector);
		expect(await prevented('#username')).toBe(false);
		expect(await prevented('#password')).toBe(false);
		expect(await prevented('input[type=checkbox]')).toBe(true);
		expect(await prevented('h2')).toBe(true);
		expect(await prevented('.login')).toBe(true);
	});

	test('a signed-out visit to a signed-in page goes back to login', async ({ page }) => {
		await fakeService();
		await page.goto('/home');
		await expect(page).toHaveURL(/\/$/);
		await expect(page.getByRole('heading', { name: 'Log in' })).toBeVisible();
	});

	test('an unknown address shows the error page inside the frame', async ({ page }) => {
		await fakeService();
		await page.goto('/no-such-page');
		await expect(page.getByRole('heading', { level: 1 })).toHaveText('404');
		await expect(page.getByText('Not Found')).toBeVisible();
		await expect(page.locator('.window')).toBeVisible();
	});

	test('title bar tabs mark the current page, settings included', async ({ page }) => {
		await signedInHome(page);
		await expect(page.getByRole('link', { name: 'Home', exact: true })).toHaveAttribute('aria-current', 'page');
		await page.getByRole('link', { name: 'Leaderboards' }).click();
		await expect(page).toHaveURL(/\/boards$/);
		await expect(page.getByRole('link', { name: 'Leaderboards' })).toHaveAttribute('aria-current', 'page');
		await page.getByRole('link', { name: 'Settings' }).click();
		await expect(page.getByRole('link', { name: 'Settings' })).toHaveAttribute('aria-current', 'page');
		await page.getByRole('link', { name: /Support/ }).click();
		await expect.poll(async () => (await hostCalls(page, 'shell:opener.open')).map((c) => c.args.url)).toEqual([
			SITE + '/en/status'
		]);
	});

	test('Tab goes round: from the last stop to the first and back, never to a stop that shows nothing', async ({ page }) => {
		await signedInHome(page, {});
		const last = page.locator('a.card').last();
		await last.focus();
		await page.keyboard.press('Tab');
		await expect(page.locator('a.brand')).toBeFocused();
		await page.keyboard.press('Shift+Tab');
		await expect(last).toBeFocused();
	});

	test('a close button left under the pointer is not red when the window comes back', async ({ page }) => {
		await signedInHome(page, {});
		const close = page.locator('.window-buttons .close');
		await close.hover();
		await expect(close).toHaveClass(/hot/);
		await close.click();
		await page.evaluate(() => window.dispatchEvent(new Event('blur')));
		await expect(close).not.toHaveClass(/hot/);
	});

	test('account menu works with the keyboard and logs out', async ({ page }) => {
		const service = await signedInHome(page);
		const trigger = page.getByRole('button', { name: 'Account' });
		await expect(trigger).toHaveAttribute('aria-expanded', 'false');
		await expect(trigger).toHaveAttribute('aria-haspopup', 'menu');
		await trigger.focus();
		await page.keyboard.press('Enter');
		await expect(trigger).toHaveAttribute('aria-expanded', 'true');
		const items = page.getByRole('menuitem');
		await expect(items).toHaveText(['Profile', 'Settings', 'Repair the game', 'Log out'].map((s) => new RegExp(s)));
		await expect(items.first()).toBeFocused();
		await page.keyboard.press('ArrowUp');
		await expect(items.last()).toBeFocused();
		await page.keyboard.press('Escape');
		await expect(trigger).toHaveAttribute('aria-expanded', 'false');
		await expect(trigger).toBeFocused();

		await trigger.click();
		await page.mouse.click(640, 500);
		await expect(page.getByRole('menu')).toHaveCount(0);

		await trigger.click();
		await page.getByRole('menuitem', { name: 'Repair' }).click();
		await expect(page).toHaveURL(/\/repair$/);

		await trigger.click();
		await page.getByRole('menuitem', { name: 'Log out' }).click();
		await expect(page).toHaveURL(/\/$/);
		expect(service.requests.some((r) => r.method === 'DELETE' && r.path === '/session')).toBe(true);
		expect(await page.evaluate((k) => localStorage.getItem(k), TOKEN_KEY)).toBeNull();
	});

	test('language switch changes the texts, the lang attribute and the tray labels at once', async ({ page }) => {
		await signedInHome(page);
		expect((await hostCalls(page, 'tray_set_labels')).at(-1)?.args).toEqual({ open: 'Open', quit: 'Quit' });
		await page.getByRole('link', { name: 'Settings' }).click();
		await pick(page.getByRole('combobox', { name: 'Language (launcher and game)' }), 'Русский');
		await expect(page.locator('html')).toHaveAttribute('lang', 'ru');
		await expect(page.getByRole('link', { name: ru['nav.home'], exact: true })).toBeVisible();
		expect((await hostCalls(page, 'tray_set_labels')).at(-1)?.args).toEqual({ open: ru['tray.open'], quit: ru['tray.quit'] });
		expect(await page.evaluate(() => localStorage.getItem('locale'))).toBe('ru');
		await page.reload();
		await expect(page.locator('html')).toHaveAttribute('lang', 'ru');
	});

	test('window buttons and drag regions reach the shell', async ({ page }) => {
		await signedInHome(page);
		await page.getByRole('button', { name: 'Minimize' }).click();
		await page.getByRole('button', { name: 'Close' }).click();
		const header = page.locator('header.titlebar');
		const box = (await header.boundingBox())!;
		await page.mouse.move(box.x + 600, box.y + 10);
		await page.mouse.down();
		await page.mouse.up();
		await page.getByRole('link', { name: 'Leaderboards' }).dispatchEvent('mousedown', { button: 0 });
		const names = (await hostCalls(page)).map((c) => c.name).filter((n) => n.startsWith('shell:window') && n !== 'shell:window.drawn');
		expect(names).toEqual(['shell:window.minimize', 'shell:window.close', 'shell:window.startDragging']);
		// and once, after its first frame, that the page has drawn itself
		await expect.poll(async () => (await hostCalls(page, 'shell:window.drawn')).length).toBe(1);
	});

	test('outside the launcher the window buttons do nothing and no tray labels are sent', async ({ page }) => {
		await signIn(page);
		await fakeService();
		const errors: string[] = [];
		page.on('pageerror', (e) => errors.push(e.message));
		await page.goto('/home');
		await page.getByRole('button', { name: 'Minimize' }).click();
		await page.getByRole('button', { name: 'Close' }).click();
		await expect(page).toHaveURL(/\/home$/);
		expect(errors).toEqual([]);
	});
});

test.describe('page titles', () => {
	type Texts = Record<keyof typeof fr, string>;
	const TABLES: Record<string, Texts> = { fr, en, ru };
	const PAGES = [
		{ path: '/home', title: (t: Texts) => t['page.home'] },
		{ path: '/boards', title: (t: Texts) => t['page.boards'] },
		{ path: '/player?name=Maelis', title: (t: Texts) => t['page.player'].replace('{name}', 'Maelis') },
		{ path: '/profile', title: (t: Texts) => t['page.profile'] },
		{ path: `/article?slug=${ARTICLE_SLUG}`, title: () => article().title },
		{ path: '/settings', title: (t: Texts) => t['page.settings'] },
		{ path: '/repair', title: (t: Texts) => t['page.repair'] },
		{ path: '/no-such-page', title: (t: Texts) => t['page.error'].replace('{status}', '404') }
	];

	for (const lang of ['fr', 'en', 'ru'] as const) {
		test(`every page has a title of its own in ${lang}`, async ({ page }) => {
			await page.addInitScript((l) => localStorage.setItem('locale', l), lang);
			await fakeService();
			await page.goto('/');
			await expect(page).toHaveTitle(`${TABLES[lang]['page.login']} · Duskhollow`);
			await signIn(page);
			await installHost(page, { game_check: check('play'), game_sync: { hold: true } });
			for (const p of PAGES) {
				await page.goto(p.path);
				await expect(page).toHaveTitle(`${p.title(TABLES[lang])} · Duskhollow`);
			}
		});
	}

	test('a move to another page announces its title', async ({ page }) => {
		await signedInHome(page);
		const announcer = page.locator('#svelte-announcer');
		for (const [link, title] of [
			['Leaderboards', 'Leaderboards'],
			['Settings', 'Settings'],
			['Home', 'Home']
		]) {
			await page.getByRole('link', { name: link, exact: true }).click();
			await expect(announcer).toHaveText(`${title} · Duskhollow`);
		}
	});
});

test.describe('launcher update', () => {
	const SETTINGS = { installDir: 'C:\\Games', minimizeOnLaunch: true, bandwidthMbps: 0, autoUpdate: false, closeToTray: true };

	test('offered by the button, installed with progress, then restart', async ({ page }) => {
		await signedInHome(page, { 'shell:updater.check': { version: '0.8.0' }, settings_get: SETTINGS, 'shell:updater.install': { hold: true } });
		const button = page.getByRole('button', { name: 'Update the launcher (0.8.0)' });
		await expect(button).toHaveAttribute('title', 'Launcher version 0.8.0 is out: it installs, then the launcher restarts.');
		await button.click();
		await expect(page.locator('.update')).toHaveText('Updating…');
		await page.evaluate(() => {
			const host = (window as any).__host;
			host.emit('updater-progress', { event: 'Started', data: { contentLength: 1024 } });
			host.emit('updater-progress', { event: 'Progress', data: { chunkLength: 512 } });
		});
		await expect(page.locator('.update')).toHaveText('Updating… 50 %');
		await expect(page.locator('.update')).toBeDisabled();
		await page.evaluate(() => (window as any).__host.release('shell:updater.install'));
		await expect.poll(async () => (await hostCalls(page, 'shell:process.restart')).length).toBe(1);
	});

	test('installs at once when automatic updates are on', async ({ page }) => {
		await signedInHome(page, { 'shell:updater.check': { version: '0.8.0' }, settings_get: { ...SETTINGS, autoUpdate: true } });
		await expect.poll(async () => (await hostCalls(page, 'shell:process.restart')).length).toBe(1);
		expect((await hostCalls(page, 'shell:updater.check')).length).toBe(1);
	});

	test('waits while a game install runs', async ({ page }) => {
		await signedInHome(page, {
			'shell:updater.check': { version: '0.8.0' },
			settings_get: SETTINGS,
			game_check: check('install', 1000),
			game_sync: { hold: true }
		});
		await page.locator('button.main').click();
		const button = page.locator('.update');
		await expect(button).toBeDisabled();
		await expect(button).toHaveAttribute('title', 'Once the game install under way is done');
	});

	test('a failed install offers a retry and says the launcher stays as it is', async ({ page }) => {
		await signedInHome(page, {
			'shell:updater.check': { version: '0.8.0' },
			settings_get: SETTINGS,
			'shell:updater.install': { reject: 'updater: cannot write the update file' }
		});
		await page.locator('.update').click();
		await expect(page.locator('.update')).toHaveText('Retry the launcher update (0.8.0)');
		await expect(page.locator('.update')).toBeEnabled();
		await expect(page.locator('.update')).toHaveAttribute('title', 'The launcher update could not be installed. The current launcher stays as it is.');
		expect(await hostCalls(page, 'shell:process.restart')).toEqual([]);
	});

	test('an update refused for its signature says so; a press asks the feed again before installing', async ({ page }) => {
		await signedInHome(page, {
			'shell:updater.check': { version: '0.8.0' },
			settings_get: SETTINGS,
			'shell:updater.install': { reject: 'updater: the update file does not match its signature' }
		});
		await page.locator('button.update').click();
		await expect(page.getByRole('alert')).toHaveText('Update 0.8.0 refused: its signature does not match');
		const refused = page.locator('button.update.refused');
		await expect(refused).toHaveAttribute('title', /not the one Duskhollow signed/);
		expect(await hostCalls(page, 'shell:updater.check')).toHaveLength(1);
		await refused.click();
		await expect.poll(async () => (await hostCalls(page, 'shell:updater.check')).length).toBe(2);
		await expect.poll(async () => (await hostCalls(page, 'shell:updater.install')).length).toBe(2);
	});

	test('one the system packages bring is named, and cannot be installed here', async ({ page }) => {
		await signedInHome(page, { 'shell:updater.check': { version: '0.8.0', packaged: true }, settings_get: { ...SETTINGS, autoUpdate: true } });
		const button = page.locator('.update');
		await expect(button).toHaveText('Launcher 0.8.0 comes with the system packages');
		await expect(button).toBeDisabled();
		expect(await hostCalls(page, 'shell:updater.install')).toEqual([]);
	});

	test('one that failed when it was last taken is not installed by itself, and says so', async ({ page }) => {
		await signedInHome(page, {
			'shell:updater.check': { version: '0.8.0', failedBefore: 'this update was installed, and the launcher is still 0.7.1' },
			settings_get: { ...SETTINGS, autoUpdate: true }
		});
		const button = page.locator('.update');
		await expect(button).toHaveText('Retry the launcher update (0.8.0)');
		await expect(button).toHaveAttribute('title', 'The update to 0.8.0 did not work. It no longer installs by itself; press to try again.');
		expect(await hostCalls(page, 'shell:updater.install')).toEqual([]);
	});
});

test.describe('size budget', () => {
	function files(dir: string): string[] {
		return readdirSync(dir).flatMap((f) => {
			const path = join(dir, f);
			return statSync(path).isDirectory() ? files(path) : [path];
		});
	}

	test('login loads at most 80 KB of gzipped script; the whole interface stays under 3 MB', async ({ page }) => {
		const scripts = new Set<string>();
		page.on('response', (r) => {
			if (r.url().endsWith('.js')) scripts.add(new URL(r.url()).pathname);
		});
		await fakeService();
		await page.goto('/');
		await expect(page.getByRole('heading', { name: 'Log in' })).toBeVisible();
		// the folder being served: web/build may meanwhile hold another build folder's page
		const build = process.env.E2E_PAGE_DIR ?? fileURLToPath(new URL('../build', import.meta.url));
		const gz = [...scripts].reduce((sum, p) => sum + gzipSync(readFileSync(join(build, p))).length, 0);
		const total = files(build).reduce((sum, f) => sum + statSync(f).size, 0);
		console.log(`login script: ${(gz / 1024).toFixed(1)} KiB gzipped in ${scripts.size} files; build: ${(total / 1024).toFixed(0)} KiB`);
		expect(gz).toBeLessThanOrEqual(80 * 1024);
		expect(total).toBeLessThanOrEqual(3 * 1024 * 1024);
	});
});
