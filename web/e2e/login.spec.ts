import { expect } from '@playwright/test';
import { fakeService, gate, installHost, TOKEN_KEY, SITE, test } from './fixtures';

test.describe('login page', () => {
	test('signs in with a remembered token and goes home', async ({ page }) => {
		const service = await fakeService();
		await page.goto('/');
		await expect(page.getByRole('heading', { name: 'Log in' })).toBeVisible();
		await page.getByLabel('Username').fill('  kaelthar ');
		await page.getByLabel('Password', { exact: true }).fill('ember pass');
		await page.getByRole('button', { name: 'Log in' }).click();
		await expect(page).toHaveURL(/\/home$/);
		expect(service.requests.find((r) => r.path === '/session')?.body).toEqual({
			username: 'kaelthar',
			password: 'ember pass',
			remember: true
		});
		expect(await page.evaluate((k) => [localStorage.getItem(k), sessionStorage.getItem(k)], TOKEN_KEY)).toEqual(['tok-123', null]);
		await expect(page.getByRole('button', { name: 'Account' })).toContainText('kaelthar');
	});

	test('without remember the token lives in the session store only', async ({ page }) => {
		await fakeService();
		await page.goto('/');
		await page.getByLabel('Username').fill('kaelthar');
		await page.getByLabel('Password', { exact: true }).fill('ember pass');
		await page.getByRole('switch', { name: 'Remember me' }).uncheck();
		await page.getByRole('button', { name: 'Log in' }).click();
		await expect(page).toHaveURL(/\/home$/);
		expect(await page.evaluate((k) => [localStorage.getItem(k), sessionStorage.getItem(k)], TOKEN_KEY)).toEqual([null, 'tok-123']);
	});

	const failures = [
		{ name: 'wrong password', answers: {}, text: 'Wrong username or password.' },
		{ name: 'banned', answers: { 'POST /session': { status: 403, body: { error: 'banned' } } }, text: 'This account is suspended.' },
		{
			name: 'too many attempts',
			answers: { 'POST /session': { status: 429, body: { error: 'too_many_attempts' } } },
			text: 'Too many attempts. Try again in a few minutes.'
		},
		{
			name: 'service error without code',
			answers: { 'POST /session': { status: 500, body: {} } },
			text: 'The realm is not answering right now. Try again later.'
		},
		{ name: 'no answer at all', answers: { 'POST /session': 'abort' as const }, text: "Cannot reach the realm's website." },
		{
			name: 'account refused after login',
			answers: {
				'POST /session': { status: 200, body: { token: 'stale', account: 'kaelthar' } },
				'GET /me': { status: 401, body: { error: 'not_logged_in' } }
			},
			text: 'Your session has expired. Log in again.'
		}
	];

	for (const f of failures) {
		test(`shows the error for: ${f.name}`, async ({ page }) => {
			await fakeService(f.answers);
			await page.goto('/');
			await page.getByLabel('Username').fill('kaelthar');
			await page.getByLabel('Password', { exact: true }).fill('wrong');
			await page.getByRole('button', { name: 'Log in' }).click();
			await expect(page.getByRole('alert').locator('p').first()).toHaveText(f.text);
			await expect(page).toHaveURL(/\/$/);
			await expect(page.getByRole('button', { name: 'Log in' })).toBeEnabled();
		});
	}

	test('a suspension names the reason the service gives and a way to support', async ({ page }) => {
		await fakeService({ 'POST /session': { status: 403, body: { error: 'banned', reason: 'Gold selling, until 12 March.' } } });
		await page.goto('/');
		await page.getByLabel('Username').fill('grimwald');
		await page.getByLabel('Password', { exact: true }).fill('exile-road-9');
		await page.getByRole('button', { name: 'Log in' }).click();
		const alert = page.getByRole('alert');
		await expect(alert.locator('p')).toHaveText(['This account is suspended.', 'Reason: Gold selling, until 12 March.']);
		await expect(alert.getByRole('link', { name: 'Contact support ↗' })).toHaveAttribute('href', /\/support$/);
	});

	test('the language can be chosen before logging in, and the password shown', async ({ page }) => {
		await fakeService();
		await page.goto('/');
		await page.locator('#login-language-choice').click();
		await page.locator('#login-language-choice-list [data-value="fr"]').click();
		await expect(page.locator('form h2')).toHaveText('Connexion');
		await expect(page.locator('html')).toHaveAttribute('lang', 'fr');
		const field = page.locator('#password');
		await field.fill('ember pass');
		await expect(field).toHaveAttribute('type', 'password');
		await page.getByRole('button', { name: 'Afficher' }).click();
		await expect(field).toHaveAttribute('type', 'text');
		await expect(page.getByRole('button', { name: 'Masquer' })).toHaveAttribute('aria-pressed', 'true');
	});

	test('Caps Lock on in the password field is said under it', async ({ page }) => {
		await fakeService();
		await page.goto('/');
		const field = page.locator('#password');
		await field.focus();
		await field.dispatchEvent('keydown', { key: 'A', modifierCapsLock: true });
		await expect(page.locator('#caps-lock')).toHaveText('Caps Lock is on.');
		await expect(field).toHaveAttribute('aria-describedby', 'caps-lock');
		await field.dispatchEvent('keyup', { key: 'a', modifierCapsLock: false });
		await expect(page.locator('#caps-lock')).toHaveCount(0);
	});

	test('pressing twice quickly sends one login request', async ({ page }) => {
		const answer = gate();
		const service = await fakeService({
			'POST /session': { status: 401, body: { error: 'invalid_credentials' }, until: answer.until }
		});
		await page.goto('/');
		await page.getByLabel('Username').fill('kaelthar');
		await page.getByLabel('Password', { exact: true }).fill('x');
		await page.getByLabel('Password', { exact: true }).press('Enter');
		await page.getByLabel('Password', { exact: true }).press('Enter');
		await expect(page.getByRole('button', { name: 'Log in' })).toBeDisabled();
		answer.open();
		await expect(page.getByRole('alert')).toBeVisible();
		expect(service.requests.filter((r) => r.path === '/session')).toHaveLength(1);
	});

	test('a stored token that works skips the form', async ({ page }) => {
		await page.addInitScript((k) => localStorage.setItem(k, 'tok-123'), TOKEN_KEY);
		await fakeService();
		await page.goto('/');
		await expect(page).toHaveURL(/\/home$/);
	});

	test('an expired stored token stays silently and is forgotten', async ({ page }) => {
		await page.addInitScript((k) => {
			if (!sessionStorage.getItem('seeded')) {
				sessionStorage.setItem('seeded', '1');
				localStorage.setItem(k, 'expired');
			}
		}, TOKEN_KEY);
		const service = await fakeService();
		await page.goto('/');
		await expect.poll(() => service.requests.some((r) => r.path.startsWith('/me?'))).toBe(true);
		await expect.poll(() => page.evaluate((k) => localStorage.getItem(k), TOKEN_KEY)).toBeNull();
		await expect(page.getByRole('alert')).toHaveCount(0);
		await expect(page).toHaveURL(/\/$/);
	});

	test('shows the realm status and the launcher version', async ({ page }) => {
		await installHost(page, { 'shell:app.version': '0.7.1' });
		await fakeService();
		await page.goto('/');
		await expect(page.getByText('Ashfall online · 1284 players')).toBeVisible();
		await expect(page.getByText('Launcher 0.7.1')).toBeVisible();
	});

	test('the embers move on a slow clock of their own, held off the document timeline', async ({ page }) => {
		await fakeService();
		await page.goto('/');
		const sparks = () =>
			page.evaluate(() =>
				document
					.getAnimations()
					.filter((a) => (a as CSSAnimation).animationName?.endsWith('-rise'))
					.map((a) => ({ time: Number(a.currentTime), state: a.playState, detached: a.timeline === null }))
			);
		await expect.poll(async () => (await sparks()).length).toBe(16);
		await expect.poll(async () => (await sparks()).every((s) => s.state === 'paused' && s.detached)).toBe(true);
		const first = (await sparks())[0].time;
		await expect.poll(async () => (await sparks())[0].time).toBeGreaterThan(first);
	});

	test('an unreachable realm is shown in red', async ({ page }) => {
		await fakeService({ 'GET /realm': 'abort' });
		await page.goto('/');
		await expect(page.locator('.realm')).toHaveText("Cannot reach the realm's website.");
	});

	test('the register link opens the system browser inside the launcher', async ({ page }) => {
		await installHost(page);
		await fakeService();
		await page.goto('/');
		await page.getByRole('link', { name: 'Create an account' }).click();
		await expect.poll(async () => (await page.evaluate(() => (window as any).__host.calls)).filter((c: any) => c.name === 'shell:opener.open')).toEqual([
			{ name: 'shell:opener.open', args: { url: SITE + '/en/register' } }
		]);
		await expect(page).toHaveURL(/\/$/);
	});
});
