import { afterEach, describe, expect, it, vi } from 'vitest';
import { COPIED_MS, Copier } from './copy.svelte';

describe('copy feedback', () => {
	afterEach(() => {
		vi.useRealTimers();
		vi.unstubAllGlobals();
	});

	it('says copied for a moment, and a second copy restarts the moment', async () => {
		vi.useFakeTimers();
		const written: string[] = [];
		vi.stubGlobal('navigator', { clipboard: { writeText: async (s: string) => void written.push(s) } });
		const c = new Copier();
		await c.copy('one');
		expect(c.copied).toBe(true);
		vi.advanceTimersByTime(COPIED_MS - 100);
		await c.copy('two');
		vi.advanceTimersByTime(200);
		expect(c.copied).toBe(true);
		vi.advanceTimersByTime(COPIED_MS);
		expect(c.copied).toBe(false);
		expect(written).toEqual(['one', 'two']);
	});

	it('a refused clipboard does not say copied', async () => {
		vi.stubGlobal('navigator', { clipboard: { writeText: () => Promise.reject(new Error('denied')) } });
		const c = new Copier();
		await c.copy('x');
		expect(c.copied).toBe(false);
	});
});
