import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../../test/fakes';
import { chooseLocale, errorKey, fill, gameLocale, translator } from './index';

describe('translation', () => {
	it.each([
		{ text: 'Launcher {version}', params: { version: '0.7.1' }, out: 'Launcher 0.7.1' },
		{ text: 'Launcher {version}', params: undefined, out: 'Launcher {version}' },
		{ text: '{done} of {total}', params: { done: 0, total: null }, out: '0 of {total}' },
		{ text: '{a_1}{a_1} {b}', params: { a_1: 'x', b: undefined }, out: 'xx {b}' },
		{ text: '{not a name} {n}', params: { n: 5 }, out: '{not a name} 5' }
	])('fill($text)', ({ text, params, out }) => {
		expect(fill(text, params)).toBe(out);
	});

	it('looks keys up in the chosen language and keeps unknown placeholders', () => {
		expect(translator('en')('updater.button')).toBe('Update the launcher ({version})');
		expect(translator('fr')('realm.online', { realm: 'Cendrebrume' })).toBe('Cendrebrume en ligne');
	});

	it.each([
		['disk', 'error.disk', undefined],
		['outdated_client', 'error.outdated_client', undefined],
		['cancelled', 'error.unknown', undefined],
		['no_such_code', 'error.unknown', undefined],
		['', 'error.unknown', undefined],
		['banned', 'login.error.banned', 'login.error'],
		['no_such_code', 'error.unknown', 'login.error']
	])('errorKey(%s) is %s (family %s)', (code, key, family) => {
		expect(errorKey(code, family)).toBe(key);
	});

	it.each([
		['fr', 'frFR'],
		['en', 'enUS'],
		['ru', 'ruRU'],
		['pt', 'enUS']
	])('game locale of %s is %s', (code, game) => {
		expect(gameLocale(code)).toBe(game);
	});
});

describe('language choice', () => {
	it.each([
		{ stored: 'ru', browser: 'fr-FR', chosen: 'ru' },
		{ stored: 'de', browser: 'fr-CA', chosen: 'fr' },
		{ stored: null, browser: 'ru-RU', chosen: 'ru' },
		{ stored: null, browser: 'pt-BR', chosen: 'en' },
		{ stored: 'EN', browser: undefined, chosen: 'en' },
		{ stored: null, browser: 'FR', chosen: 'fr' }
	])('stored $stored, browser $browser gives $chosen', ({ stored, browser, chosen }) => {
		expect(chooseLocale(stored, browser)).toBe(chosen);
	});

	afterEach(() => {
		vi.unstubAllGlobals();
		vi.resetModules();
	});

	it('starts from storage, then writes every change back with the lang attribute', async () => {
		const storage = new MemoryStorage();
		storage.setItem('locale', 'ru');
		const root = { lang: 'fr' };
		vi.stubGlobal('localStorage', storage);
		vi.stubGlobal('document', { documentElement: root });
		const { i18n } = await import('./index');
		expect(i18n.locale).toBe('ru');
		expect(root.lang).toBe('ru');
		i18n.locale = 'en';
		expect(storage.getItem('locale')).toBe('en');
		expect(root.lang).toBe('en');
	});

	it('a store that refuses access falls back to the browser language', async () => {
		vi.stubGlobal('localStorage', {
			getItem: () => {
				throw new Error('denied');
			},
			setItem: () => {
				throw new Error('denied');
			}
		});
		vi.stubGlobal('navigator', { language: 'ru-RU' });
		const { i18n } = await import('./index');
		expect(i18n.locale).toBe('ru');
	});
});
