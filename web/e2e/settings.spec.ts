import { expect, type Page } from '@playwright/test';
import { check, fakeService, hostCalls, installHost, pick, recordClipboard, signIn, type HostAnswer, STILL, test } from './fixtures';

test.use(STILL);

const DIR = 'C:\\Games\\Duskhollow';
const SETTINGS = { installDir: DIR, minimizeOnLaunch: false, bandwidthMbps: 5, autoUpdate: true, closeToTray: false };

async function openSettings(page: Page, commands: Record<string, HostAnswer> = {}) {
	await signIn(page);
	await installHost(page, {
		game_check: check('play'),
		settings_get: SETTINGS,
		'shell:app.version': '0.7.1',
		'shell:autostart.isEnabled': false,
		...commands
	});
	const service = await fakeService();
	// through home, so the manifest is known as it is for a player
	await page.goto('/home');
	await expect(page.locator('button.main')).toBeEnabled();
	await page.getByRole('link', { name: 'Settings' }).click();
	await expect(page.locator('.about .mono')).toHaveText('Launcher 0.7.1');
	return service;
}

const toggle = (page: Page, name: string) => page.locator(`input[name=${name}]`);
const limit = (page: Page) => page.getByRole('combobox', { name: 'Download speed limit' });
const setHost = (page: Page, name: string, answer: unknown) =>
	page.evaluate(([n, a]) => ((window as any).__host.commands[n as string] = a), [name, answer] as const);
const optionSaves = async (page: Page) => (await hostCalls(page, 'settings_set_options')).map((c) => c.args);

