// The interface under real conditions: a stuck service, a realm that comes and goes, failed runs,
// keyboard-only use, contrast, screen readers and long texts in every language.
import { expect, type Locator, type Page } from '@playwright/test';
import ru from '../src/lib/i18n/ru';
import { ACCOUNT, check, emitProgress, fakeService, gate, hostCalls, installHost, MANIFEST, pick, signIn, type HostAnswer, test, openHome } from './fixtures';

const GIB = 1024 ** 3;
const REQUEST_DEADLINE_MS = 15_000;
const OPTIONS = { display: 'windowed', resolution: '', vsync: true, maxFps: 0, sound: true, volume: 0.5 };

const mainButton = (page: Page) => page.locator('button.main');
const stateTitle = (page: Page) => page.locator('.state-title');
const stateDetail = (page: Page) => page.locator('.state-detail');
const emit = (page: Page, p: object) =>
	emitProgress(page, { file: 'Data/a.MPQ', verdict: null, filesDone: 0, filesTotal: 3, ...p });

test.describe('a service that never answers', () => {
	test('login shows that it is busy, then ends as unreachable at the deadline', async ({ page }) => {
		await page.clock.install();
		await fakeService({ 'POST /session': 'hang' });
		await page.goto('/');
		await page.getByLabel('Username').fill('kaelthar');
		await page.getByLabel('Password', { exact: true }).fill('ember pass');
		const submit = page.getByRole('button', { name: 'Log in' });
		await submit.click();
		await expect(submit).toBeDisabled();
		await expect(submit).toHaveAttribute('aria-busy', 'true');
		await expect(submit.locator('.spinner')).toBeVisible();
		await page.clock.runFor(REQUEST_DEADLINE_MS);
		await expect(page.getByRole('alert')).toHaveText("Cannot reach the realm's website.");
		await expect(submit).toBeEnabled();
		await expect(submit).not.toHaveAttribute('aria-busy', 'true');
	});

	test('Update shows that it is busy while the manifest is awaited, then the error', async ({ page }) => {
		await page.clock.install();
		const service = await openHome(page, { game_check: check('update', GIB) });
		await expect(mainButton(page)).toHaveText('Update');
		service.answers['GET /manifest'] = 'hang';
		await mainButton(page).click();
		await expect(mainButton(page)).toBeDisabled();
		await expect(mainButton(page)).toHaveAttribute('aria-busy', 'true');
		await page.clock.runFor(REQUEST_DEADLINE_MS);
		await expect(stateDetail(page)).toHaveText("Cannot reach the realm's website.");
		await expect(mainButton(page)).toBeEnabled();
		expect(await hostCalls(page, 'game_sync')).toEqual([]);
	});
});

test.describe('realm status', () => {
	test('shows "…" until the first answer, then follows the realm every minute', async ({ page }) => {
		await page.clock.install();
		const first = gate();
		const service = await openHome(page, { game_check: check('play') }, { 'GET /realm': { status: 200, body: { name: 'Ashfall', online: false }, until: first.until } });
		const line = page.locator('.realm-line');
		await expect(line).toHaveText('…');
		first.open();
		await expect(line).toHaveText('Ashfall');
		await expect(mainButton(page)).toBeDisabled();

		// the realm comes back: Play is offered within a minute
		service.answers['GET /realm'] = { status: 200, body: { name: 'Ashfall', online: true, players: 12 } };
		await page.clock.runFor(60_000);
		await expect(mainButton(page)).toBeEnabled();
		await expect(line).toContainText('12 players');
		await expect(line.locator('.dot')).toHaveClass(/up/);

		// the site dies: no green dot, no player count
		service.answers['GET /realm'] = 'abort';
		await page.clock.runFor(60_000);
		await expect(line).toHaveText('Realm unreachable');
		await expect(line.locator('.dot')).not.toHaveClass(/up/);
	});

	test('a hidden window asks nothing; regaining the focus asks at once', async ({ page }) => {
		await page.clock.install();
		const service = await openHome(page, { game_check: check('play') });
		await expect(page.locator('.realm-line')).toContainText('Ashfall');
		const realmRequests = () => service.requests.filter((r) => r.path === '/realm').length;
		expect(realmRequests()).toBe(1);
		await page.evaluate(() => Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true }));
		await page.clock.runFor(3 * 60_000);
		expect(realmRequests()).toBe(1);
		await page.evaluate(() => {
			Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
			window.dispatchEvent(new Event('focus'));
		});
		await expect.poll(realmRequests).toBe(2);
	});

	test('the login page shows "…" before the answer too', async ({ page }) => {
		const answer = gate();
		await fakeService({ 'GET /realm': { status: 200, body: { name: 'Ashfall', online: true }, until: answer.until } });
		await page.goto('/');
		await expect(page.locator('.realm')).toHaveText('…');
		answer.open();
		await expect(page.locator('.realm')).toHaveText('Ashfall online');
	});
});

