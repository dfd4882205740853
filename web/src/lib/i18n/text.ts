// The tables and the pure rules for choosing and filling their texts.
import fr from './fr';
import en from './en';
import ru from './ru';

export type Locale = 'fr' | 'en' | 'ru';
export type TextKey = keyof typeof fr;
export type Params = Record<string, unknown>;
export type Translate = (key: TextKey | (string & {}), params?: Params) => string;

export const LANGUAGES: readonly { code: Locale; name: string; game: string }[] = [
	{ code: 'fr', name: 'Français', game: 'frFR' },
	{ code: 'en', name: 'English', game: 'enUS' },
	{ code: 'ru', name: 'Русский', game: 'ruRU' }
];

const TABLES: Record<Locale, Record<string, string>> = { fr, en, ru };

export function isLocale(value: unknown): value is Locale {
	return value === 'fr' || value === 'en' || value === 'ru';
}

/** The remembered code wins; otherwise the view's preferred language decides. */
export function chooseLocale(stored: string | null | undefined, browserLanguage: string | null | undefined): Locale {
	if (isLocale(stored)) return stored;
	const lang = (browserLanguage ?? '').toLowerCase();
	if (lang.startsWith('fr')) return 'fr';
	if (lang.startsWith('ru')) return 'ru';
	return 'en';
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** Fills {name} placeholders; a missing, null or undefined parameter leaves its placeholder. */
export function fill(text: string, params?: Params): string {
	if (!params) return text;
	return text.replace(PLACEHOLDER, (whole, name: string) => {
		const value = params[name];
		return value === undefined || value === null ? whole : String(value);
	});
}

export function translator(code: Locale): Translate {
	const table = TABLES[code] ?? TABLES.en;
	return (key, params) => fill(table[key] ?? key, params);
}

export function hasText(key: string): boolean {
	return Object.prototype.hasOwnProperty.call(fr, key);
}

/** Text key for an error code in a family of texts; codes without their own text get the generic one. */
export function errorKey(code: string, family = 'error'): TextKey {
	const key = `${family}.${code}`;
	return (hasText(key) ? key : 'error.unknown') as TextKey;
}

export function gameLocale(code: string): string {
	return LANGUAGES.find((l) => l.code === code)?.game ?? 'enUS';
}

/** BCP 47 tag for date formatting of the player's match times. */
export function matchTimeLocale(code: string): string {
	return code === 'fr' ? 'fr-FR' : code === 'ru' ? 'ru-RU' : 'en-GB';
}
