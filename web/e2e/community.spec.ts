import { expect, type Page } from '@playwright/test';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { BOARDS, classIcon, medal, rankPicture } from '../src/lib/community';
import en from '../src/lib/i18n/en';
import fr from '../src/lib/i18n/fr';
import ru from '../src/lib/i18n/ru';
import { ARTICLE_SLUG, article, ODD_NAME, PROFILE, RUNS, STANDINGS } from './community-data';
import { fakeService, gate, hostCalls, installHost, signIn, SITE, type Service, STILL, test } from './fixtures';

test.use(STILL);

const TABLES = { fr, en, ru } as const;
const LANGS = ['fr', 'en', 'ru'] as const;
type Lang = (typeof LANGS)[number];

async function open(page: Page, path: string, answers: Service['answers'] = {}, lang: Lang = 'en') {
	await page.addInitScript((l) => localStorage.setItem('locale', l), lang);
	await signIn(page);
	await installHost(page);
	const service = await fakeService(answers);
	await page.goto(path);
	return service;
}

const requested = (service: Service, prefix: string) => service.requests.filter((r) => r.path.startsWith(prefix)).map((r) => r.path);
const color = (page: Page, selector: string) => page.locator(selector).evaluate((el) => getComputedStyle(el).color);
const JADE = 'rgb(111, 224, 184)';
const RED = 'rgb(255, 154, 143)';