test.describe('failed runs', () => {
	test('the notice of a failed update names it, stays after the check that follows, offers retry and repair, and can be dismissed', async ({ page }) => {
		await openHome(page, { game_check: check('update', GIB), game_sync: { reject: 'corrupt' } });
		await mainButton(page).click();
		const notice = page.locator('.failed');
		await expect(notice).toContainText('The game update stopped');
		await expect(notice).toContainText('A downloaded file is damaged. Try again.');
		// the check after the run has cleared the store's error; the notice is still there
		await expect(stateTitle(page)).toHaveText('Update available');
		await expect(notice).toBeVisible();

		await notice.getByRole('button', { name: 'Repair the game' }).click();
		await expect.poll(async () => (await hostCalls(page, 'game_sync')).map((c) => c.args.verify)).toEqual([false, true]);
		await expect(notice).toContainText('The repair stopped');
		await expect(notice.getByRole('button', { name: 'Repair the game' })).toHaveCount(0);

		await page.evaluate(() => ((window as any).__host.commands.game_sync = null));
		await notice.getByRole('button', { name: 'Retry' }).click();
		await expect(notice).toHaveCount(0);
		expect((await hostCalls(page, 'game_sync')).at(-1)?.args.verify).toBe(true);

		await page.evaluate(() => ((window as any).__host.commands.game_sync = { reject: 'network' }));
		await mainButton(page).click();
		await expect(notice).toContainText('The download server is not answering.');
		await notice.getByRole('button', { name: 'Dismiss' }).click();
		await expect(notice).toHaveCount(0);
	});
});

test.describe('progress figures', () => {
	test('no speed before the first sample, and none below zero when a file is fetched again', async ({ page }) => {
		await openHome(page, { game_check: check('install', 2 * GIB), game_sync: { hold: true } });
		await mainButton(page).click();
		await expect(mainButton(page)).toHaveText('Pause');
		await emit(page, { phase: 'download', doneBytes: 0, totalBytes: 2 * GIB });
		await expect(stateDetail(page)).toHaveText('0 B of 2.0 GB');
		await page.waitForTimeout(600);
		await emit(page, { phase: 'download', doneBytes: 400 * 1024 ** 2, totalBytes: 2 * GIB });
		await expect(stateDetail(page)).toContainText('/s');
		// a wrong digest: the file's bytes are taken back
		await emit(page, { phase: 'download', doneBytes: 100 * 1024 ** 2, totalBytes: 2 * GIB });
		await page.waitForTimeout(600);
		await emit(page, { phase: 'download', doneBytes: 120 * 1024 ** 2, totalBytes: 2 * GIB });
		await expect(stateDetail(page)).toHaveText(/^120 MB of 2\.0 GB · [\d.]+ MB\/s/);
		await expect(stateDetail(page)).not.toContainText('-');
	});

	test('the live region announces a change of state, not every progress event', async ({ page }) => {
		await openHome(page, { game_check: check('install', 2 * GIB), game_sync: { hold: true } });
		const live = page.getByRole('status');
		await expect(live).toHaveText(/^The game is not installed yet\./);
		await mainButton(page).click();
		await emit(page, { phase: 'download', doneBytes: 0, totalBytes: 2 * GIB });
		await expect(live).toHaveText('Downloading · 0 %');
		const bar = page.getByRole('progressbar', { name: /Downloading/ });
		await expect(bar).toBeVisible();
		for (const done of [1, 2, 3]) await emit(page, { phase: 'download', doneBytes: done * 0.25 * GIB, totalBytes: 2 * GIB });
		await expect(bar).toHaveAttribute('aria-valuenow', '37');
		await expect(live).toHaveText('Downloading · 0 %');
	});
});

test.describe('language switch', () => {
	test('refetches the account and the home feed in the new language', async ({ page }) => {
		const service = await openHome(page, { game_check: check('play') });
		await expect(page.locator('.season')).toBeVisible();
		const before = service.requests.length;
		await page.getByRole('link', { name: 'Settings' }).click();
		await pick(page.getByRole('combobox', { name: 'Language (launcher and game)' }), 'Русский');
		await expect.poll(() => service.requests.slice(before).map((r) => r.path)).toContain('/me?locale=ru');
		await page.getByRole('link', { name: ru['nav.home'], exact: true }).click();
		await expect.poll(() => service.requests.slice(before).map((r) => r.path)).toContain('/home?locale=ru');
		// and on the home page itself
		service.answers['GET /me'] = { status: 200, body: { ...ACCOUNT, bestKey: { dungeon: 'Пепельный склеп', level: 17 } } };
		await page.getByRole('link', { name: ru['home.settings'] }).click();
		await pick(page.getByRole('combobox', { name: ru['settings.language'] }), 'English');
		await page.getByRole('link', { name: 'Home', exact: true }).click();
		await expect(page.locator('.season')).toContainText('Пепельный склеп');
	});
});

