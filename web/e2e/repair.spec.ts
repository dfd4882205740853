import { expect, type Page } from '@playwright/test';
import { check, emitProgress, fakeService, gate, hostCalls, installHost, MANIFEST, recordClipboard, signIn, type HostAnswer, STILL, test } from './fixtures';

test.use(STILL);

const FILES = [
	{ path: 'Duskhollow.exe', size: 1000, sha256: 'a'.repeat(64) },
	{ path: 'Data/common.MPQ', size: 2048, sha256: 'b'.repeat(64) },
	{ path: 'Data/patch.MPQ', size: 1024, sha256: 'c'.repeat(64) }
];
const REPAIR_MANIFEST = { ...MANIFEST, files: FILES };

async function openRepair(page: Page, commands: Record<string, HostAnswer> = {}) {
	await signIn(page);
	await installHost(page, { game_check: check('play'), game_sync: { hold: true }, ...commands });
	const service = await fakeService({ 'GET /manifest': { status: 200, body: REPAIR_MANIFEST } });
	await page.goto('/repair');
	// the run is under way once the page has called the native side
	await expect.poll(async () => (await hostCalls(page, 'game_sync')).length).toBe(1);
	return service;
}

const emit = (page: Page, p: object) =>
	emitProgress(page, { phase: 'verify', file: '', verdict: null, doneBytes: 0, totalBytes: 0, filesDone: 0, filesTotal: FILES.length, ...p });
const release = (page: Page, outcome: object = {}) => page.evaluate((o) => (window as any).__host.release('game_sync', o), outcome);

const statusLine = (page: Page) => page.locator('.status-line');
const counter = (page: Page, n: number) => page.locator('.counter').nth(n);

