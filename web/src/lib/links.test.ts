import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../test/fakes';
import { SITE_ORIGIN } from './api';
import { externalTarget, openAddress } from './links';

describe('externalTarget', () => {
	const base = 'http://127.0.0.1:47800/en/news/season-3';
	it.each([
		['https://duskhollow.example/en/arena', 'https://duskhollow.example/en/arena'],
		['/en/arena', 'http://127.0.0.1:47800/en/arena'],
		['rules', 'http://127.0.0.1:47800/en/news/rules'],
		['mailto:support@duskhollow.example', 'mailto:support@duskhollow.example'],
		['javascript:alert(1)', null],
		['  JavaScript:alert(1)', null],
		['data:text/html,<script>1</script>', null],
		['file:///etc/passwd', null],
		['duskhollow://app/settings', null],
		['http://', null],
		['', null],
		[null, null]
	])('%s → %s', (href, target) => {
		expect(externalTarget(href, base)).toBe(target);
	});
});

describe('openAddress', () => {
	afterEach(() => vi.unstubAllGlobals());

	it.each([
		['inside the launcher', true],
		['in a plain browser', false]
	])('%s opens only what may leave, and relative addresses against the site', async (_, inside) => {
		const host = new FakeHost();
		const open = vi.fn();
		vi.stubGlobal('window', { open, ...(inside ? { __LAUNCHER_HOST__: host } : {}) });
		for (const href of ['javascript:alert(1)', 'file:///etc/passwd', '', null, 'https://duskhollow.example/en/arena', '/en/arena']) {
			openAddress(href);
		}
		const opened = inside ? host.calls.map((c) => c.args.url) : open.mock.calls.map((c) => c[0]);
		expect(opened).toEqual(['https://duskhollow.example/en/arena', `${SITE_ORIGIN}/en/arena`]);
	});
});