test.describe('leaderboards', () => {
	test('the default board lists runs with medals, links and the site', async ({ page }) => {
		const service = await open(page, '/boards');
		const rows = page.locator('li.run');
		await expect(rows).toHaveCount(RUNS.length);
		await expect(page.locator('.head .season')).toHaveText('Season 7');
		await expect(page.locator('.pill[aria-current="true"]')).toHaveText('Mythic+');
		await expect(page.getByRole('group', { name: 'Leaderboards' }).locator('.pill')).toHaveText(['Mythic+', '3v3 Arena', '2v2 Arena', '1v1 Duel', 'Solo Shuffle', 'Blitz']);
		for (const [i, medal] of ['gold', 'silver', 'bronze'].entries()) {
			const img = rows.nth(i).locator('.rank img');
			await expect(img).toHaveAttribute('src', `/art/medals/${medal}.webp`);
			await expect(img).toHaveAttribute('alt', String(i + 1));
		}
		await expect(rows.nth(3).locator('.rank')).toHaveText('4');
		await expect(rows.nth(3).locator('.rank img')).toHaveCount(0);
		const first = rows.first();
		await expect(first.locator('.level')).toHaveText('+27');
		await expect(first.locator('.dungeon')).toHaveText(/Ashen Crypts\s*In time/);
		await expect(rows.nth(2).locator('.timing')).toHaveText('Over time');
		await expect(first.locator('.duration')).toHaveText('31:02');
		await expect(first.locator('.members a')).toHaveCount(5);
		await expect(first.locator('.members a').nth(2)).toHaveAttribute('href', '/player?name=S%C3%A9ra%20%26%20Co%3F');
		await expect(first.locator('.members img').first()).toHaveAttribute('src', '/art/icons/class-8.webp');
		expect(requested(service, '/leaderboard')).toEqual(['/leaderboard?board=mythic&locale=en']);

		await page.locator('a.site').click();
		await expect.poll(() => hostCalls(page, 'shell:opener.open')).toEqual([{ name: 'shell:opener.open', args: { url: `${SITE}/en/mythic-plus` } }]);
		await expect(page).toHaveURL(/\/boards$/);

		// a member's link opens the player inside the launcher, with the name intact
		await first.locator('.members a').nth(2).click();
		await expect(page).toHaveURL(/\/player\?name=S%C3%A9ra%20%26%20Co%3F$/);
		await expect(page.locator('h1')).toHaveText(ODD_NAME);
		expect(requested(service, '/player')).toEqual(['/player/S%C3%A9ra%20%26%20Co%3F?locale=en']);
	});

	test('switching boards shows "…" until the answer, then the standings', async ({ page }) => {
		const answer = gate();
		const service = await open(page, '/boards', {
			'/leaderboard': (r) => (r.path.includes('board=3v3') ? { status: 200, body: { season: 8, standings: STANDINGS }, until: answer.until } : { status: 200, body: { season: 7, runs: RUNS } })
		});
		await expect(page.locator('li.run')).toHaveCount(RUNS.length);
		await page.getByRole('button', { name: '3v3 Arena' }).click();
		await expect(page.locator('.pill[aria-current="true"]')).toHaveText('3v3 Arena');
		await expect(page.locator('p.empty')).toHaveText('…');
		await expect(page.locator('li.run')).toHaveCount(0);
		await expect(page.locator('.head .season')).toHaveText('\u00a0');
		answer.open();
		const rows = page.locator('li.standing');
		await expect(rows).toHaveCount(STANDINGS.length);
		await expect(page.locator('.head .season')).toHaveText('Season 8');
		await expect(rows.nth(1).locator('a')).toHaveAttribute('href', '/player?name=Vexmora');
		await expect(rows.nth(1)).toContainText('Duelist');
		await expect(rows.nth(1).locator('.record')).toHaveText('98 W · 70 L');
		await expect(rows.nth(1).locator('.rating')).toHaveText('2210');
		await expect(rows.nth(3).locator('.rank')).toHaveText('4');
		expect(requested(service, '/leaderboard')).toEqual(['/leaderboard?board=mythic&locale=en', '/leaderboard?board=3v3&locale=en']);
		await page.locator('a.site').click();
		await expect.poll(async () => (await hostCalls(page, 'shell:opener.open')).map((c) => c.args.url)).toEqual([`${SITE}/en/arena?board=3v3`]);
	});

	// The player's own characters (the account's) stand out, and "← Back" comes to the board left.
	test('columns are named, the player finds their own row, and back from a card returns to that board', async ({ page }) => {
		await open(page, '/boards', {
			'GET /me': { status: 200, body: PROFILE },
			'/leaderboard': (r) => ({ status: 200, body: r.path.includes('board=2v2') ? { season: 7, standings: STANDINGS } : { season: 7, runs: RUNS } })
		});
		await expect(page.locator('.cols span')).toHaveText(['Rank', 'Level', 'Dungeon', 'Group', 'Time']);
		await page.getByRole('button', { name: '2v2 Arena' }).click();
		await expect(page.locator('.cols span')).toHaveText(['Rank', 'Player', 'Title', 'Record', 'Rating']);
		await expect(page).toHaveURL(/\/boards\?board=2v2$/);
		// the account's characters: Maelis, Brannoc (a rating), the odd name and Quillwyn (characters)
		const mine = page.locator('li.standing.mine');
		await expect(mine).toHaveCount(4);
		await expect(page.locator('li.standing:not(.mine) a')).toHaveText(['Vexmora']);
		await page.getByRole('button', { name: 'Find me' }).click();
		await expect(mine.first().locator('a')).toBeFocused();
		await mine.first().locator('a').click();
		await expect(page.locator('h1')).toHaveText('Maelis');
		await page.getByRole('button', { name: en['player.back'] }).click();
		await expect(page).toHaveURL(/\/boards\?board=2v2$/);
		await expect(page.locator('.pill[aria-current="true"]')).toHaveText('2v2 Arena');
		await expect(page.locator('li.standing')).toHaveCount(STANDINGS.length);
	});

	test('a late answer for an earlier board does not replace the current one', async ({ page }) => {
		const late = gate();
		await open(page, '/boards', {
			'/leaderboard': (r) => (r.path.includes('board=mythic') ? { status: 200, body: { season: 7, runs: RUNS }, until: late.until } : { status: 200, body: { season: 7, standings: STANDINGS } })
		});
		await page.getByRole('button', { name: 'Solo Shuffle' }).click();
		await expect(page.locator('li.standing')).toHaveCount(STANDINGS.length);
		const answered = page.waitForResponse((r) => r.url().includes('board=mythic'));
		late.open();
		await (await answered).finished();
		// the page has read the late answer once its body is in and a frame has passed
		await page.evaluate(() => new Promise((done) => setTimeout(() => requestAnimationFrame(done), 50)));
		await expect(page.locator('li.run')).toHaveCount(0);
		await expect(page.locator('li.standing')).toHaveCount(STANDINGS.length);
	});

	test('an empty runs list says so rather than showing standings', async ({ page }) => {
		await open(page, '/boards', { '/leaderboard': { status: 200, body: { season: 7, runs: [], standings: STANDINGS } } });
		await expect(page.locator('p.empty')).toHaveText('No entries yet.');
		await expect(page.locator('li.standing')).toHaveCount(0);
	});

	for (const lang of LANGS) {
		test(`a failed board shows its box in ${lang}, and choosing it again retries`, async ({ page }) => {
			let calls = 0;
			const service = await open(page, '/boards', { '/leaderboard': () => (++calls === 1 ? 'abort' : { status: 200, body: { season: 7, standings: [] } }) }, lang);
			await expect(page.locator('p.empty')).toHaveText(TABLES[lang]['login.error.unreachable']);
			await page.waitForTimeout(300);
			expect(requested(service, '/leaderboard')).toHaveLength(1); // nothing retried by itself
			await page.locator('.pill[aria-current="true"]').click();
			await expect(page.locator('p.empty')).toHaveText(TABLES[lang]['boards.empty']);
			expect(requested(service, '/leaderboard')).toEqual([`/leaderboard?board=mythic&locale=${lang}`, `/leaderboard?board=mythic&locale=${lang}`]);
		});
	}
});

