import { describe, expect, it } from 'vitest';
import {
	articleDate,
	BOARDS,
	boardLabel,
	eliteWidth,
	matchTime,
	medal,
	playerHref,
	rankPicture,
	ratingChange
} from './community';
import { translator } from './i18n';

const NBSP = /[\u00a0\u202f]/g;

describe('boards', () => {
	// The tabs name the modes as the service's cards do, in every language.
	it.each([
		['fr', ['Mythique+', 'Arène 3v3', 'Arène 2v2', 'Duel 1v1', 'Solo Shuffle', 'Blitz']],
		['en', ['Mythic+', '3v3 Arena', '2v2 Arena', '1v1 Duel', 'Solo Shuffle', 'Blitz']],
		['ru', ['Эпохальный+', 'Арена 3х3', 'Арена 2х2', 'Дуэль 1х1', 'Соло-перетасовка', 'Блиц']]
	] as const)('lists the six boards in order, named in %s', (lang, labels) => {
		expect(BOARDS.map((b) => b.id)).toEqual(['mythic', '3v3', '2v2', '1v1', 'shuffle', 'blitz']);
		expect(BOARDS.map((b) => boardLabel(b, translator(lang)))).toEqual(labels);
	});

	it.each([
		[1, '/art/medals/gold.webp'],
		[2, '/art/medals/silver.webp'],
		[3, '/art/medals/bronze.webp'],
		[4, null],
		[0, null],
		[10, null]
	])('rank %i is drawn as %s', (rank, picture) => {
		expect(medal(rank)).toBe(picture);
	});

	it('member links carry the name URI-encoded', () => {
		expect(playerHref('Maelis')).toBe('/player?name=Maelis');
		expect(playerHref('Séra & Co?/x')).toBe('/player?name=S%C3%A9ra%20%26%20Co%3F%2Fx');
	});
});

describe('rank pictures', () => {
	it.each([
		['duelist', '/ranks/duelist.webp'],
		['elite', '/ranks/elite.webp'],
		[null, '/ranks/unranked.webp'],
		[undefined, '/ranks/unranked.webp'],
		['gladiator', '/ranks/unranked.webp'],
		['../art/logo/emblem', '/ranks/unranked.webp']
	])('%s → %s', (rank, picture) => {
		expect(rankPicture(rank)).toBe(picture);
	});
});

describe('eliteWidth', () => {
	it.each([
		[0, 25, 0],
		[12, 25, 48],
		[1, 3, 33],
		[2, 3, 67],
		[25, 25, 100],
		[30, 25, 100],
		[5, 0, 100],
		[0, 0, 0]
	])('%i of %i wins → %i %%', (wins, needed, width) => {
		expect(eliteWidth({ wins, needed })).toBe(width);
	});
});

describe('ratingChange', () => {
	it.each([
		[0, '+0', true],
		[17, '+17', true],
		[-12, '-12', false],
		[-1, '-1', false]
	])('%i → %s', (change, text, gain) => {
		expect(ratingChange(change)).toEqual({ text, gain });
	});
});

describe('dates', () => {
	const when = new Date(2026, 2, 4, 9, 5).toISOString(); // local time, as the view shows it

	it.each([
		['fr', '04/03 09:05'],
		['en', '04/03, 09:05'],
		['ru', '04.03, 09:05']
	])('match end time in %s', (lang, text) => {
		expect(matchTime(when, lang).replace(NBSP, ' ')).toBe(text);
	});

	it.each([
		['fr', '4 mars 2026'],
		['en', 'March 4, 2026'],
		['ru', '4 марта 2026 г.']
	])('article date in %s', (lang, text) => {
		expect(articleDate(when, lang).replace(NBSP, ' ')).toBe(text);
	});
});