test.describe('login form checks', () => {
	const cases = [
		{ lang: 'en', user: '', text: 'Enter your username.', focus: '#username' },
		{ lang: 'en', user: '   ', text: 'Enter your username.', focus: '#username' },
		{ lang: 'fr', user: 'kaelthar', text: 'Saisis ton mot de passe.', focus: '#password' },
		{ lang: 'ru', user: '', text: 'Введи логин.', focus: '#username' }
	];
	for (const c of cases) {
		test(`${c.lang}: username "${c.user}" is refused in the page`, async ({ page }) => {
			await page.addInitScript((lang) => localStorage.setItem('locale', lang), c.lang);
			const service = await fakeService();
			await page.goto('/');
			await expect(page.locator('#username')).toBeFocused();
			await page.locator('#username').fill(c.user);
			await page.locator('button[type="submit"]').click();
			await expect(page.getByRole('alert')).toHaveText(c.text);
			await expect(page.locator(c.focus)).toBeFocused();
			expect(service.requests.some((r) => r.path === '/session')).toBe(false);
		});
	}
});

test.describe('keyboard', () => {

	test('Tab and Shift+Tab stay in the options dialog; Enter never reaches Play behind it', async ({ page }) => {
		await openHome(page, { game_check: check('play'), game_sync: null, game_launch: null, game_options_get: { options: OPTIONS, editable: true, running: false } });
		await page.getByRole('button', { name: 'Game options' }).click();
		await expect(page.getByRole('dialog').getByRole('button', { name: 'Save' })).toBeVisible();
		const inDialog = () => page.evaluate(() => !!document.activeElement?.closest('dialog'));
		for (const key of ['Shift+Tab', 'Tab']) {
			for (let i = 0; i < 14; i++) {
				await page.keyboard.press(key);
				expect(await inDialog(), `${key} #${i}`).toBe(true);
			}
		}
		await page.keyboard.press('Enter');
		await page.waitForTimeout(200);
		expect(await hostCalls(page, 'game_sync')).toEqual([]);
	});

	test('the main button keeps the focus from Install through its busy moment to Pause and back; presses meanwhile are ignored', async ({ page }) => {
		const service = await openHome(page, { game_check: check('install', GIB), game_sync: { hold: true } });
		const button = mainButton(page);
		await expect(button).toHaveText('Install');
		let release = () => {};
		service.answers['GET /manifest'] = { status: 200, body: MANIFEST, until: new Promise<void>((r) => (release = r)) };
		await button.focus();
		await page.keyboard.press('Enter');
		await expect(button).toHaveAttribute('aria-busy', 'true');
		await expect(button).toHaveAttribute('aria-disabled', 'true');
		await expect(button).toBeFocused();
		await page.keyboard.press('Enter');
		await page.keyboard.press('Space');
		release();
		await expect(button).toHaveText('Pause');
		await expect(button).toBeFocused();
		await page.keyboard.press('Enter');
		await expect.poll(async () => (await hostCalls(page, 'game_cancel')).length).toBe(1);
		await page.evaluate(() => (window as any).__host.release('game_sync', { reject: 'cancelled' }));
		await expect(button).toHaveText('Install');
		await expect(button).toBeFocused();
		expect(await hostCalls(page, 'game_sync')).toHaveLength(1);
	});

	test('the main button keeps the focus while the game starts; presses meanwhile are ignored', async ({ page }) => {
		await page.clock.install();
		await openHome(page, { game_check: check('play'), game_sync: null, game_launch: null });
		const button = mainButton(page);
		await expect(button).toHaveText('Play');
		await button.focus();
		await page.keyboard.press('Enter');
		await expect(button).toHaveText('Starting…');
		await expect(button).toHaveAttribute('aria-disabled', 'true');
		await expect(button).toBeFocused();
		await expect.poll(async () => (await hostCalls(page, 'game_launch')).length).toBe(1);
		await page.keyboard.press('Enter');
		await page.clock.runFor(4000);
		await expect(button).toHaveText('Play');
		await expect(button).toBeFocused();
		expect(await hostCalls(page, 'game_launch')).toHaveLength(1);
	});

	test('the options dialog opens on its first control, with the focus ring showing', async ({ page }) => {
		await openHome(page, { game_check: check('play'), game_options_get: { options: OPTIONS, editable: true, running: false } });
		const opener = page.getByRole('button', { name: 'Game options' });
		await opener.focus();
		await page.keyboard.press('Enter');
		const close = page.getByRole('dialog').getByRole('button', { name: 'Close' });
		await expect(close).toBeFocused();
		const ring = await close.evaluate((el) => ({ visible: el.matches(':focus-visible'), style: getComputedStyle(el).outlineStyle, width: getComputedStyle(el).outlineWidth }));
		expect(ring).toEqual({ visible: true, style: 'solid', width: '2px' });
		await page.keyboard.press('Escape');
		await expect(opener).toBeFocused();
	});

	test('the account menu closes on a Tab reported as "Unidentified", as WebKitGTK does for Shift+Tab', async ({ page }) => {
		await openHome(page, { game_check: check('play') });
		await page.getByRole('button', { name: /Account menu/ }).press('Enter');
		const menu = page.getByRole('menu');
		await expect(menu).toBeVisible();
		await expect(page.getByRole('menuitem').first()).toBeFocused();
		await page.evaluate(() =>
			document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Unidentified', code: 'Tab', shiftKey: true, bubbles: true }))
		);
		await expect(menu).toHaveCount(0);
	});

	test('drop-downs open themed, in the interface font, and work from the keyboard', async ({ page }) => {
		await openHome(page, { game_check: check('play'), game_options_get: { options: OPTIONS, editable: true, running: false } });
		await page.getByRole('button', { name: 'Game options' }).click();
		const fps = page.getByRole('combobox', { name: 'Frames per second (max.)' });
		await fps.focus();
		await page.keyboard.press('ArrowDown');
		const list = page.getByRole('listbox');
		await expect(list).toBeVisible();
		const look = await list.evaluate((el) => {
			const s = getComputedStyle(el);
			return { background: s.backgroundColor, font: s.fontFamily };
		});
		expect(look.background).toBe('rgb(26, 21, 18)');
		expect(look.font).toContain('Inter Tight');
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('Enter');
		await expect(list).toBeHidden();
		await expect(fps).toHaveText('90');
		// Escape closes the list, not the dialog
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('Escape');
		await expect(list).toBeHidden();
		await expect(page.getByRole('dialog')).toBeVisible();
	});
});

