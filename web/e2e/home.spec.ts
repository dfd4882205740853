import { expect, type Page } from '@playwright/test';
import { ACCOUNT, check, emitProgress, fakeService, homeFeed, hostCalls, installHost, MANIFEST, pick, signIn, type HostAnswer, SITE, STILL, test, openHome } from './fixtures';

test.use(STILL);

const GIB = 1024 ** 3;

const title = (page: Page) => page.locator('.state-title');
const detail = (page: Page) => page.locator('.state-detail');
const mainButton = (page: Page) => page.locator('button.main');

test.describe('home page states', () => {
	const cases = [
		{
			name: 'client absent',
			check: check('install', 3.2 * GIB),
			title: 'The game is not installed yet',
			detail: '3.2 GB to download · will be installed in C:\\Games\\Duskhollow',
			button: 'Install'
		},
		{ name: 'client outdated', check: check('update', 250 * 1024 ** 2), title: 'Update available', detail: 'Version 3.4.0 · 250 MB to download', button: 'Update' },
		{ name: 'client ready', check: check('play'), title: 'The game is up to date', detail: 'Season 7 · ends in 13 days', button: 'Play' }
	];
	for (const c of cases) {
		test(c.name, async ({ page }) => {
			await openHome(page, { game_check: c.check });
			await expect(title(page)).toHaveText(c.title);
			await expect(detail(page)).toHaveText(c.detail);
			await expect(mainButton(page)).toHaveText(c.button);
			await expect(mainButton(page)).toBeEnabled();
			expect((await hostCalls(page, 'game_check'))[0].args).toEqual({ manifest: MANIFEST });
		});
	}

	// Killed mid-download and started again: the partial files and the whole remembered from the
	// first run say how far it got, and the resumed run's bar goes on from there.
	test('an interrupted download is paused at its share of the whole and resumes from it', async ({ page }) => {
		await page.addInitScript(() => localStorage.setItem('install-whole', JSON.stringify({ version: '3.4.0', dir: 'C:\\Games\\Duskhollow', bytes: 4 * 1024 ** 2 })));
		await openHome(page, {
			game_check: { state: 'update', installDir: 'C:\\Games\\Duskhollow', plan: { files: [], bytes: 2 * 1024 ** 2, heldBytes: 1024 ** 2 } },
			game_sync: { hold: true }
		});
		await expect(title(page)).toHaveText('Paused · 75 %');
		await expect(detail(page)).toHaveText('3.0 MB of 4.0 MB already downloaded');
		await expect(page.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '75');
		await expect(mainButton(page)).toHaveText('Resume');
		await mainButton(page).click();
		await expect.poll(async () => (await hostCalls(page, 'game_sync')).length).toBe(1);
		await page.evaluate(() =>
			(window as any).__host.emit('install-progress', { phase: 'download', file: 'Data/a.MPQ', verdict: null, doneBytes: 1024 ** 2, totalBytes: 2 * 1024 ** 2, filesDone: 0, filesTotal: 1 })
		);
		await expect(title(page)).toHaveText('Downloading · 75 %');
		await expect(detail(page)).toHaveText('3.0 MB of 4.0 MB');
		await expect(mainButton(page)).toHaveText('Pause');
	});

	test('a ticket refused as not logged in goes back to the login, which says so', async ({ page }) => {
		// the session ends on the service's side: from the ticket on, the account request says so too
		let ended = false;
		const refused = { status: 401, body: { error: 'not_logged_in' } };
		await openHome(
			page,
			{ game_check: check('play'), game_sync: null },
			{
				'POST /ticket': () => ((ended = true), refused),
				'GET /me': () => (ended ? refused : { status: 200, body: ACCOUNT })
			}
		);
		await mainButton(page).click();
		await expect(page).toHaveURL(/\/$/);
		await expect(page.getByRole('alert')).toHaveText('Your session has expired. Log in again.');
	});

	test('a news card the system cannot open says so and offers the address', async ({ page }) => {
		await openHome(page, { game_check: check('play'), 'shell:opener.open': { reject: 'opener: no browser' } });
		await page.locator('.card.featured').click();
		const notice = page.locator('.open-failure');
		await expect(notice).toContainText('Your system could not open a browser for this address:');
		await expect(notice.locator('.url')).toHaveText(/^http/);
		await notice.getByRole('button', { name: 'Dismiss' }).click();
		await expect(notice).toHaveCount(0);
	});

	test('ready without a feed names the realm', async ({ page }) => {
		await openHome(page, { game_check: check('play') }, { 'GET /home': 'abort' });
		await expect(detail(page)).toHaveText('Ready for Ashfall');
	});

	test('a failed check shows the error and an enabled retry', async ({ page }) => {
		await openHome(page, { game_check: { reject: 'disk' } });
		await expect(title(page)).toHaveText('The game is not available right now');
		await expect(detail(page)).toHaveText("Cannot write to the game folder. Check the free space and the folder's permissions.");
		await expect(mainButton(page)).toHaveText('Retry');
		await expect(mainButton(page)).toBeEnabled();
		await page.evaluate(() => ((window as any).__host.commands.game_check = { state: 'play', installDir: 'D:\\G', plan: { files: [], bytes: 0 } }));
		await mainButton(page).click();
		await expect(title(page)).toHaveText('The game is up to date');
	});

	test('while the first check runs, retry is shown disabled', async ({ page }) => {
		await openHome(page, { game_check: { hold: true } });
		await expect(title(page)).toHaveText('Checking the game…');
		await expect(mainButton(page)).toHaveText('Retry');
		await expect(mainButton(page)).toBeDisabled();
	});

	test('an offline realm blocks play', async ({ page }) => {
		await openHome(page, { game_check: check('play') }, { 'GET /realm': { status: 200, body: { name: 'Ashfall', online: false } } });
		await expect(title(page)).toHaveText('Realm offline');
		await expect(detail(page)).toHaveText('It will be back very soon.');
		await expect(mainButton(page)).toBeDisabled();
		await expect(page.locator('.realm-line')).toHaveText('Ashfall');
	});

	test('outside the launcher the page only shows the checking state', async ({ page }) => {
		await signIn(page);
		await fakeService();
		await page.goto('/home');
		await expect(page.locator('.realm-line')).toContainText('Ashfall');
		await expect(title(page)).toHaveText('Checking the game…');
		await expect(mainButton(page)).toBeDisabled();
	});
});

