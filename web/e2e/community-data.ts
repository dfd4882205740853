// Answers of the fake web service for the community pages: boards, players, the profile and an article.
const SITE = process.env.VITE_SITE_ORIGIN || 'http://127.0.0.1:47800';

/** A name that only survives the trip in a link when it is URI-encoded. */
export const ODD_NAME = 'Séra & Co?';

const member = (name: string, classId: number) => ({ name, classId });

export const RUNS = [
	{ rank: 1, level: 27, dungeon: 'Ashen Crypts', inTime: true, duration: '31:02', members: [member('Maelis', 8), member('Brannoc', 1), member(ODD_NAME, 5), member('Ysolde', 2), member('Thornak', 7)] },
	{ rank: 2, level: 26, dungeon: 'Thornwatch Keep', inTime: true, duration: '33:40', members: [member('Vexmora', 9), member('Kaldrith', 4), member('Nyssa', 11), member('Oswin', 3), member('Dravik', 6)] },
	{ rank: 3, level: 26, dungeon: 'Veilmarket', inTime: false, duration: '32:15', members: [member('Linnea', 10), member('Ulgar', 1), member('Isolde', 5), member('Borrik', 2), member('Ashlyn', 8)] },
	{ rank: 4, level: 25, dungeon: 'Lanternfall Abbey', inTime: true, duration: '36:59', members: [member('Mordekai', 4), member('Talvane', 7), member('Sennika', 11), member('Wrenna', 3), member('Jorvik', 9)] },
	{ rank: 5, level: 24, dungeon: 'Gloamreach Spire', inTime: false, duration: '38:01', members: [member('Kestrel', 3), member('Varnok', 1), member('Liora', 5)] }
];

export const STANDINGS = [
	{ rank: 1, name: 'Maelis', classId: 8, rankName: 'Elite', wins: 140, losses: 61, rating: 2451 },
	{ rank: 2, name: 'Vexmora', classId: 9, rankName: 'Duelist', wins: 98, losses: 70, rating: 2210 },
	{ rank: 3, name: ODD_NAME, classId: 5, rankName: 'Rival', wins: 77, losses: 69, rating: 1904 },
	{ rank: 4, name: 'Brannoc', classId: 1, wins: 40, losses: 52, rating: 1322 },
	{ rank: 5, name: 'Quillwyn', classId: 11, rankName: 'Combatant', wins: 31, losses: 30, rating: 1401 }
];

const hoursAgo = (h: number) => new Date(Date.now() - h * 3_600_000).toISOString();

const MAELIS = {
	name: 'Maelis',
	classId: 8,
	className: 'Mage',
	level: 80,
	race: 'Sylvan',
	guild: 'Lanterns of Dusk',
	faction: 'alliance',
	factionName: 'Alliance',
	url: `${SITE}/en/player/Maelis`,
	elite: { wins: 30, needed: 25, rating: 2400, elite: true },
	brackets: [
		{ bracket: '3v3', label: '3v3 Arena', played: true, rank: 'duelist', rankName: 'Duelist', wins: 120, losses: 80, rating: 2312 },
		{ bracket: '2v2', label: '2v2 Arena', played: true, rank: 'rival', rankName: 'Rival', wins: 60, losses: 41, rating: 2088 },
		{ bracket: '1v1', label: '1v1 Duel', played: true, rating: 1240 },
		{ bracket: 'shuffle', label: 'Solo Shuffle', played: true, rank: 'elite', rankName: 'Elite', wins: 140, losses: 61, rating: 2451 },
		{ bracket: 'blitz', label: 'Blitz Battleground', played: false, rating: 0 }
	],
	season: 7,
	keys: [
		{ mapId: 501, dungeon: 'Ashen Crypts', level: 22, duration: '29:14' },
		{ mapId: 502, dungeon: 'Sunken Bellows', level: 20, duration: '30:02' },
		{ mapId: 503, dungeon: 'Thornwatch Keep', level: 0, duration: '' },
		{ mapId: 504, dungeon: 'Gloamreach Spire', level: 19, duration: '33:41' }
	],
	matches: [
		{ label: '3v3 Arena', map: 'Emberglass Ring', endedAt: hoursAgo(1), won: true, change: 0, rating: 2312 },
		{ label: '3v3 Arena', map: 'Drowned Court', endedAt: hoursAgo(3), won: false, change: -12, rating: 2312 },
		{ label: 'Solo Shuffle', map: 'Ruins of Brennholt', endedAt: hoursAgo(5), won: true, change: 18, rating: 2451 },
		{ label: '2v2 Arena', map: 'Emberglass Ring', endedAt: hoursAgo(20), won: true, change: 9, rating: 2088 },
		{ label: '2v2 Arena', map: 'Drowned Court', endedAt: hoursAgo(30), won: false, change: -7, rating: 2079 },
		{ label: 'Solo Shuffle', map: 'Emberglass Ring', endedAt: hoursAgo(40), won: true, change: 21, rating: 2433 },
		{ label: 'Seventh match', map: 'Nowhere', endedAt: hoursAgo(50), won: true, change: 4, rating: 2412 }
	]
};