test.describe('player card', () => {
	test('shows identity, elite, brackets, keys and the first six matches', async ({ page }) => {
		const service = await open(page, '/player?name=Maelis');
		await expect(page.locator('h1')).toHaveText('Maelis');
		await expect(page.locator('.head img.class')).toHaveAttribute('alt', 'Mage');
		await expect(page.locator('.head .muted')).toHaveText('Level 80 · Sylvan · Mage · Lanterns of Dusk');
		await expect(page.locator('.faction')).toHaveText('Alliance');
		await expect(page.locator('.faction')).toHaveClass(/alliance/);

		// 30 wins of 25 needed: a full bar, not an overflowing one
		const elite = page.locator('.elite');
		await expect(elite).toHaveClass(/done/);
		await expect(elite.locator('.progress')).toHaveText('Elite rank reached');
		await expect(elite.locator('[role=progressbar]')).toHaveAttribute('aria-valuenow', '100');
		const [bar, fill] = await Promise.all([elite.locator('.bar').boundingBox(), elite.locator('.fill').boundingBox()]);
		expect(Math.abs(fill!.width - bar!.width)).toBeLessThan(1);

		const brackets = page.locator('.bracket');
		await expect(brackets).toHaveCount(5);
		await expect(brackets.nth(0)).toContainText('Duelist · 120 W · 80 L');
		await expect(brackets.nth(0).locator('.rating')).toHaveText('2312');
		await expect(brackets.nth(0).locator('img')).toHaveAttribute('src', '/ranks/duelist.webp');
		await expect(brackets.nth(2)).toContainText('Unranked · 0 W · 0 L');
		await expect(brackets.nth(2).locator('img')).toHaveAttribute('src', '/ranks/unranked.webp');
		await expect(brackets.nth(4)).toHaveClass(/unplayed/);
		await expect(brackets.nth(4)).toContainText('Not played yet');
		await expect(brackets.nth(4).locator('.rating')).toHaveCount(0);
		expect(Number(await brackets.nth(4).evaluate((el) => getComputedStyle(el).opacity))).toBeLessThan(1);

		await expect(page.locator('.keys .label')).toHaveText('Mythic+ keys · season 7');
		const keys = page.locator('.key');
		await expect(keys.nth(0)).toHaveText(/Ashen Crypts\s*\+22 · 29:14/);
		await expect(keys.nth(2)).toHaveClass(/none/);
		await expect(keys.nth(2)).toContainText('No key');

		const matches = page.locator('.match');
		await expect(matches).toHaveCount(6);
		await expect(matches.nth(0).locator('.change')).toHaveText('+0');
		expect(await color(page, '.match:nth-child(1) .change')).toBe(JADE);
		await expect(matches.nth(1).locator('.change')).toHaveText('-12');
		expect(await color(page, '.match:nth-child(2) .change')).toBe(RED);
		await expect(matches.nth(1).locator('.result')).toHaveText('Loss');
		expect(await color(page, '.match:nth-child(2) .result')).toBe(RED);
		await expect(matches.nth(0).locator('.result')).toHaveText('Win');
		await expect(matches.nth(0).locator('.muted')).toHaveText(/^Emberglass Ring · \d\d\/\d\d, \d\d:\d\d$/);
		await expect(page.getByText('Seventh match')).toHaveCount(0);
		expect(requested(service, '/player')).toEqual(['/player/Maelis?locale=en']);

		await page.locator('a.site').click();
		await expect.poll(async () => (await hostCalls(page, 'shell:opener.open')).map((c) => c.args.url)).toEqual([`${SITE}/en/player/Maelis`]);
	});

	test('a player without guild or matches, of the horde', async ({ page }) => {
		await open(page, '/player?name=Quillwyn', {}, 'fr');
		await expect(page.locator('.head .muted')).toHaveText(`${fr['player.level'].replace('{level}', '61')} · Hollowborn · Druid`);
		await expect(page.locator('.faction')).toHaveClass(/horde/);
		await expect(page.locator('.matches')).toContainText(fr['player.no_matches']);
		await expect(page.locator('.elite')).not.toHaveClass(/done/);
		await expect(page.locator('.elite .progress')).toHaveText(fr['profile.elite_progress'].replace('{wins}', '0').replace('{needed}', '25').replace('{rating}', '2400'));
		await expect(page.locator('.key')).toHaveClass(/none/);
	});

	for (const lang of LANGS) {
		test(`without a name, unknown and unreachable in ${lang}`, async ({ page }) => {
			const service = await open(page, '/player', { 'GET /player/Ghost': { status: 404, body: { error: 'not_found' } }, 'GET /player/Lost': 'abort' }, lang);
			await expect(page.locator('p.empty')).toHaveText(TABLES[lang]['player.not_found']);
			await page.waitForTimeout(300);
			expect(requested(service, '/player')).toEqual([]);

			await page.goto('/player?name=Ghost');
			await expect(page.locator('p.empty')).toHaveText(TABLES[lang]['player.not_found']);
			await page.goto('/player?name=Lost');
			await expect(page.locator('p.empty')).toHaveText(TABLES[lang]['login.error.unreachable']);
		});
	}

	test('a new name in the address reloads the card in place; back returns', async ({ page }) => {
		const service = await open(page, '/boards');
		await page.locator('li.run').first().locator('.members a').first().click();
		await expect(page.locator('h1')).toHaveText('Maelis');
		await page.evaluate(() => {
			const a = document.createElement('a');
			a.href = '/player?name=Quillwyn';
			a.id = 'next-player';
			a.textContent = 'next';
			document.querySelector('main')!.append(a);
		});
		await page.locator('#next-player').click();
		await expect(page.locator('h1')).toHaveText('Quillwyn');
		expect(requested(service, '/player')).toEqual(['/player/Maelis?locale=en', '/player/Quillwyn?locale=en']);
		await page.getByRole('button', { name: en['player.back'] }).click();
		await expect(page.locator('h1')).toHaveText('Maelis');
		await page.getByRole('button', { name: en['player.back'] }).click();
		await expect(page).toHaveURL(/\/boards$/);
	});
});