/** WCAG contrast of two opaque colours. */
function contrast(a: number[], b: number[]): number {
	const lum = (c: number[]) => {
		const [r, g, bl] = c.map((v) => {
			const s = v / 255;
			return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
		});
		return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
	};
	const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
	return (hi + 0.05) / (lo + 0.05);
}

function rgba(css: string): number[] {
	const n = css.match(/[\d.]+/g)!.map(Number);
	return [n[0], n[1], n[2], n[3] ?? 1];
}

/** A translucent colour laid over an opaque one. */
function over(top: number[], under: number[]): number[] {
	return [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3]));
}

const INK = [11, 9, 8];

/**
 * The colour of an element's text (or its outline) and of the ground right beside it, from computed
 * styles: the background colours of its ancestors laid over one another, every opacity on the way
 * applied. Pictures and backdrop blur are left out, as axe leaves them to a person.
 */
function rendered(locator: Locator, paint: 'color' | 'outlineColor' = 'color'): Promise<{ ink: number[]; ground: number[] }> {
	return locator.evaluate(async (el, paint) => {
		const chain: Element[] = [];
		for (let a: Element | null = el; a; a = a.parentElement) chain.unshift(a);
		// a box still fading in is measured once it has arrived
		const entering = chain.flatMap((a) => a.getAnimations()).filter((a) => a.effect?.getTiming().iterations !== Infinity);
		await Promise.all(entering.map((a) => a.finished));
		const parse = (css: string) => {
			const n = css.match(/[\d.]+/g)!.map(Number);
			return [n[0], n[1], n[2], n[3] ?? 1];
		};
		const lay = (top: number[], under: number[]) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3]));
		// an element with opacity is drawn whole, then blended with what lies under it
		const draw = (i: number, under: number[], mark: boolean): number[] => {
			const style = getComputedStyle(chain[i]);
			const here = lay(parse(style.backgroundColor), under);
			const inner = i + 1 < chain.length ? draw(i + 1, here, mark) : mark ? lay(parse(style[paint]), here) : here;
			const opacity = Number(style.opacity);
			return inner.map((v, k) => opacity * v + (1 - opacity) * under[k]);
		};
		return { ink: draw(0, [0, 0, 0], true), ground: draw(0, [0, 0, 0], false) };
	}, paint);
}