const QUILLWYN = {
	name: 'Quillwyn',
	classId: 11,
	className: 'Druid',
	level: 61,
	race: 'Hollowborn',
	guild: null,
	faction: 'horde',
	factionName: 'Horde',
	url: `${SITE}/en/player/Quillwyn`,
	elite: { wins: 0, needed: 25, rating: 2400, elite: false },
	brackets: [
		{ bracket: '3v3', label: '3v3 Arena', played: false, rating: 0 },
		{ bracket: '2v2', label: '2v2 Arena', played: false, rating: 0 }
	],
	season: 7,
	keys: [{ mapId: 501, dungeon: 'Ashen Crypts', duration: '' }],
	matches: []
};

export const PLAYERS: Record<string, unknown> = {
	Maelis: MAELIS,
	Quillwyn: QUILLWYN,
	[ODD_NAME]: { ...QUILLWYN, name: ODD_NAME, classId: 5, className: 'Priest', guild: 'Ashbound', url: `${SITE}/en/player/${encodeURIComponent(ODD_NAME)}` }
};

export const PROFILE = {
	account: 'Kaelthar',
	elite: { wins: 18, needed: 25, rating: 2400, elite: false },
	ratings: [
		{ bracket: 'shuffle', label: 'Solo Shuffle', character: 'Maelis', rating: 2451, rank: 'elite', rankName: 'Elite' },
		{ bracket: '3v3', label: '3v3 Arena', character: 'Maelis', rating: 2312, rank: 'duelist', rankName: 'Duelist' },
		{ bracket: '2v2', label: '2v2 Arena', character: 'Maelis', rating: 2088, rank: 'rival', rankName: 'Rival' },
		{ bracket: '1v1', label: '1v1 Duel', character: 'Brannoc', rating: 1240 }
	],
	bestKey: { dungeon: 'Ashen Crypts', level: 22 },
	characters: [
		{ name: 'Maelis', classId: 8, level: 80, bestRating: 2451 },
		{ name: ODD_NAME, classId: 5, level: 80, bestRating: 1904 },
		{ name: 'Quillwyn', classId: 11, level: 61 }
	]
};

export const ARTICLE_SLUG = 'season-7-embers';

export function article(over: Record<string, unknown> = {}) {
	return {
		title: 'Season 7: The Embers Rise',
		summary: 'Eight dungeons, a new affix and fresh rewards for every key you time.',
		html:
			'<p>The seventh season has begun.</p><h2>What is new</h2><ul><li>The <strong>Smouldering</strong> affix</li><li>Lanternfall Abbey joins the pool</li></ul>' +
			'<h3>Rewards</h3><p>See the <a href="https://duskhollow.example/en/mythic-plus">season page</a> or the <a href="/en/arena">arena rules</a>.</p>',
		category: 'mythic',
		publishedAt: '2026-03-04T10:00:00Z',
		coverUrl: `${SITE}/media/season-3.svg`,
		url: `${SITE}/en/news/${ARTICLE_SLUG}`,
		...over
	};
}
