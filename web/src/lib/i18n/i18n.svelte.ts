// The interface language as rune state: every text read through `t` follows it.
import { chooseLocale, translator, type Locale, type Translate } from './text';

const STORAGE_KEY = 'locale';

function readStoredLocale(): string | null {
	try {
		return globalThis.localStorage?.getItem(STORAGE_KEY) ?? null;
	} catch {
		return null;
	}
}

function browserLanguage(): string | undefined {
	return typeof navigator === 'undefined' ? undefined : navigator.language;
}

function remember(code: Locale): void {
	try {
		globalThis.localStorage?.setItem(STORAGE_KEY, code);
	} catch {
		// not remembered; the view's language decides next time
	}
	if (typeof document !== 'undefined') document.documentElement.lang = code;
}

export class I18n {
	#locale = $state<Locale>('en');
	#translate = $derived(translator(this.#locale));

	constructor(initial: Locale = chooseLocale(readStoredLocale(), browserLanguage())) {
		this.#locale = initial;
		remember(initial);
	}

	/** The interface language; a change is remembered for the next start and set on the document. */
	get locale(): Locale {
		return this.#locale;
	}

	set locale(code: Locale) {
		this.#locale = code;
		remember(code);
	}

	/** The text of a key in the interface language, its {name} placeholders filled. */
	t: Translate = (key, params) => this.#translate(key, params);
}

export const i18n = new I18n();
/** `i18n.t`, for markup: reading it in a template or a derivation follows the language. */
export const t: Translate = i18n.t;
