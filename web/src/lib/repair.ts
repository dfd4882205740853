// Pure pieces of the repair and settings pages: the figures derived from the game store and the
// texts put on the clipboard.
import { formatBytes, formatDuration } from './format';
import type { GameState, LogLine } from './game.svelte';
import { percentOf } from './progress';
import type { Translate } from './i18n/text';

/** Circumference of the progress ring (radius 27), rounded the way the arc is drawn. */
export const RING_LENGTH = 169.6;

/** A repair is checking until its first download event. */
export function isChecking(s: Pick<GameState, 'task' | 'progress'>): boolean {
	return s.task === 'repair' && (!s.progress || s.progress.phase === 'verify' || s.progress.phase === 'stray');
}

export function repairPercent(s: Pick<GameState, 'progress' | 'repaired'>): number {
	return s.repaired ? 100 : percentOf(s);
}

export interface Tally {
	healthy: number;
	replace: number;
	/** Summed manifest sizes of the files to replace. */
	replaceBytes: number;
}

export function tally(log: readonly LogLine[]): Tally {
	const out: Tally = { healthy: 0, replace: 0, replaceBytes: 0 };
	for (const line of log) {
		if (line.verdict === 'ok') out.healthy++;
		else {
			out.replace++;
			out.replaceBytes += line.size;
		}
	}
	return out;
}

/** Files still to be judged while checking; 0 otherwise. */
export function leftToCheck(s: Pick<GameState, 'task' | 'progress' | 'manifest' | 'log'>): number {
	if (!isChecking(s)) return 0;
	return Math.max(0, (s.manifest?.files.length ?? 0) - s.log.length);
}

/** Seconds left in the current phase at the current speed, or null. */
export function estimateSeconds(s: Pick<GameState, 'progress' | 'speed'>): number | null {
	const p = s.progress;
	if (!p || !(s.speed > 0)) return null;
	const left = (p.totalBytes - p.doneBytes) / s.speed;
	return Number.isFinite(left) ? Math.max(0, left) : null;
}

export function estimateText(s: Pick<GameState, 'task' | 'progress' | 'speed'>, tr: Translate, lang = 'en'): string {
	const seconds = s.task ? estimateSeconds(s) : null;
	if (seconds === null) return '—';
	// the last minute counts down in seconds, as the home page does
	if (seconds < 60) return formatDuration(Math.max(seconds, 1), lang);
	return tr('repair.minutes', { minutes: Math.ceil(seconds / 60) });
}

/** The status line under the ring's label. */
export function statusDetail(s: GameState, tr: Translate, lang: string): string | null {
	const p = s.progress;
	if (!p) return null;
	if (isChecking(s)) return tr('repair.files', { done: p.filesDone, total: p.filesTotal });
	if (s.repaired) return null;
	return `${formatBytes(p.doneBytes, lang)} / ${formatBytes(p.totalBytes, lang)}`;
}

export function statusLabel(s: GameState, tr: Translate): string {
	if (s.repaired) return tr('repair.finished');
	return tr(isChecking(s) ? 'repair.checking' : 'repair.downloading');
}

/** A file to replace reads "queued" while the run goes on, and as replaced once it ended well. */
export const verdictKey = (verdict: LogLine['verdict'], replaced = false) =>
	replaced && verdict !== 'ok' ? `repair.${verdict}_done` : `repair.${verdict}`;

/** The log as it is put on the clipboard, one verdict a line. */
export function logText(log: readonly LogLine[], tr: Translate, replaced = false): string {
	return log.map((l) => `[${l.time}] ${l.file} … ${tr(verdictKey(l.verdict, replaced))}`).join('\n');
}

/** The line under the status once a repair ended well: all good, or the folder changed since. */
export function finishedKey(s: Pick<GameState, 'repaired' | 'task' | 'check'>): string | null {
	if (!s.repaired || s.task) return null;
	return s.check && s.check.state !== 'play' ? 'repair.changed' : 'repair.finished_detail';
}

export interface Details {
	version: string | null;
	manifestVersion: string | null;
	state: string | null;
	installDir: string;
	userAgent: string;
}

/** The about block's details, in the interface language. */
export function detailsText(d: Details, tr: Translate): string {
	return [
		tr('home.launcher_version', { version: d.version || '?' }),
		`${tr('settings.info.client')}: ${d.manifestVersion ?? '?'} (${d.state ?? '?'})`,
		`${tr('settings.folder')}: ${d.installDir}`,
		d.userAgent
	].join('\n');
}
