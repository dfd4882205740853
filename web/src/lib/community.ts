// Pure pieces of the community pages: boards, medals, rank pictures, elite progress,
// rating changes and dates.
import { matchTimeLocale, type Translate } from './i18n/text';
import type { EliteProgress } from './types';

export type BoardId = 'mythic' | '3v3' | '2v2' | '1v1' | 'shuffle' | 'blitz';

export interface Board {
	id: BoardId;
	/** Text key of the tab, named as the service names the mode on the cards. */
	label: string;
	icon: string;
	path: string;
}

export const BOARDS: readonly Board[] = [
	{ id: 'mythic', label: 'bracket.mythic', icon: '/art/icons/mode-mythic.webp', path: '/mythic-plus' },
	{ id: '3v3', label: 'bracket.3v3', icon: '/art/icons/arena-3v3.webp', path: '/arena?board=3v3' },
	{ id: '2v2', label: 'bracket.2v2', icon: '/art/icons/arena-2v2.webp', path: '/arena?board=2v2' },
	{ id: '1v1', label: 'bracket.1v1', icon: '/art/icons/arena-1v1.webp', path: '/arena?board=1v1' },
	{ id: 'shuffle', label: 'bracket.shuffle', icon: '/art/icons/arena-shuffle.webp', path: '/arena?board=shuffle' },
	{ id: 'blitz', label: 'bracket.blitz', icon: '/art/icons/mode-blitz.webp', path: '/blitz' }
];

export const DEFAULT_BOARD: BoardId = 'mythic';

export function boardLabel(board: Board, tr: Translate): string {
	return tr(board.label);
}

const MEDALS = ['gold', 'silver', 'bronze'] as const;

/** Ranks 1 to 3 are drawn as medals; every other rank is its plain number. */
export function medal(rank: number): string | null {
	return Number.isInteger(rank) && rank >= 1 && rank <= 3 ? `/art/medals/${MEDALS[rank - 1]}.webp` : null;
}

const RANK_PICTURES = new Set(['unranked', 'combatant', 'challenger', 'rival', 'duelist', 'elite']);

/** Rank names the service may add later have no picture yet: they show as unranked. */
export function rankPicture(rank: string | null | undefined): string {
	return `/ranks/${rank && RANK_PICTURES.has(rank) ? rank : 'unranked'}.webp`;
}

export const classIcon = (classId: number) => `/art/icons/class-${classId}.webp`;

export const playerHref = (name: string) => `/player?name=${encodeURIComponent(name)}`;

/** What an account without an elite record shows. */
export const NO_ELITE: EliteProgress = { wins: 0, needed: 25, rating: 2400, elite: false };

/** Width of the elite bar in percent, never past the end. */
export function eliteWidth(e: Pick<EliteProgress, 'wins' | 'needed'>): number {
	if (!(e.needed > 0)) return e.wins > 0 ? 100 : 0;
	return Math.max(0, Math.min(100, Math.round((e.wins / e.needed) * 100)));
}

export interface Change {
	text: string;
	gain: boolean;
}

/** Rating change with its sign; no change counts as a gain. */
export function ratingChange(change: number): Change {
	const gain = change >= 0;
	return { text: gain ? `+${change}` : String(change), gain };
}

export function matchTime(iso: string, lang: string): string {
	return new Date(iso).toLocaleString(matchTimeLocale(lang), {
		day: '2-digit',
		month: '2-digit',
		hour: '2-digit',
		minute: '2-digit'
	});
}

export function articleDate(iso: string, lang: string): string {
	return new Date(iso).toLocaleDateString(lang, { day: 'numeric', month: 'long', year: 'numeric' });
}