test.describe('settings page', () => {
	test('shows the stored settings; a missing closeToTray counts as on', async ({ page }) => {
		const { closeToTray: _, ...withoutTray } = SETTINGS;
		await openSettings(page, { settings_get: withoutTray, 'shell:autostart.isEnabled': true });
		await expect(toggle(page, 'closeToTray')).toBeChecked();
		await expect(toggle(page, 'minimizeOnLaunch')).not.toBeChecked();
		await expect(toggle(page, 'autoUpdate')).toBeChecked();
		await expect(toggle(page, 'autostart')).toBeChecked();
		await expect(limit(page)).toHaveText('5 MB/s');
		await expect(page.locator('.folder input')).toHaveValue(DIR);
		await expect(page.locator('.block .note')).toHaveText(/^Changing the folder moves no files/);
		await limit(page).click();
		await expect(page.getByRole('option')).toHaveText(['Unlimited', '50 MB/s', '20 MB/s', '10 MB/s', '5 MB/s', '2 MB/s', '1 MB/s']);
		await expect(page.getByRole('option', { selected: true })).toHaveText('5 MB/s');
	});

	test('a limit written by hand stays selectable until another is picked', async ({ page }) => {
		await openSettings(page, { settings_get: { ...SETTINGS, bandwidthMbps: 7 } });
		await expect(limit(page)).toHaveText('7 MB/s');
		await limit(page).click();
		await expect(page.getByRole('option')).toHaveText(['Unlimited', '50 MB/s', '20 MB/s', '10 MB/s', '5 MB/s', '2 MB/s', '1 MB/s', '7 MB/s']);
		await page.keyboard.press('Escape');
		await expect(page.getByRole('listbox')).toBeHidden();
		expect(await optionSaves(page)).toEqual([]);
		await pick(limit(page), '10 MB/s');
		await expect.poll(async () => (await optionSaves(page)).map((o) => o.bandwidthMbps)).toEqual([10]);
		await limit(page).click();
		await expect(page.getByRole('option')).toHaveText(['Unlimited', '50 MB/s', '20 MB/s', '10 MB/s', '5 MB/s', '2 MB/s', '1 MB/s']);
	});

	test('every change is saved at once with all four options', async ({ page }) => {
		await openSettings(page);
		await page.getByText('Minimize the launcher when the game starts').click();
		await pick(limit(page), '2 MB/s');
		// picking the shown value again is no change
		await pick(limit(page), '2 MB/s');
		await toggle(page, 'autoUpdate').click({ force: true });
		await expect.poll(() => optionSaves(page)).toEqual([
			{ minimizeOnLaunch: true, bandwidthMbps: 5, autoUpdate: true, closeToTray: false },
			{ minimizeOnLaunch: true, bandwidthMbps: 2, autoUpdate: true, closeToTray: false },
			{ minimizeOnLaunch: true, bandwidthMbps: 2, autoUpdate: false, closeToTray: false }
		]);
		await expect(page.locator('.saved-error')).toHaveCount(0);
	});

	test('a failed save shows the error and keeps the choice until a save works', async ({ page }) => {
		await openSettings(page, { settings_set_options: { reject: 'disk' } });
		await toggle(page, 'closeToTray').click({ force: true });
		await expect(page.locator('.saved-error')).toHaveText('This setting could not be saved.');
		await expect(toggle(page, 'closeToTray')).toBeChecked();
		await pick(limit(page), '2 MB/s');
		await expect(page.locator('.saved-error')).toHaveText('This setting could not be saved.');
		await expect(limit(page)).toHaveText('2 MB/s');
		await setHost(page, 'settings_set_options', null);
		await pick(limit(page), 'Unlimited');
		await expect(page.locator('.saved-error')).toHaveCount(0);
		await expect(limit(page)).toHaveText('Unlimited');
		expect((await optionSaves(page)).at(-1)).toEqual({ minimizeOnLaunch: false, bandwidthMbps: 0, autoUpdate: true, closeToTray: true });
	});

	test('autostart follows the shell: switched on, and back to its real state when refused', async ({ page }) => {
		await openSettings(page, { 'shell:autostart.enable': { reject: 'autostart: cannot write the entry' } });
		await toggle(page, 'autostart').click({ force: true });
		await expect(page.locator('.saved-error')).toHaveText('This setting could not be saved.');
		await expect(toggle(page, 'autostart')).not.toBeChecked();

		await setHost(page, 'shell:autostart.enable', null);
		await setHost(page, 'shell:autostart.isEnabled', true);
		await toggle(page, 'autostart').click({ force: true });
		await expect(page.locator('.saved-error')).toHaveCount(0);
		await expect(toggle(page, 'autostart')).toBeChecked();
		await setHost(page, 'shell:autostart.isEnabled', false);
		await toggle(page, 'autostart').click({ force: true });
		await expect(toggle(page, 'autostart')).not.toBeChecked();
		expect((await hostCalls(page)).filter((c) => c.name.startsWith('shell:autostart.') && c.name !== 'shell:autostart.isEnabled').map((c) => c.name)).toEqual([
			'shell:autostart.enable',
			'shell:autostart.enable',
			'shell:autostart.disable'
		]);
	});

	test('the folder chooser: the same folder sends nothing, a new one is set and checked, a refusal keeps the old one', async ({ page }) => {
		await openSettings(page, { 'shell:dialog.open': DIR });
		const change = page.getByRole('button', { name: 'Change' });
		await change.click();
		await expect.poll(async () => (await hostCalls(page, 'shell:dialog.open')).length).toBe(1);
		expect((await hostCalls(page, 'shell:dialog.open'))[0].args).toEqual({ directory: true, defaultPath: DIR });
		await expect(change).toBeEnabled();
		expect(await hostCalls(page, 'settings_set_install_dir')).toEqual([]);

		await setHost(page, 'shell:dialog.open', null);
		await change.click();
		await expect.poll(async () => (await hostCalls(page, 'shell:dialog.open')).length).toBe(2);
		expect(await hostCalls(page, 'settings_set_install_dir')).toEqual([]);

		const checks = (await hostCalls(page, 'game_check')).length;
		await setHost(page, 'shell:dialog.open', 'D:\\Duskhollow');
		await change.click();
		await expect(page.locator('.folder input')).toHaveValue('D:\\Duskhollow');
		expect((await hostCalls(page, 'settings_set_install_dir')).map((c) => c.args)).toEqual([{ dir: 'D:\\Duskhollow' }]);
		await expect.poll(async () => (await hostCalls(page, 'game_check')).length).toBe(checks + 1);

		await setHost(page, 'shell:dialog.open', 'E:\\Elsewhere');
		await setHost(page, 'settings_set_install_dir', { reject: 'busy' });
		await change.click();
		await expect(page.locator('.block .note')).toHaveText('An install is already running.');
		await expect(page.locator('.folder input')).toHaveValue('D:\\Duskhollow');
	});

	test('folder change and repair are locked while a sync runs', async ({ page }) => {
		await openSettings(page, { game_check: check('update', 5000), game_sync: { hold: true } });
		await expect(page.locator('.repair-link')).toHaveAttribute('href', '/repair');
		await page.getByRole('link', { name: 'Home', exact: true }).click();
		await page.locator('button.main').click();
		await expect(page.locator('button.main')).toHaveText('Pause');
		await page.getByRole('link', { name: 'Settings' }).click();
		await expect(page.getByRole('button', { name: 'Change' })).toBeDisabled();
		await expect(page.locator('.repair-link')).toHaveAttribute('aria-disabled', 'true');
		await expect(page.locator('.repair-link')).not.toHaveAttribute('href');
	});

	test('without a manifest the repair link is locked', async ({ page }) => {
		await signIn(page);
		await installHost(page, { settings_get: SETTINGS });
		await fakeService();
		await page.goto('/settings');
		await expect(page.locator('.folder input')).toHaveValue(DIR);
		await expect(page.locator('.repair-link')).toHaveAttribute('aria-disabled', 'true');
	});

	test('the tabs scroll to their section; copy details and support from the about block', async ({ page }) => {
		await recordClipboard(page);
		const service = await openSettings(page);
		await page.getByRole('button', { name: 'Advanced' }).click();
		const panel = page.locator('.panel');
		await expect.poll(async () => {
			const [p, l] = await Promise.all([panel.boundingBox(), page.locator('#settings-advanced').boundingBox()]);
			return Math.round(l!.y - p!.y);
		}).toBe(25); // the panel's border and padding
		await expect(page.getByRole('button', { name: 'Advanced' })).toHaveAttribute('aria-current', 'true');
		await page.getByRole('button', { name: 'General' }).click();
		await expect.poll(() => panel.evaluate((e) => e.scrollTop)).toBe(0);

		const copy = page.getByRole('button', { name: 'Copy details' });
		await copy.click();
		await expect(page.locator('.about button').first()).toHaveText('Copied');
		const text: string = await page.evaluate(() => (window as any).__clipboard);
		expect(text.split('\n').slice(0, 3)).toEqual(['Launcher 0.7.1', 'Client: 3.4.0 (play)', `Game folder: ${DIR}`]);
		await expect(page.locator('.about button').first()).toHaveText('Copy details');

		await page.getByRole('button', { name: 'Send the logs to support' }).click();
		await expect(page.locator('.about .support')).toHaveText('Logs sent, thanks');
		expect(service.requests.some((r) => r.path === '/support')).toBe(true);
	});

	test('outside the launcher it shows the defaults and calls nothing', async ({ page }) => {
		await signIn(page);
		await fakeService();
		await page.goto('/settings');
		await expect(page.locator('.about .mono')).toHaveText('Launcher …');
		await expect(toggle(page, 'minimizeOnLaunch')).toBeChecked();
		await expect(toggle(page, 'closeToTray')).toBeChecked();
		await expect(limit(page)).toHaveText('Unlimited');
		await toggle(page, 'minimizeOnLaunch').click({ force: true });
		await expect(page.locator('.saved-error')).toHaveCount(0);
	});
});

