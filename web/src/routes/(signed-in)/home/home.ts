// Pure pieces of the home page: season and maintenance texts, news links and the state area.
import { formatBytes, formatDuration } from '$lib/format';
import type { GameState } from '$lib/game.svelte';
import { errorKey, type Translate } from '$lib/i18n/text';
import { CATEGORIES, category } from '$lib/news';
import { downloadShare, percentOf, timeLeft } from '$lib/progress';
import type { HomeFeed, NewsItem, RealmStatus } from '$lib/types';

const DAY_MS = 86_400_000;

export function seasonText(feed: HomeFeed | null, now: number, tr: Translate): string | null {
	if (!feed) return null;
	const { number, endsAt } = feed.season;
	if (!endsAt) return tr('home.season_number', { number });
	const days = Math.ceil((Date.parse(endsAt) - now) / DAY_MS);
	if (!(days >= 0)) return tr('home.season_number', { number });
	if (days <= 1) return tr('home.season_last_day', { number });
	return tr('home.season_ends', { number, days });
}

export function timeOfDay(ms: number, lang: string): string {
	return new Date(ms).toLocaleTimeString(lang, { hour: '2-digit', minute: '2-digit' });
}

export function dayAndMonth(ms: number, lang: string): string {
	return new Date(ms).toLocaleDateString(lang, { day: 'numeric', month: 'long' });
}

export function maintenanceText(feed: HomeFeed | null, now: number, tr: Translate, lang: string): string | null {
	const m = feed?.maintenance;
	if (!m) return null;
	const start = Date.parse(m.startsAt);
	const end = m.endsAt ? Date.parse(m.endsAt) : null;
	let text: string;
	if (start <= now) {
		if (end !== null && end <= now) return null;
		text = end !== null ? tr('home.maintenance_running_until', { end: timeOfDay(end, lang) }) : tr('home.maintenance_running');
	} else if (start - now < DAY_MS) {
		text = tr('home.maintenance_in', { time: formatDuration((start - now) / 1000, lang) });
	} else {
		const date = dayAndMonth(start, lang);
		text =
			end !== null
				? tr('home.maintenance', { date, start: timeOfDay(start, lang), end: timeOfDay(end, lang) })
				: tr('home.maintenance_start', { date, start: timeOfDay(start, lang) });
	}
	return m.text ? `${text} ${m.text}` : text;
}

/** The time a maintenance under way should end, when the feed gives one. */
export function maintenanceBack(feed: HomeFeed | null, now: number, lang: string): string | null {
	const m = feed?.maintenance;
	if (!m || !m.endsAt || Date.parse(m.startsAt) > now) return null;
	const end = Date.parse(m.endsAt);
	return end > now ? timeOfDay(end, lang) : null;
}

export interface NewsLink {
	href: string;
	/** Articles of the site open inside the launcher; everything else in the system browser. */
	internal: boolean;
}

export function newsLink(item: NewsItem, siteLink: (path: string) => string): NewsLink {
	if (item.slug && item.url && item.url.includes(`/news/${item.slug}`)) {
		return { href: `/article?slug=${encodeURIComponent(item.slug)}`, internal: true };
	}
	return { href: item.url || siteLink(CATEGORIES[category(item.category)].path), internal: false };
}

export function splitNews(news: NewsItem[] | undefined): { featured: NewsItem | null; others: NewsItem[] } {
	const list = news ?? [];
	const featured = list.find((n) => n.pinned) ?? list[0] ?? null;
	return { featured, others: list.filter((n) => n !== featured).slice(0, 3) };
}

/**
 * A download that was paused or cut off: partial files hold part of what is planned, or part of
 * the whole already came. Answers the share done, as the run will count it on resume.
 */
export function pausedShare(s: Pick<GameState, 'task' | 'error' | 'check' | 'whole'>): { done: number; total: number } | null {
	const c = s.check;
	if (s.task || s.error || !c || c.state === 'play') return null;
	const held = c.plan.heldBytes ?? 0;
	const total = Math.max(s.whole ?? 0, c.plan.bytes);
	if (held <= 0 && total <= c.plan.bytes) return null;
	return { done: total - c.plan.bytes + held, total };
}