test.describe('contrast and names', () => {
	test('the launcher version is readable small text on the dark bar', async ({ page }) => {
		await installHost(page, { 'shell:app.version': '0.7.1' });
		await fakeService();
		await page.goto('/');
		const version = page.locator('.version');
		await expect(version).toHaveText('Launcher 0.7.1');
		const colour = rgba(await version.evaluate((el) => getComputedStyle(el).color));
		expect(contrast(over(colour, INK), INK)).toBeGreaterThanOrEqual(4.5);
	});

	test('the focus ring on the gold options button stands out from the gold bar', async ({ page }) => {
		await openHome(page, { game_check: check('play') });
		const options = page.getByRole('button', { name: 'Game options' });
		await options.focus();
		await page.keyboard.press('Shift+Tab');
		await page.keyboard.press('Tab');
		await expect(options).toBeFocused();
		const colours = await options.evaluate((el) => ({
			ring: getComputedStyle(el).outlineColor,
			button: getComputedStyle(el).backgroundColor,
			bar: getComputedStyle(el.parentElement!).backgroundImage
		}));
		const ring = rgba(colours.ring);
		const barStops = colours.bar.match(/rgb\([^)]+\)/g)!.map(rgba);
		for (const next of [rgba(colours.button), ...barStops]) expect(contrast(ring, next)).toBeGreaterThanOrEqual(3);
	});

	test('the item the arrows reach in the account menu and in a drop-down is ringed at 3:1 or more', async ({ page }) => {
		await openHome(page, { game_check: check('play'), game_options_get: { options: OPTIONS, editable: true, running: false } });
		await page.getByRole('button', { name: /Account menu/ }).press('Enter');
		await expect(page.getByRole('menuitem').first()).toBeFocused();
		await page.keyboard.press('ArrowDown');
		const item = page.getByRole('menuitem', { name: 'Settings' });
		await expect(item).toBeFocused();
		const menu = await rendered(item, 'outlineColor');
		expect(await item.evaluate((el) => getComputedStyle(el).outlineStyle)).toBe('solid');
		expect(contrast(menu.ink, menu.ground)).toBeGreaterThanOrEqual(3);
		await page.keyboard.press('Escape');

		await page.getByRole('button', { name: 'Game options' }).click();
		await page.getByRole('combobox', { name: 'Resolution' }).press('ArrowDown');
		await page.keyboard.press('ArrowDown');
		const option = page.locator('#resolution-list li.active');
		await expect(option).toHaveText('1280 × 720');
		const list = await rendered(option, 'outlineColor');
		expect(await option.evaluate((el) => getComputedStyle(el).outlineStyle)).toBe('solid');
		expect(contrast(list.ink, list.ground)).toBeGreaterThanOrEqual(3);
	});

	test('the faded rows of a player card still read at 4.5:1', async ({ page }) => {
		await signIn(page);
		await installHost(page);
		await fakeService();
		await page.goto('/player?name=Maelis');
		const faded = page.locator('.bracket.unplayed .stacked > *, .key.none > span');
		await expect(faded).toHaveText(['Blitz Battleground', 'Not played yet', 'Thornwatch Keep', 'No key']);
		for (const text of await faded.all()) {
			const { ink, ground } = await rendered(text);
			expect(contrast(ink, ground), await text.textContent()).toBeGreaterThanOrEqual(4.5);
		}
	});

	test('the account button is named with the visible account name', async ({ page }) => {
		await openHome(page, { game_check: check('play') });
		await expect(page.getByRole('button', { name: /kaelthar/ })).toHaveAttribute('aria-haspopup', 'menu');
	});
});

test.describe('login headline', () => {
	for (const lang of ['fr', 'en', 'ru']) {
		test(`${lang}: the headline holds in two lines`, async ({ page }) => {
			await page.addInitScript((l) => localStorage.setItem('locale', l), lang);
			await fakeService();
			await page.goto('/');
			const headline = page.locator('h1.tagline');
			await expect(headline).toBeVisible();
			await page.evaluate(() => document.fonts.ready);
			await expect
				.poll(() =>
					headline.evaluate((el) => {
						const lineHeight = parseFloat(getComputedStyle(el).lineHeight);
						const lines = Array.from(el.querySelectorAll<HTMLElement>('.line'));
						const fits = lines.every((l) => l.offsetWidth <= el.clientWidth + 1);
						return fits && Math.round(el.getBoundingClientRect().height / lineHeight);
					})
				)
				.toBe(2);
		});
	}
});
