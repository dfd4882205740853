import { describe, expect, it } from 'vitest';
import { formatBytes, formatDuration } from './format';

const NBSP = /[\u00a0\u202f]/g;

describe('formatBytes', () => {
	it.each([
		[0, 'en', '0 B'],
		[999, 'en', '999 B'],
		[1023, 'en', '1.0 KB'],
		[1016 * 1024, 'en', '1.0 MB'],
		[999.4 * 1024, 'en', '999 KB'],
		[999.6 * 1024, 'en', '1.0 MB'],
		[1024, 'en', '1.0 KB'],
		[1536, 'en', '1.5 KB'],
		[102400, 'en', '100 KB'],
		[104857600, 'en', '100 MB'],
		[150 * 1024 ** 2, 'en', '150 MB'],
		[5 * 1024 ** 5, 'en', '5,120 TB'],
		[1536, 'fr', '1,5 Ko'],
		[1023, 'fr', '1,0 Ko'],
		[3.25 * 1024 ** 3, 'fr', '3,3 Go'],
		[1536, 'ru', '1,5 КБ'],
		[2 * 1024 ** 4, 'ru', '2,0 ТБ'],
		[512, 'de', '512 B']
	])('%d bytes in %s is %s', (bytes, lang, text) => {
		expect(formatBytes(bytes, lang).replace(NBSP, ' ')).toBe(text);
	});
});

describe('formatDuration', () => {
	it.each([
		[0, '0 s'],
		[59.4, '59 s'],
		[59.6, '1 min'],
		[61, '2 min'],
		[3599, '60 min'],
		[3600, '1 h 00'],
		[3725, '1 h 02'],
		[5400, '1 h 30'],
		[36000 + 59 * 60, '10 h 59']
	])('%d s is %s', (seconds, text) => {
		expect(formatDuration(seconds)).toBe(text);
		expect(formatDuration(seconds, 'fr')).toBe(text);
	});

	it.each([
		[42, '42 с'],
		[61, '2 мин'],
		[3725, '1 ч 02']
	])('%d s in Russian is %s', (seconds, text) => {
		expect(formatDuration(seconds, 'ru').replace(NBSP, ' ')).toBe(text);
	});
});