test.describe('settings page on Linux: Wine and the log-in start', () => {
	const ON_PATH = { chosen: null, program: '/usr/bin/wine', version: 'wine-8.0 (Debian 8.0~repack-4)' };
	const wineRow = (page: Page) => page.getByTestId('wine');
	const language = (page: Page) => page.getByRole('combobox', { name: /^(Language|Langue|Язык)/ });

	test('the row says which Wine starts the game, in the three languages', async ({ page }) => {
		await openSettings(page, { 'shell:app.platform': 'linux', settings_get_wine: ON_PATH });
		const row = wineRow(page);
		for (const [lang, startup, found] of [
			['English', 'Start the launcher when I log in', 'Found on PATH · wine-8.0 (Debian 8.0~repack-4)'],
			['Français', "Lancer le launcher à l'ouverture de ta session", 'Trouvé dans le PATH · wine-8.0 (Debian 8.0~repack-4)'],
			['Русский', 'Запускать лаунчер при входе в систему', 'Найден в PATH · wine-8.0 (Debian 8.0~repack-4)']
		]) {
			await pick(language(page), lang);
			await expect(page.locator('label.row', { has: toggle(page, 'autostart') }).locator('.name')).toHaveText(startup);
			await expect(row.locator('input')).toHaveValue('/usr/bin/wine');
			await expect(row.locator('.note')).toHaveText(found);
			await expect(row.locator('.note')).not.toHaveClass(/error/);
		}
	});

	test('without Wine the row says how to get it, in the three languages', async ({ page }) => {
		await openSettings(page, { 'shell:app.platform': 'linux', settings_get_wine: { chosen: null, program: null, version: null } });
		const row = wineRow(page);
		for (const [lang, field, note] of [
			['English', 'not found', 'Windows games start with Wine. Install it (sudo apt install wine) or choose its command.'],
			['Français', 'introuvable', 'Les jeux Windows démarrent avec Wine. Installe-le (sudo apt install wine) ou choisis sa commande.'],
			['Русский', 'не найден', 'Игры для Windows запускаются через Wine. Установи его (sudo apt install wine) или выбери его команду.']
		]) {
			await pick(language(page), lang);
			await expect(row.locator('input')).toHaveValue(field);
			await expect(row.locator('.note.error')).toHaveText(note);
		}
		await expect(row.getByRole('button', { name: 'Использовать из PATH' })).toHaveCount(0);
	});

	test('another Wine is picked with the file chooser, and the one on PATH comes back', async ({ page }) => {
		const chosen = { chosen: '/opt/wine-staging/bin/wine', program: '/opt/wine-staging/bin/wine', version: 'wine-9.0 (Staging)' };
		await openSettings(page, {
			'shell:app.platform': 'linux',
			settings_get_wine: ON_PATH,
			'shell:dialog.open': null,
			settings_set_wine: chosen
		});
		const row = wineRow(page);
		const choose = row.getByRole('button', { name: 'Choose…' });
		await choose.click();
		await expect.poll(async () => (await hostCalls(page, 'shell:dialog.open')).length).toBe(1);
		expect((await hostCalls(page, 'shell:dialog.open'))[0].args).toEqual({ directory: false, defaultPath: '/usr/bin/wine' });
		await expect(choose).toBeEnabled();
		expect(await hostCalls(page, 'settings_set_wine')).toEqual([]);

		await setHost(page, 'shell:dialog.open', chosen.program);
		await choose.click();
		await expect(row.locator('input')).toHaveValue(chosen.program);
		await expect(row.locator('.note')).toHaveText('Chosen by you · wine-9.0 (Staging)');
		expect((await hostCalls(page, 'settings_set_wine')).map((c) => c.args)).toEqual([{ command: chosen.program }]);

		await setHost(page, 'settings_set_wine', { chosen: '/gone/wine', program: null, version: null });
		await setHost(page, 'shell:dialog.open', '/gone/wine');
		await choose.click();
		await expect(row.locator('input')).toHaveValue('/gone/wine');
		await expect(row.locator('.note.error')).toHaveText('The chosen command cannot be found. Choose another, or go back to the one on PATH.');

		await setHost(page, 'settings_set_wine', ON_PATH);
		await row.getByRole('button', { name: 'Use the one on PATH' }).click();
		await expect(row.locator('input')).toHaveValue('/usr/bin/wine');
		await expect(row.getByRole('button', { name: 'Use the one on PATH' })).toHaveCount(0);
		expect((await hostCalls(page, 'settings_set_wine')).map((c) => c.args).at(-1)).toEqual({ command: null });

		await setHost(page, 'settings_set_wine', { reject: 'disk' });
		await choose.click();
		await expect(row.locator('.note.error')).toHaveText(/^Cannot write/);
		await expect(row.locator('input')).toHaveValue('/usr/bin/wine');
	});

	test('Windows builds show no Wine row and keep their own start text', async ({ page }) => {
		await openSettings(page, { 'shell:app.platform': 'windows', settings_get_wine: null });
		await expect(page.locator('label.row', { has: toggle(page, 'autostart') }).locator('.name')).toHaveText('Start the launcher with Windows');
		await expect(page.locator('#settings-advanced')).toBeVisible();
		await expect(wineRow(page)).toHaveCount(0);
		await expect.poll(async () => (await hostCalls(page, 'settings_get_wine')).length).toBe(1);
	});
});
