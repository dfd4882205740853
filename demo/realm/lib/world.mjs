// Community data of the demo realm: players, boards, news and articles in
// French, English and Russian. Everything derives from fixed seeds, so two
// starts show the same realm; only dates move along with the start time.
import { createHash } from 'node:crypto';

export const LOCALES = ['fr', 'en', 'ru'];
export const SEASON = 3;
export const REALM_NAME = 'Hollowmere';
export const BOARDS = ['mythic', '3v3', '2v2', '1v1', 'shuffle', 'blitz'];
const BRACKETS = ['3v3', '2v2', '1v1', 'shuffle', 'blitz'];

export function pickLocale(value) {
  return LOCALES.includes(value) ? value : 'en';
}

const tr = (t, lang) => t[lang] ?? t.en;

const CLASSES = {
  1: { en: 'Warrior', fr: 'Guerrier', ru: 'Воин' },
  2: { en: 'Paladin', fr: 'Paladin', ru: 'Паладин' },
  3: { en: 'Hunter', fr: 'Chasseur', ru: 'Охотник' },
  4: { en: 'Rogue', fr: 'Voleur', ru: 'Разбойник' },
  5: { en: 'Priest', fr: 'Prêtre', ru: 'Жрец' },
  6: { en: 'Revenant', fr: 'Revenant', ru: 'Ревенант' },
  7: { en: 'Shaman', fr: 'Chaman', ru: 'Шаман' },
  8: { en: 'Mage', fr: 'Mage', ru: 'Маг' },
  9: { en: 'Warlock', fr: 'Démoniste', ru: 'Чернокнижник' },
  10: { en: 'Monk', fr: 'Moine', ru: 'Монах' },
  11: { en: 'Druid', fr: 'Druide', ru: 'Друид' },
};

const RACES = {
  human: { faction: 'alliance', en: 'Human', fr: 'Humain', ru: 'Человек' },
  dwarf: { faction: 'alliance', en: 'Dwarf', fr: 'Nain', ru: 'Дворф' },
  sylvan: { faction: 'alliance', en: 'Sylvan', fr: 'Sylvain', ru: 'Сильван' },
  gnome: { faction: 'alliance', en: 'Gnome', fr: 'Gnome', ru: 'Гном' },
  orc: { faction: 'horde', en: 'Orc', fr: 'Orc', ru: 'Орк' },
  troll: { faction: 'horde', en: 'Troll', fr: 'Troll', ru: 'Тролль' },
  hollowborn: { faction: 'horde', en: 'Hollowborn', fr: 'Né-du-Creux', ru: 'Рождённый Пустотой' },
  minotaur: { faction: 'horde', en: 'Minotaur', fr: 'Minotaure', ru: 'Минотавр' },
};

const FACTIONS = {
  alliance: { en: 'Alliance', fr: 'Alliance', ru: 'Альянс' },
  horde: { en: 'Horde', fr: 'Horde', ru: 'Орда' },
};

const BRACKET_LABELS = {
  '3v3': { en: '3v3 Arena', fr: 'Arène 3v3', ru: 'Арена 3х3' },
  '2v2': { en: '2v2 Arena', fr: 'Arène 2v2', ru: 'Арена 2х2' },
  '1v1': { en: '1v1 Duel', fr: 'Duel 1v1', ru: 'Дуэль 1х1' },
  shuffle: { en: 'Solo Shuffle', fr: 'Solo Shuffle', ru: 'Соло-перетасовка' },
  blitz: { en: 'Blitz Battleground', fr: 'Champ de bataille Blitz', ru: 'Блиц-поле боя' },
};

// Lowest rating of each rank, highest first.
const RANKS = [
  [2400, 'elite', { en: 'Elite', fr: 'Élite', ru: 'Элита' }],
  [2100, 'duelist', { en: 'Duelist', fr: 'Duelliste', ru: 'Дуэлянт' }],
  [1800, 'rival', { en: 'Rival', fr: 'Rival', ru: 'Соперник' }],
  [1600, 'challenger', { en: 'Challenger', fr: 'Challenger', ru: 'Претендент' }],
  [1400, 'combatant', { en: 'Combatant', fr: 'Combattant', ru: 'Боец' }],
];

