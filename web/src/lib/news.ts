// The categories of the news: the home page's cards and the article page show them alike.
import type { NewsCategory } from './types';

export const CATEGORIES: Record<NewsCategory, { picture: string; path: string }> = {
	mythic: { picture: '/art/screens/mythic.webp', path: '/mythic-plus' },
	arena: { picture: '/art/screens/arena.webp', path: '/arena' },
	blitz: { picture: '/art/screens/blitz.webp', path: '/blitz' },
	realm: { picture: '/art/screens/status.webp', path: '/status' }
};

/** Unknown categories from the service are shown like realm news. */
export function category(name: string): NewsCategory {
	return name in CATEGORIES ? (name as NewsCategory) : 'realm';
}