test.describe('profile', () => {
	test('shows the elite panel, ratings, best key and character links', async ({ page }) => {
		const service = await open(page, '/profile', { 'GET /me': { status: 200, body: PROFILE } });
		await expect(page.locator('.head .label')).toHaveText('kaelthar');
		await expect(page.locator('h1')).toHaveText('Your profile');
		await expect(page.locator('.elite .progress')).toHaveText('Wins at 2400 rating or above: 18 / 25');
		await expect(page.locator('.elite [role=progressbar]')).toHaveAttribute('aria-valuenow', '72');
		await expect(page.locator('.elite .rewards')).toHaveText(en['profile.elite_rewards']);
		const cards = page.locator('.rating-card');
		await expect(cards).toHaveCount(4);
		await expect(cards.nth(0)).toContainText('Elite · Maelis');
		await expect(cards.nth(0).locator('img')).toHaveAttribute('src', '/ranks/elite.webp');
		await expect(cards.nth(3)).toContainText('No rank · Brannoc');
		await expect(cards.nth(3).locator('img')).toHaveAttribute('src', '/ranks/unranked.webp');
		await expect(page.locator('.best .key')).toHaveText('+22 Ashen Crypts');
		const chars = page.locator('a.character');
		await expect(chars).toHaveCount(3);
		await expect(chars.nth(1)).toHaveAttribute('href', '/player?name=S%C3%A9ra%20%26%20Co%3F');
		await expect(chars.nth(0)).toContainText('Level 80');
		await expect(chars.nth(0).locator('.rating')).toHaveText('2451');
		await expect(chars.nth(2).locator('.rating')).toHaveText('—');
		await expect.poll(() => requested(service, '/me')).toContain('/me?locale=en');

		await chars.nth(2).click();
		await expect(page).toHaveURL(/\/player\?name=Quillwyn$/);
		await expect(page.locator('h1')).toHaveText('Quillwyn');
	});

	for (const lang of LANGS) {
		test(`an account with nothing yet in ${lang}`, async ({ page }) => {
			await open(page, '/profile', { 'GET /me': { status: 200, body: { account: 'Tamsin', ratings: [] } } }, lang);
			const tr = TABLES[lang];
			await expect(page.locator('.elite .progress')).toHaveText(tr['profile.elite_progress'].replace('{wins}', '0').replace('{needed}', '25').replace('{rating}', '2400'));
			await expect(page.locator('.elite [role=progressbar]')).toHaveAttribute('aria-valuenow', '0');
			await expect(page.locator('.ratings .empty')).toHaveText(tr['profile.no_games']);
			await expect(page.locator('.best .muted')).toHaveText(tr['profile.no_key']);
			await expect(page.locator('.characters .empty')).toHaveText(tr['profile.no_characters']);
		});
	}
});