test.describe('home page runs', () => {
	test('install shows live progress, pauses and comes back to the check', async ({ page }) => {
		await openHome(page, { game_check: check('install', 2 * GIB), game_sync: { hold: true } });
		await mainButton(page).click();
		await expect(title(page)).toHaveText('Checking · 0 %');
		await expect(detail(page)).toHaveText('Checking the game…');
		await expect(mainButton(page)).toHaveText('Pause');

		const emit = (p: object) => emitProgress(page, { file: 'Data/a.MPQ', verdict: null, filesDone: 0, filesTotal: 3, ...p });
		await emit({ phase: 'verify', verdict: 'missing', doneBytes: 0, totalBytes: 0, filesDone: 2 });
		await expect(detail(page)).toHaveText('Checking files · 2 / 3');
		await emit({ phase: 'download', doneBytes: 0, totalBytes: 2 * GIB });
		await page.waitForTimeout(600);
		await emit({ phase: 'download', doneBytes: GIB, totalBytes: 2 * GIB });
		await expect(title(page)).toHaveText('Downloading · 50 %');
		await expect(detail(page)).toHaveText(/^1\.0 GB of 2\.0 GB · [\d.]+ (MB|GB)\/s · \d+ s left$/);
		await expect(page.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '50');
		await expect(page.locator('.action-bar')).toHaveClass(/quiet/);

		await mainButton(page).click();
		await expect.poll(async () => (await hostCalls(page, 'game_cancel')).length).toBe(1);
		await page.evaluate(() => (window as any).__host.release('game_sync', { reject: 'cancelled' }));
		await expect(title(page)).toHaveText('The game is not installed yet');
		await expect(mainButton(page)).toHaveText('Install');
		expect((await hostCalls(page, 'game_sync'))[0].args).toEqual({ manifest: MANIFEST, verify: false });
	});

	test('play syncs, asks for a ticket and launches, then waits before allowing another press', async ({ page }) => {
		const service = await openHome(page, { game_check: check('play'), game_sync: null, game_launch: null });
		await mainButton(page).click();
		await expect(mainButton(page)).toHaveText('Starting…');
		await expect(mainButton(page)).toBeDisabled();
		await expect.poll(async () => (await hostCalls(page, 'game_launch')).map((c) => c.args)).toEqual([
			{ manifest: MANIFEST, ticket: 'TICKET-1', account: 'kaelthar', locale: 'enUS' }
		]);
		expect(service.requests.find((r) => r.path === '/ticket')?.body).toEqual({ version: '3.4.0' });
		await expect(mainButton(page)).toHaveText('Play');
		await expect(mainButton(page)).toBeEnabled();
	});

	// The run weighs what is to come against the disk before the first byte, and says both figures.
	const spaceCases = [
		{
			lang: 'fr',
			text: 'Pas assez de place sur le disque du dossier du jeu : 5,0 Go à télécharger, 1,5 Go libres. Libère de la place ou choisis un autre dossier.'
		},
		{
			lang: 'en',
			text: "Not enough space on the game folder's disk: 5.0 GB to download, 1.5 GB free. Free some space or choose another folder."
		},
		{
			lang: 'ru',
			text: 'Недостаточно места на диске с папкой игры: нужно скачать 5,0 ГБ, свободно 1,5 ГБ. Освободи место или выбери другую папку.'
		}
	];
	for (const c of spaceCases) {
		test(`not enough space names both figures (${c.lang})`, async ({ page }) => {
			await page.addInitScript((l) => localStorage.setItem('locale', l), c.lang);
			await openHome(page, { game_check: check('install', 5 * GIB), game_sync: { hold: true } });
			await mainButton(page).click();
			await expect.poll(async () => (await hostCalls(page, 'game_sync')).length).toBe(1);
			await page.evaluate(
				(figures) => {
					const host = (window as any).__host;
					host.emit('install-progress', { phase: 'space', file: '', verdict: null, doneBytes: 0, filesDone: 0, filesTotal: 3, ...figures });
					host.release('game_sync', { reject: 'disk' });
				},
				{ totalBytes: 5 * GIB, freeBytes: 1.5 * GIB }
			);
			const notice = page.locator('.failed');
			await expect(notice).toBeVisible();
			await expect(notice.locator('.failed-text p').nth(1)).toHaveText(c.text);
		});
	}

	test('a failed launch keeps play next to the error', async ({ page }) => {
		await openHome(page, { game_check: check('play'), game_sync: null, game_launch: { reject: 'launch' } });
		await mainButton(page).click();
		await expect(detail(page)).toHaveText('The game could not start.');
		await expect(title(page)).toHaveText('The game is up to date');
		await expect(mainButton(page)).toHaveText('Play');
	});
});

