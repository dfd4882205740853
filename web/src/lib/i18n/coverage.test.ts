// Every text the pages show comes from the three tables: each key the sources name exists in
// French, English and Russian, and no markup carries words of its own.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { parse } from 'svelte/compiler';
import { describe, expect, it } from 'vitest';
import en from './en';
import fr from './fr';
import ru from './ru';

const SRC = join(__dirname, '..', '..');
const tables: Record<string, Record<string, string>> = { fr, en, ru };

function sources(dir: string): string[] {
	return readdirSync(dir).flatMap((name) => {
		const path = join(dir, name);
		if (statSync(path).isDirectory()) return name === 'test' ? [] : sources(path);
		return /\.(svelte|ts)$/.test(name) && !/\.test\.ts$/.test(name) ? [path] : [];
	});
}
const files = sources(SRC);

// Names, not words: the product, the language names, units and marks that read the same everywhere.
const SAME_IN_EVERY_LANGUAGE = new Set(['Duskhollow', 'Français', 'English', 'Русский', '…', '—', '%', '/', '·', '×', '+', '!', '↗', '←', '→', '⋯', '?']);
const SHOWN_ATTRIBUTES = new Set(['aria-label', 'title', 'alt', 'placeholder', 'aria-description', 'aria-roledescription']);

interface Found {
	file: string;
	text: string;
}

// Attributes are visited but not entered: only the shown ones count, and `visit` reads them.
function walk(node: any, visit: (n: any) => void): void {
	if (!node || typeof node !== 'object') return;
	visit(node);
	if (node.type === 'Attribute' || node.type === 'StyleDirective') return;
	for (const value of Object.values(node)) {
		if (Array.isArray(value)) value.forEach((v) => walk(v, visit));
		else if (value && typeof value === 'object' && 'type' in (value as object)) walk(value, visit);
	}
}

function hardCoded(file: string): Found[] {
	const ast = parse(readFileSync(file, 'utf8'), { modern: true });
	const found: Found[] = [];
	const note = (raw: string) => {
		const text = raw.replace(/\s+/g, ' ').trim();
		if (/\p{L}/u.test(text) && !SAME_IN_EVERY_LANGUAGE.has(text)) found.push({ file: relative(SRC, file), text });
	};
	walk(ast.fragment, (n) => {
		if (n.type === 'Text') note(n.data);
		if (n.type === 'Attribute' && SHOWN_ATTRIBUTES.has(n.name) && Array.isArray(n.value))
			for (const part of n.value) if (part.type === 'Text') note(part.data);
	});
	return found;
}

describe('texts of the three languages', () => {
	it('every key the sources name is in every table', () => {
		const missing: string[] = [];
		const named = /(?:\$t|\btr|\bt)\(\s*'([a-z0-9_]+(?:\.[a-z0-9_]+)+)'|\b(?:key|label|text|errorText)\s*[:=]\s*'([a-z0-9_]+(?:\.[a-z0-9_]+)+)'/g;
		let count = 0;
		for (const file of files) {
			for (const m of readFileSync(file, 'utf8').matchAll(named)) {
				const key = m[1] ?? m[2];
				if (/^(?:\w+\.)?(?:svelte|ts|js|json|webp|png|html)$/.test(key)) continue;
				count++;
				for (const lang of Object.keys(tables)) if (!(key in tables[lang])) missing.push(`${lang} ${key} (${relative(SRC, file)})`);
			}
		}
		expect(count).toBeGreaterThan(150);
		expect(missing).toEqual([]);
	});

	it('no markup shows words that are not from the tables', () => {
		const found = files.filter((f) => f.endsWith('.svelte')).flatMap(hardCoded);
		expect(found).toEqual([]);
	});
});