const DUNGEONS = [
  { mapId: 501, timer: 33 * 60, en: 'Ashen Crypts', fr: 'Cryptes cendrées', ru: 'Пепельные склепы' },
  { mapId: 502, timer: 31 * 60, en: 'Sunken Bellows', fr: 'Soufflets engloutis', ru: 'Затонувшие меха' },
  { mapId: 503, timer: 35 * 60, en: 'Thornwatch Keep', fr: 'Donjon de Guetteronce', ru: 'Крепость Терновой Стражи' },
  { mapId: 504, timer: 34 * 60, en: 'Gloamreach Spire', fr: 'Flèche de Lueurfonde', ru: 'Шпиль Сумеречной Дали' },
  { mapId: 505, timer: 30 * 60, en: 'Veilmarket', fr: 'Marché du Voile', ru: 'Рынок Завесы' },
  { mapId: 506, timer: 36 * 60, en: 'Cinder Vaults', fr: 'Caveaux de braise', ru: 'Угольные своды' },
  { mapId: 507, timer: 32 * 60, en: 'Mirefall Hollow', fr: 'Creux de Fangechute', ru: 'Топкая лощина' },
  { mapId: 508, timer: 38 * 60, en: 'Lanternfall Abbey', fr: 'Abbaye de Chute-Lanterne', ru: 'Аббатство Павших Фонарей' },
];

const ARENAS = [
  { en: 'Emberglass Ring', fr: 'Anneau de Verbraise', ru: 'Кольцо Жаростекла' },
  { en: 'Drowned Court', fr: 'Cour noyée', ru: 'Затопленный двор' },
  { en: 'Ruins of Brennholt', fr: 'Ruines de Brennholt', ru: 'Руины Бреннхольта' },
];
const BLITZ_MAP = { en: 'Saltmarsh Quarry', fr: 'Carrière du Marais-Salé', ru: 'Карьер Солончака' };

const GUILDS = ['Lanterns of Dusk', 'Ashbound', 'The Quiet Blade', 'Mirefall Wardens', null];

// The veteran account's characters are fixed so the demo shows the same profile every time.
const FIXED = {
  Maelis: { classId: 8, race: 'sylvan', guild: 'Lanterns of Dusk', level: 80, skill: 0.85, eliteWins: 18,
    ratings: { '3v3': 2312, '2v2': 2088, '1v1': 1744, shuffle: 2451 } },
  Brannoc: { classId: 1, race: 'dwarf', guild: 'Lanterns of Dusk', level: 80, skill: 0.5,
    ratings: { '3v3': 1650, '2v2': 1402 } },
  Quillwyn: { classId: 11, race: 'sylvan', guild: null, level: 61, skill: 0.2, ratings: {} },
};

const NAMES = [
  'Maelis', 'Brannoc', 'Quillwyn', 'Sorrelin', 'Vexmora', 'Kaldrith', 'Ysolde', 'Thornak', 'Eluvane',
  'Grishna', 'Oswin', 'Marrowtusk', 'Linnea', 'Dravik', 'Cassimir', 'Nyssa', 'Rowantide', 'Ulgar',
  'Fenwick', 'Zerathis', 'Isolde', 'Borrik', 'Ashlyn', 'Mordekai', 'Talvane', 'Sennika', 'Hrothgar',
  'Wrenna', 'Jorvik', 'Elspeth', 'Kestrel', 'Varnok', 'Liora', 'Tobiah', 'Zaelith', 'Gorunn',
  // names that only reach their page URI-encoded
  'Séraphine', 'Ærin',
];