test.describe('home page board', () => {
	test('without news the fallback cards lead to the site', async ({ page }) => {
		await openHome(page, { game_check: check('play') });
		const featured = page.locator('a.featured');
		await expect(featured).toContainText('Season 7 · ends in 13 days');
		await expect(featured).toHaveAttribute('href', SITE + '/en');
		const row = page.locator('.news-row a');
		await expect(row).toHaveCount(3);
		await expect(row.nth(0)).toHaveAttribute('href', SITE + '/en/mythic-plus');
		await row.nth(1).click();
		await expect.poll(async () => (await hostCalls(page, 'shell:opener.open')).map((c) => c.args.url)).toEqual([
			SITE + '/en/arena'
		]);
		await expect(page).toHaveURL(/\/home$/);
	});

	test('one news item becomes the featured card; site articles open inside', async ({ page }) => {
		const feed = homeFeed({
			news: [{ id: 1, slug: 'ember', url: SITE + '/en/news/ember', title: 'Ember Crown', summary: 'A new season.', category: 'arena', publishedAt: '2026-03-02T10:00:00Z', pinned: false }]
		});
		await openHome(page, { game_check: check('play') }, { 'GET /home': { status: 200, body: feed } });
		const featured = page.locator('a.featured');
		await expect(featured).toContainText('Arena · March 2');
		await expect(featured).toHaveAttribute('href', '/article?slug=ember');
		await expect(page.locator('.news-row a')).toHaveCount(3);
		await featured.click();
		await expect(page).toHaveURL(/\/article\?slug=ember$/);
	});

	test('a running maintenance is announced', async ({ page }) => {
		const end = new Date(Date.now() + 2 * 3_600_000);
		const feed = homeFeed({
			maintenance: { startsAt: new Date(Date.now() - 3_600_000).toISOString(), endsAt: end.toISOString(), text: 'Patch 7.1.' }
		});
		await openHome(page, { game_check: check('play') }, { 'GET /home': { status: 200, body: feed } });
		const time = end.toLocaleTimeString('en', { hour: '2-digit', minute: '2-digit' });
		await expect(page.locator('.maintenance[role="status"]')).toHaveText(`! Maintenance under way, back around ${time}. Patch 7.1.`);
	});

	test('the season panel lists the best key and three ratings', async ({ page }) => {
		await openHome(page, { game_check: check('play') });
		const panel = page.locator('.season');
		await expect(panel.locator('.line')).toHaveText(['Best key · Ashen Vault +17', '3v3 · Kael 2114', '2v2 · Kael 1876', 'Solo Shuffle · Mirelle 1702']);
	});
});