export interface StateView {
	title: string;
	detail: string | null;
	tone: 'normal' | 'error' | 'update';
	/** The title names the failure itself, rather than a state that still holds. */
	errorTitle: boolean;
	/** Percent of the bar: live while a task runs, still while a download is paused. */
	bar: number | null;
}

export function stateView(
	s: Pick<GameState, 'task' | 'progress' | 'speed' | 'slow' | 'whole' | 'error' | 'failedRun' | 'check'> & Partial<Pick<GameState, 'manifest'>>,
	realm: RealmStatus | null,
	season: string | null,
	tr: Translate,
	lang: string,
	back: string | null = null
): StateView {
	if (s.task) {
		const percent = percentOf(s);
		const p = s.progress;
		const title =
			s.task === 'repair'
				? tr('home.state.repair.title', { percent })
				: p?.phase === 'download'
					? tr('home.state.download.title', { percent })
					: tr('home.state.checking_percent.title', { percent });
		let detail: string;
		if (!p || p.phase === 'space' || p.phase === 'stray') detail = tr('home.state.checking.title');
		else if (p.phase === 'verify') detail = tr('home.state.verify.detail', { done: p.filesDone, total: p.filesTotal });
		else {
			const share = downloadShare(s) ?? { done: p.doneBytes, total: p.totalBytes };
			const figures = { done: formatBytes(share.done, lang), total: formatBytes(share.total, lang) };
			// no "0 B/s" before the first sample
			detail =
				s.speed > 0
					? tr('home.state.download.detail', { ...figures, speed: formatBytes(s.speed, lang) })
					: tr('home.state.download.progress', figures);
			const left = timeLeft(s);
			if (left !== null) detail += ' · ' + tr('home.state.download.eta', { time: formatDuration(left, lang) });
			if (s.slow) detail += ' · ' + tr('home.state.download.slow');
		}
		return { title, detail, tone: 'normal', errorTitle: false, bar: percent };
	}
	if (s.error) {
		// the state that still holds keeps its own colour; the failure is the red line below it
		const title = s.check ? tr(`home.state.${s.check.state}.title`) : tr('home.state.error.title');
		const space = s.error === 'disk' ? s.failedRun?.space : undefined;
		const detail = space
			? tr('home.failed.space', { needed: formatBytes(space.needed, lang), free: formatBytes(space.free, lang) })
			: tr(errorKey(s.error));
		return { title, detail, tone: 'error', errorTitle: !s.check, bar: null };
	}
	const paused = pausedShare(s);
	if (paused) {
		const percent = Math.floor((paused.done / paused.total) * 100);
		const detail = tr('home.state.paused.detail', { done: formatBytes(paused.done, lang), total: formatBytes(paused.total, lang) });
		return { title: tr('home.state.paused.title', { percent }), detail, tone: 'normal', errorTitle: false, bar: percent };
	}
	if (s.check?.state === 'play' && realm && !realm.online) {
		const detail = back ? tr('home.state.offline.back', { time: back }) : tr('home.state.offline.detail');
		return { title: tr('home.state.offline.title'), detail, tone: 'normal', errorTitle: false, bar: null };
	}
	if (s.check) {
		const state = s.check.state;
		const detail =
			state === 'play' && season
				? season
				: tr(`home.state.${state}.detail`, {
						size: formatBytes(s.check.plan?.bytes ?? 0, lang),
						version: s.manifest?.version ?? '?',
						folder: s.check.installDir,
						realm: realm?.name ?? ''
					});
		return { title: tr(`home.state.${state}.title`), detail, tone: state === 'update' ? 'update' : 'normal', errorTitle: false, bar: null };
	}
	return { title: tr('home.state.checking.title'), detail: null, tone: 'normal', errorTitle: false, bar: null };
}