test.describe('article', () => {
	test('shows the article and sends body links to the system browser', async ({ page }) => {
		// the realm serves no picture: the cover fails to load
		const service = await open(page, `/article?slug=${ARTICLE_SLUG}`);
		await expect(page.locator('article h1')).toHaveText('Season 7: The Embers Rise');
		await expect(page.locator('article .tag')).toHaveText('Mythic+ · March 4, 2026');
		await expect(page.locator('article .tag')).toHaveClass(/mythic/);
		await expect(page.locator('.lead')).toHaveText(/^Eight dungeons/);
		await expect(page.locator('.prose h2')).toHaveText('What is new');
		await expect(page.locator('.prose li')).toHaveCount(2);
		await expect(page.locator('img.cover')).toHaveCount(0); // a cover that fails leaves no broken picture
		expect(requested(service, '/news')).toEqual([`/news/${ARTICLE_SLUG}?locale=en`]);

		await page.locator('.prose a').first().click();
		await page.locator('.prose a').nth(1).click();
		await page.locator('a.site').click();
		await expect
			.poll(async () => (await hostCalls(page, 'shell:opener.open')).map((c) => c.args.url))
			.toEqual(['https://duskhollow.example/en/mythic-plus', `${SITE}/en/arena`, `${SITE}/en/news/${ARTICLE_SLUG}`]);
		await expect(page).toHaveURL(new RegExp(`/article\\?slug=${ARTICLE_SLUG}$`));
		await expect(page.locator('article h1')).toBeVisible();

		await page.getByRole('link', { name: en['article.back'] }).click();
		await expect(page).toHaveURL(/\/home$/);
	});

	test('outside the launcher, body links open a new tab and the page stays', async ({ page, context }) => {
		await signIn(page);
		await fakeService();
		await page.goto(`/article?slug=${ARTICLE_SLUG}`);
		const opened = context.waitForEvent('page');
		await page.locator('.prose a').first().click();
		const tab = await opened;
		expect(await tab.evaluate(() => window.opener)).toBeNull();
		await expect(page).toHaveURL(new RegExp(`/article\\?slug=${ARTICLE_SLUG}$`));
	});

	for (const lang of LANGS) {
		test(`a failed article shows its box in ${lang}`, async ({ page }) => {
			await open(page, '/article?slug=gone', {}, lang);
			await expect(page.locator('p.empty')).toHaveText(TABLES[lang]['article.error']);
			await expect(page.locator('a.site')).toHaveCount(0);
			await expect(page.locator('img.cover')).toHaveCount(0);
			await expect(page.getByRole('link', { name: TABLES[lang]['article.back'] })).toBeVisible();
		});
	}

	test('Escape and Alt+Left go back home; the back pill stays at hand while the article scrolls', async ({ page }) => {
		await open(page, `/article?slug=${ARTICLE_SLUG}`);
		await expect(page.locator('article h1')).toBeVisible();
		await page.locator('.article-page').evaluate((e) => e.scrollTo({ top: e.scrollHeight }));
		await expect(page.locator('header.head a[href="/home"]')).toBeInViewport();
		await page.keyboard.press('Escape');
		await expect(page).toHaveURL(/\/home$/);
		await page.goBack();
		await expect(page.locator('article h1')).toBeVisible();
		await page.keyboard.press('Alt+ArrowLeft');
		await expect(page).toHaveURL(/\/home$/);
	});

	test('a new slug in the address reloads the article in place', async ({ page }) => {
		const service = await open(page, `/article?slug=${ARTICLE_SLUG}`, { 'GET /news/other': { status: 200, body: article({ title: 'Another one', category: 'arena' }) } });
		await expect(page.locator('article h1')).toHaveText('Season 7: The Embers Rise');
		await page.evaluate(() => {
			const a = document.createElement('a');
			a.href = '/article?slug=other';
			a.id = 'next';
			a.textContent = 'next';
			document.querySelector('.head')!.append(a);
		});
		await page.locator('#next').click();
		await expect(page.locator('article h1')).toHaveText('Another one');
		await expect(page.locator('article .tag')).toHaveClass(/arena/);
		expect(requested(service, '/news')).toEqual([`/news/${ARTICLE_SLUG}?locale=en`, '/news/other?locale=en']);
	});

	const HOSTILE = [
		'<p>Before</p><script>window.__pwned = "script"</script>',
		'<img src="data:image/png;base64,iVBORw0KGgo=" alt="inline"><img src="/relative.png" alt="relative">',
		'<img src="x" onerror="window.__pwned = \'onerror\'">',
		'<a id="js" href="javascript:window.__pwned=\'href\'">click me</a>',
		'<a id="js2" href="  JaVaScRiPt:window.__pwned=\'href2\'">and me</a>',
		'<iframe src="javascript:parent.__pwned=\'iframe\'"></iframe><iframe srcdoc="<script>parent.__pwned=1</script>"></iframe>',
		'<div style="position:fixed;inset:0;z-index:9999;background:red">cover</div><p style="position:absolute">x</p>',
		'<style>body{display:none}</style>',
		'<form action="https://evil.example"><input name="password"><button>Send</button></form>',
		'<svg onload="window.__pwned=\'svg\'"><circle r="5"/></svg>',
		'<object data="https://evil.example/x"></object><embed src="https://evil.example/x">',
		'<p onclick="window.__pwned=\'click\'" id="clicky">tap</p>',
		'<a id="data" href="data:text/html,<script>alert(1)</script>">data</a>',
		'<math><mtext><table><mglyph><style><img src=x onerror="window.__pwned=\'mxss\'">'
	].join('');

	test('hostile markup in the body is inert', async ({ page }) => {
		await open(page, '/article?slug=evil', { 'GET /news/evil': { status: 200, body: article({ html: HOSTILE }) } });
		await expect(page.locator('article h1')).toBeVisible();
		await expect(page.locator('.prose')).toContainText('Before');
		const prose = page.locator('.prose');
		for (const tag of ['script', 'iframe', 'style', 'form', 'input', 'svg', 'object', 'embed', 'math']) await expect(prose.locator(tag)).toHaveCount(0);
		const attributes = await prose.evaluate((el) =>
			Array.from(el.querySelectorAll('*')).flatMap((n) => Array.from(n.attributes).map((a) => a.name)).filter((name) => name.startsWith('on') || name === 'style' || name === 'srcdoc')
		);
		expect(attributes).toEqual([]);
		// only http(s) pictures stay, made absolute against the article's page
		const pictures = await prose.locator('img').evaluateAll((imgs) => imgs.map((i) => i.getAttribute('src')));
		expect(pictures).toContain(`${SITE}/relative.png`);
		expect(pictures.filter((src) => !src?.startsWith(`${SITE}/`))).toEqual([]);
		expect(await page.locator('body').evaluate((b) => getComputedStyle(b).display)).not.toBe('none');

		for (const text of ['click me', 'and me', 'data', 'tap']) await prose.getByText(text, { exact: true }).click();
		expect(await prose.locator('a').evaluateAll((links) => links.map((a) => a.getAttribute('href')))).toEqual([null, null, null]);
		await page.waitForTimeout(300);
		expect(await page.evaluate(() => (window as any).__pwned)).toBeUndefined();
		expect(await hostCalls(page, 'shell:opener.open')).toEqual([]);
		await expect(page).toHaveURL(/\/article\?slug=evil$/);
		// nothing in the body covers the page
		await page.locator('.head a.btn').click({ trial: true });
	});
});

test('every picture the community pages name is a WebP in the build', () => {
	const build = fileURLToPath(new URL('../build', import.meta.url));
	const pictures = [
		...BOARDS.map((b) => b.icon),
		...[1, 2, 3].map((r) => medal(r)!),
		...['unranked', 'combatant', 'challenger', 'rival', 'duelist', 'elite'].map(rankPicture),
		...Array.from({ length: 11 }, (_, i) => classIcon(i + 1))
	];
	const missing = pictures.filter((p) => {
		const file = build + p;
		return !existsSync(file) || readFileSync(file).subarray(8, 12).toString() !== 'WEBP';
	});
	expect(missing).toEqual([]);
});