test.describe('repair page', () => {
	// Set aside, replaced, and asked for again from the account menu while the page is open.
	test('says how many files were set aside, reads replaced files as replaced, and repairs again from the menu', async ({ page }) => {
		await openRepair(page, { 'shell:opener.removedFiles': null });
		await emit(page, { phase: 'stray', filesDone: 2, filesTotal: 2 });
		const notice = page.locator('.set-aside');
		await expect(notice).toContainText('Files moved to "Removed files" (they are not part of the game): 2');
		await notice.getByRole('button', { name: 'Open the folder' }).click();
		await expect.poll(async () => (await hostCalls(page, 'shell:opener.removedFiles')).length).toBe(1);
		await emit(page, { file: 'Data/patch.MPQ', verdict: 'missing', filesDone: 1 });
		await expect(page.locator('.line .verdict')).toHaveText('missing, queued');
		await release(page);
		await expect(page.locator('.line .verdict')).toHaveText('missing, downloaded');

		await page.getByRole('button', { name: 'Account menu' }).click();
		await page.getByRole('menuitem', { name: 'Repair the game' }).click();
		await expect.poll(async () => (await hostCalls(page, 'game_sync')).length).toBe(2);
		await expect(statusLine(page)).toHaveText('Checking · 0 %');
	});

	test('opening it checks every file; a clean client ends at 100 % with nothing to replace', async ({ page }) => {
		await openRepair(page);
		await expect.poll(async () => (await hostCalls(page, 'game_sync')).map((c) => c.args)).toEqual([
			{ manifest: REPAIR_MANIFEST, verify: true }
		]);
		await expect(statusLine(page)).toHaveText('Checking · 0 %');
		await expect(page.locator('svg.ring')).toHaveClass(/spin/);
		await expect(page.locator('.bar')).toHaveClass(/live/);
		await expect(counter(page, 2)).toContainText('3');

		// the files left to check count down with each verdict
		for (const [i, f] of FILES.entries()) {
			await emit(page, { file: f.path, verdict: 'ok', filesDone: i + 1, doneBytes: 1000 * (i + 1), totalBytes: 4072 });
			await expect(counter(page, 2).locator('.number')).toHaveText(String(FILES.length - i - 1));
			await expect(counter(page, 0).locator('.number')).toHaveText(String(i + 1));
		}
		await expect(page.locator('.status-detail')).toHaveText('Files: 3 / 3');
		await expect(page.locator('.line')).toHaveCount(3);
		await expect(page.locator('.line').first()).toHaveText(/^\[\d\d:\d\d:\d\d\] Duskhollow\.exe …\s*OK$/);
		await expect(page.getByRole('button', { name: 'Cancel' })).toBeVisible();

		await release(page);
		await expect(statusLine(page)).toHaveText('Done · 100 %');
		await expect(page.locator('.outcome')).toHaveText('Every file checks out: the game is ready.');
		await expect(page.locator('svg.ring')).not.toHaveClass(/spin/);
		await expect(page.locator('.bar')).not.toHaveClass(/live/);
		await expect(page.locator('.ring .arc')).toHaveAttribute('stroke-dasharray', '169.6 169.6');
		await expect(counter(page, 1).locator('.number')).toHaveText('0');
		await expect(counter(page, 1)).toContainText('to replace · 0 B');
		await expect(counter(page, 2).locator('.number')).toHaveText('0');
		await expect(counter(page, 3).locator('.number')).toHaveText('—');
		await expect(page.getByRole('button', { name: 'Check again' })).toBeVisible();
		await expect(page.getByRole('link', { name: 'Back to home' })).toHaveAttribute('href', '/home');
	});

	test('damaged files are listed, downloaded with an estimate, and the run can go again', async ({ page }) => {
		await page.clock.install();
		await openRepair(page);
		await expect(statusLine(page)).toHaveText('Checking · 0 %');
		await emit(page, { file: 'Duskhollow.exe', verdict: 'ok', filesDone: 1 });
		await emit(page, { file: 'Data/common.MPQ', verdict: 'different', filesDone: 2 });
		await emit(page, { file: 'Data/patch.MPQ', verdict: 'missing', filesDone: 3 });
		await expect(counter(page, 1).locator('.number')).toHaveText('2');
		await expect(counter(page, 1)).toContainText('to replace · 3.0 KB');
		await expect(page.locator('.verdict')).toHaveText(['OK', 'different, queued', 'missing, queued']);
		const colours = await page.locator('.verdict').evaluateAll((els) => els.map((e) => getComputedStyle(e).color));
		expect(colours).toEqual(['rgb(111, 224, 184)', 'rgb(246, 217, 138)', 'rgb(255, 154, 143)']);

		// one second apart at 1000 B/s: 45 s left, then 61 s left
		await page.clock.pauseAt(Date.now() + 60_000);
		await emit(page, { phase: 'download', file: 'Data/common.MPQ', doneBytes: 0, totalBytes: 46_000, filesDone: 0, filesTotal: 2 });
		await page.clock.fastForward(1000);
		await emit(page, { phase: 'download', file: 'Data/common.MPQ', doneBytes: 1000, totalBytes: 46_000, filesDone: 0, filesTotal: 2 });
		await page.clock.runFor(100); // events reach the store in batches a few tens of milliseconds apart
		await expect(statusLine(page)).toHaveText('Downloading · 2 %');
		await expect(page.locator('.status-detail')).toHaveText('1.0 KB / 44.9 KB');
		await expect(counter(page, 3).locator('.number')).toHaveText('45 s');
		await expect(counter(page, 2).locator('.number')).toHaveText('0');
		await page.clock.fastForward(1000);
		await emit(page, { phase: 'download', file: 'Data/patch.MPQ', doneBytes: 2000, totalBytes: 63_000, filesDone: 1, filesTotal: 2 });
		await page.clock.runFor(100);
		await expect(counter(page, 3).locator('.number')).toHaveText('2 min');

		await release(page);
		await expect(statusLine(page)).toHaveText('Done · 100 %');
		await expect(page.locator('.line')).toHaveCount(3);

		// again: a fresh run empties the log
		await page.getByRole('button', { name: 'Check again' }).click();
		await expect(statusLine(page)).toHaveText('Checking · 0 %');
		await expect(page.locator('.line')).toHaveCount(0);
		// the page shows the check at once and asks the shell only once it has the manifest
		await expect.poll(async () => (await hostCalls(page, 'game_sync')).length).toBe(2);
	});

	test('screen readers hear each phase and the result, not each of twenty progress events', async ({ page }) => {
		await openRepair(page);
		await expect(page.getByRole('progressbar', { name: 'Checking · 0 %' })).toBeVisible();
		// what every live region says, one entry a change
		await page.evaluate(() => {
			const said: string[] = ((window as any).__said = []);
			const last = new Map<Element, string>();
			new MutationObserver((records) => {
				const changed = new Set<Element>();
				for (const r of records) {
					const at = r.target instanceof Element ? r.target : r.target.parentElement;
					const region = at?.closest('[aria-live], [role=status], [role=alert]');
					if (region) changed.add(region);
					for (const n of r.addedNodes) if (n instanceof Element && n.matches('[aria-live], [role=status], [role=alert]')) changed.add(n);
				}
				for (const region of changed) {
					const text = region.textContent!.trim();
					if (text && text !== last.get(region)) said.push(text);
					last.set(region, text);
				}
			}).observe(document.body, { subtree: true, childList: true, characterData: true });
		});
		for (const [i, f] of FILES.entries()) await emit(page, { file: f.path, verdict: i ? 'missing' : 'ok', filesDone: i + 1, doneBytes: 1000, totalBytes: 4072 });
		for (let n = 1; n <= 17; n++) await emit(page, { phase: 'download', file: 'Data/common.MPQ', doneBytes: n * 180, totalBytes: 3072, filesDone: 0, filesTotal: 2 });
		await expect(page.getByRole('progressbar', { name: /^Downloading · \d+ %$/ })).toHaveAttribute('aria-valuenow', '99');
		await release(page);
		await expect(statusLine(page)).toHaveText('Done · 100 %');
		await expect.poll(() => page.evaluate(() => (window as any).__said)).toEqual(['Downloading', 'Done. Every file checks out: the game is ready.']);
	});

	test('while the manifest is fetched the page already shows the check', async ({ page }) => {
		await signIn(page);
		await installHost(page, { game_check: check('play'), game_sync: { hold: true } });
		const manifest = gate();
		await fakeService({ 'GET /manifest': { status: 200, body: REPAIR_MANIFEST, until: manifest.until } });
		await page.goto('/repair');
		await expect(statusLine(page)).toHaveText('Checking · 0 %');
		await expect(page.getByRole('button', { name: 'Cancel' })).toBeVisible();
		expect(await hostCalls(page, 'game_sync')).toEqual([]);
		manifest.open();
		await expect.poll(async () => (await hostCalls(page, 'game_sync')).length).toBe(1);
	});

	test('a failed repair shows its error under the status', async ({ page }) => {
		await openRepair(page);
		await emit(page, { file: 'Duskhollow.exe', verdict: 'missing', filesDone: 1 });
		await page.evaluate(() => ((window as any).__host.commands.game_check = { hold: true }));
		await release(page, { reject: 'network' });
		await expect(page.locator('.outcome')).toHaveText('The download server is not answering. Try again later.');
		await expect(page.locator('.outcome')).toHaveClass(/error/);
		await expect(page.getByRole('button', { name: 'Check again' })).toBeVisible();
	});

	test('cancel stops the repair and goes home', async ({ page }) => {
		await openRepair(page);
		await expect(statusLine(page)).toHaveText('Checking · 0 %');
		await page.getByRole('button', { name: 'Cancel' }).click();
		await expect(page).toHaveURL(/\/home$/);
		await expect.poll(async () => (await hostCalls(page, 'game_cancel')).length).toBe(1);
	});

	test('opened during a sync, it shows that sync and starts nothing; cancel only goes home', async ({ page }) => {
		await signIn(page);
		await installHost(page, { game_check: check('update', 5000), game_sync: { hold: true } });
		await fakeService();
		await page.goto('/home');
		await page.locator('button.main').click();
		await expect(page.locator('button.main')).toHaveText('Pause');
		await emit(page, { file: 'Duskhollow.exe', verdict: 'ok', filesDone: 1 });
		await emit(page, { file: 'Data/common.MPQ', verdict: 'missing', filesDone: 2 });
		await emit(page, { phase: 'download', file: 'Duskhollow.exe', doneBytes: 2500, totalBytes: 5000 });

		await page.locator('.account .trigger').click();
		await page.getByRole('menuitem', { name: 'Repair the game' }).click();
		await expect(page).toHaveURL(/\/repair$/);
		await expect(statusLine(page)).toHaveText('Downloading · 50 %');
		await expect(page.locator('.status-detail')).toHaveText('2.4 KB / 4.9 KB');
		// the sync's verdicts so far
		await expect(page.locator('.line .what')).toHaveText([/ Duskhollow\.exe …$/, / Data\/common\.MPQ …$/]);
		await expect(page.locator('.verdict')).toHaveText(['OK', 'missing, queued']);
		await page.getByRole('button', { name: 'Cancel' }).click();
		await expect(page).toHaveURL(/\/home$/);
		const calls = await hostCalls(page);
		expect(calls.filter((c) => c.name === 'game_sync').map((c) => c.args.verify)).toEqual([false]);
		expect(calls.filter((c) => c.name === 'game_cancel')).toEqual([]);
		await expect(page.locator('button.main')).toHaveText('Pause');
	});

	test('copies the log and sends a support report', async ({ page }) => {
		await recordClipboard(page);
		const service = await openRepair(page, { support_log: 'log tail' });
		await emit(page, { file: 'Duskhollow.exe', verdict: 'ok', filesDone: 1 });
		await emit(page, { file: 'Data/patch.MPQ', verdict: 'missing', filesDone: 2 });
		// events reach the page in batches: copy once both lines are in the log
		await expect(page.locator('.line')).toHaveCount(2);
		const copy = page.locator('button.copy');
		await copy.click();
		await expect(copy).toHaveText('Copied');
		const text = await page.evaluate(() => (window as any).__clipboard);
		expect(text).toMatch(/^\[\d\d:\d\d:\d\d\] Duskhollow\.exe … OK\n\[\d\d:\d\d:\d\d\] Data\/patch\.MPQ … missing, queued$/);
		await expect(copy).toHaveText('Copy');

		service.answers['POST /support'] = { status: 500, body: {} };
		const support = page.locator('button.support');
		await support.click();
		await expect(support).toHaveText('Could not send, try again later.');
		await expect(support).toBeEnabled();
		const sending = gate();
		service.answers['POST /support'] = { status: 204, until: sending.until };
		await support.click();
		await expect(support).toHaveText('Sending…');
		await expect(support).toBeDisabled();
		sending.open();
		await expect(support).toHaveText('Logs sent, thanks');
		await expect(support).toBeDisabled();
		const sent = service.requests.filter((r) => r.path === '/support').at(-1)!;
		expect(sent.body.log).toBe('log tail');
		expect(sent.body.info).toContain('Client: 3.4.0');
	});
});