test.describe('game options dialog', () => {
	const OPTIONS = { display: 'windowed', resolution: '1024x768', vsync: true, maxFps: 144, sound: true, volume: 0.5 };

	test('loads, edits and saves the options', async ({ page }) => {
		await openHome(page, { game_check: check('play'), game_options_get: { options: OPTIONS, editable: true, running: false } });
		const opener = page.getByRole('button', { name: 'Game options' });
		await opener.click();
		const dialog = page.getByRole('dialog', { name: 'Game options' });
		await expect(dialog).toBeVisible();
		const resolution = dialog.getByRole('combobox', { name: 'Resolution' });
		await expect(resolution).toHaveText('1024 × 768');
		await resolution.click();
		await expect(page.getByRole('option').first()).toHaveText('Automatic');
		await expect(page.getByRole('option').nth(1)).toHaveText('1024 × 768');
		await expect(page.getByRole('option', { selected: true })).toHaveText('1024 × 768');
		await resolution.click();
		await expect(dialog.getByRole('button', { name: 'Windowed' })).toHaveAttribute('aria-pressed', 'true');
		await expect(dialog.getByText('Volume · 50 %')).toBeVisible();

		await dialog.getByRole('button', { name: 'Fullscreen' }).click();
		await pick(resolution, '1920 × 1080');
		await pick(dialog.getByRole('combobox', { name: 'Frames per second (max.)' }), 'No limit');
		await dialog.getByRole('switch', { name: 'Sound' }).uncheck();
		await expect(dialog.getByRole('slider')).toBeDisabled();
		await dialog.getByRole('button', { name: 'Save' }).click();
		await expect(dialog.getByRole('button', { name: 'Saved' })).toBeVisible();
		expect((await hostCalls(page, 'game_options_set')).map((c) => c.args)).toEqual([
			{ options: { display: 'fullscreen', resolution: '1920x1080', vsync: true, maxFps: 0, sound: false, volume: 0.5 } }
		]);
		await expect(dialog.getByRole('button', { name: 'Save' })).toBeVisible();

		await page.keyboard.press('Escape');
		await expect(dialog).toBeHidden();
		await expect(opener).toBeFocused();
	});

	test('a failed save shows its text and keeps the dialog open', async ({ page }) => {
		await openHome(page, {
			game_check: check('play'),
			game_options_get: { options: OPTIONS, editable: true, running: false },
			game_options_set: { reject: 'running' }
		});
		await page.getByRole('button', { name: 'Game options' }).click();
		const dialog = page.getByRole('dialog');
		await dialog.getByRole('button', { name: 'Save' }).click();
		await expect(dialog.getByRole('alert')).toHaveText('The game is open.');
	});

	test('while the game runs, everything is locked with a note', async ({ page }) => {
		await openHome(page, { game_check: check('play'), game_options_get: { options: OPTIONS, editable: false, running: true } });
		await page.getByRole('button', { name: 'Game options' }).click();
		const dialog = page.getByRole('dialog');
		await expect(dialog.getByText('Close the game to change its options.')).toBeVisible();
		await expect(dialog.getByRole('button', { name: 'Save' })).toBeDisabled();
		await expect(dialog.getByRole('combobox', { name: 'Resolution' })).toBeDisabled();
		await expect(dialog.getByRole('switch', { name: 'Vertical sync' })).toBeDisabled();
	});

	test('without options it shows the note only, and closes on the backdrop', async ({ page }) => {
		await openHome(page, { game_check: check('play'), game_options_get: { reject: 'disk' } });
		await page.getByRole('button', { name: 'Game options' }).click();
		const dialog = page.getByRole('dialog');
		await expect(dialog.getByText('Install the game to set its options.')).toBeVisible();
		await expect(dialog.locator('form')).toHaveCount(0);
		await page.mouse.click(20, 780);
		await expect(dialog).toBeHidden();
	});

	test('Tab stays inside the dialog', async ({ page }) => {
		await openHome(page, { game_check: check('play'), game_options_get: { options: OPTIONS, editable: true, running: false } });
		await page.getByRole('button', { name: 'Game options' }).click();
		const dialog = page.getByRole('dialog');
		await expect(dialog.getByRole('button', { name: 'Save' })).toBeVisible();
		for (let i = 0; i < 12; i++) {
			await page.keyboard.press('Tab');
			expect(await page.evaluate(() => !!document.activeElement?.closest('dialog'))).toBe(true);
		}
	});
});