function seeded(text) {
  let a = createHash('sha256').update(text).digest().readUInt32LE(0);
  // mulberry32: small, fast and good enough for demo figures.
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const pick = (rnd, list) => list[Math.floor(rnd() * list.length)];
const int = (rnd, lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
const clock = (seconds) => `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;

function rankOf(rating) {
  return RANKS.find(([min]) => rating >= min) ?? null;
}

function buildCore(name) {
  const rnd = seeded(`player:${name}`);
  const fixed = FIXED[name];
  const race = fixed?.race ?? pick(rnd, Object.keys(RACES));
  const skill = fixed?.skill ?? rnd();
  const core = {
    name,
    classId: fixed?.classId ?? int(rnd, 1, 11),
    race,
    faction: RACES[race].faction,
    guild: fixed ? fixed.guild : pick(rnd, GUILDS),
    level: fixed?.level ?? (rnd() < 0.85 ? 80 : int(rnd, 70, 79)),
    brackets: {},
    keys: [],
    matches: [],
  };
  for (const b of BRACKETS) {
    let rating = fixed ? fixed.ratings[b] : (rnd() < 0.75 ? Math.round(1250 + skill * 1350 + (rnd() - 0.5) * 300) : undefined);
    if (rating === undefined) {
      core.brackets[b] = { played: false };
      continue;
    }
    const games = int(rnd, 30, 220);
    const wins = Math.round(games * Math.min(0.75, Math.max(0.3, 0.35 + (rating - 1300) / 3000)));
    core.brackets[b] = { played: true, rating, wins, losses: games - wins };
  }
  for (const d of DUNGEONS) {
    if (rnd() < 0.12 + (1 - skill) * 0.2) {
      core.keys.push({ mapId: d.mapId, dungeon: d, level: 0, seconds: 0 });
    } else {
      core.keys.push({ mapId: d.mapId, dungeon: d, level: Math.max(2, Math.round(skill * 20 + rnd() * 4)), seconds: Math.round(d.timer * (0.72 + rnd() * 0.27)) });
    }
  }
  const played = BRACKETS.filter((b) => core.brackets[b].played);
  const rating = Object.fromEntries(played.map((b) => [b, core.brackets[b].rating]));
  let hoursAgo = rnd() * 6;
  for (let i = 0; i < 8 && played.length; i++) {
    const b = pick(rnd, played);
    const won = rnd() < 0.55;
    const change = rnd() < 0.08 ? 0 : (won ? 1 : -1) * int(rnd, 4, 24);
    core.matches.push({ bracket: b, arena: b === 'blitz' ? BLITZ_MAP : pick(rnd, ARENAS), hoursAgo, won, change, rating: rating[b] });
    rating[b] -= change; // walking back in time
    hoursAgo += 2 + rnd() * 20;
  }
  const best = Math.max(0, ...played.map((b) => core.brackets[b].rating));
  core.elite = { wins: fixed?.eliteWins ?? (best >= 2400 ? int(rnd, 25, 40) : Math.min(24, Math.round(best / 100))), needed: 25, rating: 2400 };
  core.elite.elite = best >= 2400 && core.elite.wins >= core.elite.needed;
  return core;
}

const cores = new Map(NAMES.map((n) => [n.toLowerCase(), buildCore(n)]));

function bracketView(core, b, lang) {
  const s = core.brackets[b];
  const out = { bracket: b, label: tr(BRACKET_LABELS[b], lang), played: s.played };
  if (!s.played) return { ...out, rating: 0 };
  const rank = rankOf(s.rating);
  if (rank) Object.assign(out, { rank: rank[1], rankName: tr(rank[2], lang) });
  return Object.assign(out, { wins: s.wins, losses: s.losses, rating: s.rating });
}

export class World {
  constructor({ origin, startedAt = Date.now() }) {
    this.origin = origin;
    this.startedAt = startedAt;
  }

  siteUrl(lang, path) {
    return `${this.origin}/${lang}${path}`;
  }

  ago(hours) {
    return new Date(this.startedAt - hours * 3600 * 1000).toISOString();
  }

  player(name, lang) {
    const core = cores.get(String(name).toLowerCase());
    if (!core) return null;
    return {
      name: core.name,
      classId: core.classId,
      className: tr(CLASSES[core.classId], lang),
      level: core.level,
      race: tr(RACES[core.race], lang),
      ...(core.guild ? { guild: core.guild } : {}),
      faction: core.faction,
      factionName: tr(FACTIONS[core.faction], lang),
      url: this.siteUrl(lang, `/player/${encodeURIComponent(core.name)}`),
      elite: { ...core.elite },
      brackets: BRACKETS.map((b) => bracketView(core, b, lang)),
      season: SEASON,
      keys: core.keys.map((k) => ({
        mapId: k.mapId,
        dungeon: tr(k.dungeon, lang),
        level: k.level,
        duration: k.level ? clock(k.seconds) : '',
      })),
      matches: core.matches.map((m) => ({
        label: tr(BRACKET_LABELS[m.bracket], lang),
        map: tr(m.arena, lang),
        endedAt: this.ago(m.hoursAgo),
        won: m.won,
        change: m.change,
        rating: m.rating,
      })),
    };
  }

  leaderboard(board, lang) {
    if (board === 'mythic') return { season: SEASON, runs: this.runs(lang) };
    if (!BRACKETS.includes(board)) return null;
    const standings = [...cores.values()]
      .filter((c) => c.brackets[board].played)
      .sort((a, b) => b.brackets[board].rating - a.brackets[board].rating || a.name.localeCompare(b.name))
      .slice(0, 25)
      .map((c, i) => {
        const s = c.brackets[board];
        const rank = rankOf(s.rating);
        return {
          rank: i + 1,
          name: c.name,
          classId: c.classId,
          ...(rank ? { rankName: tr(rank[2], lang) } : {}),
          wins: s.wins,
          losses: s.losses,
          rating: s.rating,
        };
      });
    return { season: SEASON, standings };
  }

  runs(lang) {
    const rnd = seeded('board:mythic');
    const all = [...cores.values()];
    const runs = [];
    for (let i = 0; i < 20; i++) {
      const d = pick(rnd, DUNGEONS);
      const members = new Set(i === 2 ? [cores.get('maelis')] : i === 0 ? [cores.get('séraphine')] : []);
      while (members.size < 5) members.add(pick(rnd, all));
      const seconds = Math.round(d.timer * (0.7 + rnd() * 0.4));
      runs.push({ level: 27 - Math.floor(i / 2) - int(rnd, 0, 1), d, inTime: seconds <= d.timer, seconds, members: [...members] });
    }
    runs.sort((a, b) => b.level - a.level || Number(b.inTime) - Number(a.inTime) || a.seconds - b.seconds);
    return runs.map((r, i) => ({
      rank: i + 1,
      level: r.level,
      dungeon: tr(r.d, lang),
      inTime: r.inTime,
      members: r.members.map((c) => ({ name: c.name, classId: c.classId })),
      duration: clock(r.seconds),
    }));
  }

  // The /me record of a demo account.
  account(entry, lang) {
    if (entry.kind !== 'veteran') return { account: entry.account, ratings: [] };
    const chars = ['Maelis', 'Brannoc', 'Quillwyn'].map((n) => cores.get(n.toLowerCase()));
    const ratings = [];
    for (const b of BRACKETS) {
      const best = chars
        .filter((c) => c.brackets[b].played)
        .sort((x, y) => y.brackets[b].rating - x.brackets[b].rating)[0];
      if (!best) continue;
      const rating = best.brackets[b].rating;
      const rank = rankOf(rating);
      ratings.push({
        bracket: b,
        label: tr(BRACKET_LABELS[b], lang),
        character: best.name,
        rating,
        ...(rank ? { rank: rank[1], rankName: tr(rank[2], lang) } : {}),
      });
    }
    ratings.sort((x, y) => y.rating - x.rating);
    const key = chars.flatMap((c) => c.keys).sort((x, y) => y.level - x.level)[0];
    return {
      account: entry.account,
      elite: { ...chars[0].elite },
      ratings,
      bestKey: { dungeon: tr(key.dungeon, lang), level: key.level },
      characters: chars.map((c) => {
        const best = Math.max(0, ...BRACKETS.filter((b) => c.brackets[b].played).map((b) => c.brackets[b].rating));
        return { name: c.name, classId: c.classId, level: c.level, ...(best ? { bestRating: best } : {}) };
      }),
    };
  }

  season() {
    return { number: SEASON, endsAt: new Date(this.startedAt + (23 * 24 + 6) * 3600 * 1000).toISOString() };
  }

  news(lang) {
    return NEWS.map((n) => ({
      id: n.id,
      ...(n.slug ? { slug: n.slug } : {}),
      ...(n.link ? { url: this.siteUrl(lang, n.link(n)) } : {}),
      title: tr(n.title, lang),
      summary: tr(n.summary, lang),
      category: n.category,
      ...(n.cover ? { coverUrl: `${this.origin}/media/${n.cover}.svg` } : {}),
      publishedAt: this.ago(n.hoursAgo),
      pinned: Boolean(n.pinned),
    }));
  }

  article(slug, lang) {
    const n = NEWS.find((x) => x.slug === slug && x.body);
    if (!n) return null;
    return {
      title: tr(n.title, lang),
      summary: tr(n.summary, lang),
      html: tr(n.body, lang).replaceAll('{origin}', this.origin).replaceAll('{lang}', lang),
      category: n.category,
      publishedAt: this.ago(n.hoursAgo),
      ...(n.cover ? { coverUrl: `${this.origin}/media/${n.cover}.svg` } : {}),
      url: this.siteUrl(lang, `/news/${n.slug}`),
    };
  }
}

const articleLink = (n) => `/news/${n.slug}`;

// In the realm's order: newest first, the pinned one in second place.
const NEWS = [
  {
    id: 'winter-arena-cup', slug: 'winter-arena-cup', link: articleLink, category: 'arena', hoursAgo: 20,
    title: { en: 'Winter Arena Cup: sign-ups are open', fr: 'Coupe d’hiver d’arène : les inscriptions sont ouvertes', ru: 'Зимний кубок арены: регистрация открыта' },
    summary: {
      en: 'Teams of three, four weekends, one trophy. Register your team before Friday.',
      fr: 'Des équipes de trois, quatre week-ends, un trophée. Inscris ton équipe avant vendredi.',
      ru: 'Команды по трое, четыре выходных, один трофей. Зарегистрируйте команду до пятницы.',
    },
    body: {
      en: `<h2>How it works</h2><p>The cup is played in the 3v3 bracket over four weekends. Each weekend the best eight teams move on.</p><ul><li>Teams of three characters at level 80</li><li>Matches on the Emberglass Ring and the Drowned Court</li><li>Finals streamed live</li></ul><h3>Rewards</h3><p>The winners receive the title <strong>Winterborn</strong> and a frost-touched mount.</p><p>Read the <a href="{origin}/{lang}/arena">full rules on the site</a>.</p>`,
      fr: `<h2>Déroulement</h2><p>La coupe se joue en 3v3 sur quatre week-ends. Chaque week-end, les huit meilleures équipes passent au tour suivant.</p><ul><li>Des équipes de trois personnages de niveau 80</li><li>Des matchs sur l’Anneau de Verbraise et la Cour noyée</li><li>La finale diffusée en direct</li></ul><h3>Récompenses</h3><p>Les vainqueurs reçoivent le titre <strong>Né de l’hiver</strong> et une monture givrée.</p><p>Lis le <a href="{origin}/{lang}/arena">règlement complet sur le site</a>.</p>`,
      ru: `<h2>Как это устроено</h2><p>Кубок проходит в формате 3х3 в течение четырёх выходных. Каждые выходные дальше проходят восемь лучших команд.</p><ul><li>Команды из трёх персонажей 80 уровня</li><li>Матчи в Кольце Жаростекла и Затопленном дворе</li><li>Финал в прямом эфире</li></ul><h3>Награды</h3><p>Победители получат звание <strong>Рождённый зимой</strong> и морозное ездовое животное.</p><p>Читайте <a href="{origin}/{lang}/arena">полные правила на сайте</a>.</p>`,
    },
  },
  {
    id: 'season-3', slug: 'season-3-embers-rise', link: articleLink, category: 'mythic', hoursAgo: 6 * 24, pinned: true, cover: 'season-3',
    title: { en: 'Season 3: The Embers Rise', fr: 'Saison 3 : les Braises s’éveillent', ru: 'Сезон 3: Пробуждение углей' },
    summary: {
      en: 'Eight dungeons, a new affix and fresh rewards for every key you time.',
      fr: 'Huit donjons, un nouvel affixe et de nouvelles récompenses pour chaque clé dans les temps.',
      ru: 'Восемь подземелий, новый модификатор и свежие награды за каждый ключ, пройденный вовремя.',
    },
    body: {
      en: `<p>The third season of Duskhollow has begun. The fires under the Cinder Vaults are waking, and every dungeon feels it.</p><img src="{origin}/media/season-3.svg" alt="Season 3"><h2>What is new</h2><ul><li>The <strong>Smouldering</strong> affix: fallen enemies leave embers behind</li><li>Lanternfall Abbey joins the dungeon pool</li><li>Keystone rewards now scale up to level 20</li></ul><h2>Ratings</h2><p>Arena and Blitz ratings were reset. Your best rating of last season stays on your profile.</p><p>See the <a href="{origin}/{lang}/mythic-plus">season page</a> for the full list of changes.</p>`,
      fr: `<p>La troisième saison de Duskhollow a commencé. Les feux sous les Caveaux de braise se réveillent, et chaque donjon le ressent.</p><img src="{origin}/media/season-3.svg" alt="Saison 3"><h2>Les nouveautés</h2><ul><li>L’affixe <strong>Couvant</strong> : les ennemis vaincus laissent des braises</li><li>L’Abbaye de Chute-Lanterne rejoint les donjons de la saison</li><li>Les récompenses des clés montent désormais jusqu’au niveau 20</li></ul><h2>Cotes</h2><p>Les cotes d’arène et de Blitz ont été remises à zéro. Ta meilleure cote de la saison passée reste sur ton profil.</p><p>Consulte la <a href="{origin}/{lang}/mythic-plus">page de la saison</a> pour la liste complète.</p>`,
      ru: `<p>Начался третий сезон Duskhollow. Огонь под Угольными сводами просыпается, и это чувствует каждое подземелье.</p><img src="{origin}/media/season-3.svg" alt="Сезон 3"><h2>Что нового</h2><ul><li>Модификатор <strong>Тлеющий</strong>: павшие враги оставляют угли</li><li>Аббатство Павших Фонарей добавлено в список подземелий</li><li>Награды за ключи теперь растут до 20 уровня</li></ul><h2>Рейтинги</h2><p>Рейтинги арены и блица сброшены. Ваш лучший рейтинг прошлого сезона остаётся в профиле.</p><p>Полный список изменений — на <a href="{origin}/{lang}/mythic-plus">странице сезона</a>.</p>`,
    },
  },
  {
    id: 'blitz-weekend', slug: 'blitz-weekend', link: () => '/blitz', category: 'blitz', hoursAgo: 3 * 24,
    title: { en: 'Blitz weekend: double honour', fr: 'Week-end Blitz : honneur doublé', ru: 'Выходные блица: двойная честь' },
    summary: {
      en: 'From Friday to Monday every Blitz victory counts twice.',
      fr: 'Du vendredi au lundi, chaque victoire en Blitz compte double.',
      ru: 'С пятницы по понедельник каждая победа в блице засчитывается дважды.',
    },
  },
  {
    id: 'realm-restarts', category: 'realm', hoursAgo: 8 * 24,
    title: { en: 'Realm restarts this week', fr: 'Redémarrages du royaume cette semaine', ru: 'Перезапуски мира на этой неделе' },
    summary: {
      en: 'Hollowmere restarts every Wednesday at 06:00 for about an hour.',
      fr: 'Hollowmere redémarre chaque mercredi à 6 h pendant environ une heure.',
      ru: 'Hollowmere перезапускается каждую среду в 06:00 примерно на час.',
    },
  },
];

export const MAINTENANCE_TEXT = {
  en: 'Realm restart for the client update.',
  fr: 'Redémarrage du royaume pour la mise à jour du client.',
  ru: 'Перезапуск мира для обновления клиента.',
};

export function coverSvg(name) {
  const [from, to, title] = name === 'season-3' ? ['#3b1d0e', '#d9822b', 'SEASON 3'] : ['#14202b', '#5d8aa8', 'DUSKHOLLOW'];
  return `<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="640" viewBox="0 0 1280 640">
<defs><linearGradient id="g" x1="0" y1="1" x2="1" y2="0"><stop offset="0" stop-color="${from}"/><stop offset="1" stop-color="${to}"/></linearGradient></defs>
<rect width="1280" height="640" fill="url(#g)"/>
<circle cx="980" cy="180" r="120" fill="#ffd28a" opacity="0.35"/>
<text x="80" y="160" font-family="Georgia, serif" font-size="96" fill="#fff4dc" opacity="0.5">${title}</text>
</svg>
`;
}
