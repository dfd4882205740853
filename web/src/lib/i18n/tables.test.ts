import { describe, expect, it } from 'vitest';
import fr from './fr';
import en from './en';
import ru from './ru';

const tables: Record<string, Record<string, string>> = { fr, en, ru };
const frKeys = Object.keys(fr).sort();

function placeholders(text: string): string[] {
  return [...new Set(text.match(/\{[A-Za-z0-9_]+\}/g) ?? [])].sort();
}

describe('text tables', () => {
  it('have 273 well-formed keys, the same in every language', () => {
    expect(frKeys).toHaveLength(273);
    for (const key of frKeys) expect(key).toMatch(/^[a-z0-9_]+(\.[a-z0-9_]+)+$/);
    expect(Object.keys(en).sort()).toEqual(frKeys);
    expect(Object.keys(ru).sort()).toEqual(frKeys);
  });

  it.each(Object.keys(tables))('%s: every text is non-empty plain text', (lang) => {
    for (const [key, text] of Object.entries(tables[lang])) {
      expect(text.trim(), `${lang} ${key}`).not.toBe('');
      expect(text, `${lang} ${key}`).not.toMatch(/[<>]/);
    }
  });

  it('use the same placeholders for a key in every language', () => {
    for (const key of frKeys) {
      const expected = placeholders(fr[key as keyof typeof fr]);
      expect(placeholders(en[key as keyof typeof en]), `en ${key}`).toEqual(expected);
      expect(placeholders(ru[key as keyof typeof ru]), `ru ${key}`).toEqual(expected);
    }
  });

  it.each([
    ['login.no_account', 'Pas encore de compte ?', 'No account yet?'],
    ['home.state.checking.title', 'Vérification du jeu…', 'Checking the game…'],
    [
      'home.state.install.detail',
      '{size} à télécharger · installation dans {folder}',
      '{size} to download · will be installed in {folder}',
    ],
    ['home.state.download.eta', 'reste {time}', '{time} left'],
    [
      'error.disk',
      "Impossible d'écrire dans le dossier du jeu. Vérifie l'espace libre et les droits du dossier.",
      "Cannot write to the game folder. Check the free space and the folder's permissions.",
    ],
    ['notify.ready.body', 'Un clic sur Jouer et tu y es.', 'One click on Play and you’re in.'],
    ['updater.progress', 'Mise à jour… {percent} %', 'Updating… {percent} %'],
    ['settings.mbps', '{n} Mo/s', '{n} MB/s'],
    ['boards.record', '{wins} V · {losses} D', '{wins} W · {losses} L'],
  ])('%s has its fixed French and English texts', (key, french, english) => {
    expect(fr[key as keyof typeof fr]).toBe(french);
    expect(en[key as keyof typeof en]).toBe(english);
  });
});
