// The shared record of the game installation and the flows that change it.
import { get, writable } from 'svelte/store';
import { fetchManifest, requestTicket, sendSupport } from './api';
import {
	appVersion,
	checkForUpdate,
	describeError,
	gameCancel,
	gameCheck,
	gameLaunch,
	gameSync,
	installUpdate,
	isHost,
	listenInstallProgress,
	notificationGranted,
	requestNotificationPermission,
	restartProcess,
	settingsGet,
	settingsGetWine,
	settingsSetInstallDir,
	showNotification,
	supportLog
} from './host';
import { gameLocale, locale, t } from './i18n';
import type { CheckResult, LauncherUpdateInfo, Manifest, Progress, Verdict } from './types';

export type Task = 'sync' | 'repair';

export interface LogLine {
	time: string;
	file: string;
	verdict: Verdict;
	size: number;
}

export interface GameState {
	manifest: Manifest | null;
	check: CheckResult | null;
	task: Task | null;
	progress: Progress | null;
	speed: number;
	log: LogLine[];
	repaired: boolean;
	error: string | null;
	/** The last run that ended in failure; the home page keeps its notice until the next run or a dismissal. */
	failedRun: FailedRun | null;
}

export interface FailedRun {
	code: string;
	task: Task;
	/** Bytes to download and bytes free, when the run stopped because they could not fit. */
	space?: { needed: number; free: number };
}

export const initialGameState = (): GameState => ({
	manifest: null,
	check: null,
	task: null,
	progress: null,
	speed: 0,
	log: [],
	repaired: false,
	error: null,
	failedRun: null
});

export const game = writable<GameState>(initialGameState());

/** Version of an available launcher update, or null. */
export const launcherUpdate = writable<string | null>(null);
/** Download figures while a launcher update installs, or null. */
export const launcherUpdating = writable<{ done: number; total: number } | null>(null);

function patch(change: Partial<GameState>): void {
	game.update((s) => ({ ...s, ...change }));
}

// ---- speed sampler ----

const SAMPLE_MS = 500;
const sampler = { phase: '', time: 0, bytes: 0 };

function resetSampler(): void {
	sampler.phase = '';
	sampler.time = 0;
	sampler.bytes = 0;
}

const clock = () => performance.now();

/** Events arriving faster than this are folded into one store update. */
export const PROGRESS_BATCH_MS = 50;

// Manifest sizes by path, built once per manifest rather than searched for every verdict.
const sizeTables = new WeakMap<Manifest, Map<string, number>>();

function sizeOf(manifest: Manifest | null, path: string): number {
	if (!manifest) return 0;
	let table = sizeTables.get(manifest);
	if (!table) {
		table = new Map(manifest.files.map((f) => [f.path, f.size]));
		sizeTables.set(manifest, table);
	}
	return table.get(path) ?? 0;
}

const timeFormat = new Intl.DateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false });
const lastTime = { second: NaN, text: '' };

/** Local time as HH:MM:SS; verdicts come thousands a second, so each second is written once. */
function clockTime(ms: number): string {
	const second = Math.floor(ms / 1000);
	if (second !== lastTime.second) Object.assign(lastTime, { second, text: timeFormat.format(ms) });
	return lastTime.text;
}

type Timed = readonly [Progress, number];

/** Install-progress events in arrival order: speed, repair log and progress in a single store update. */
export function handleProgressBatch(events: readonly Timed[]): void {
	if (events.length === 0) return;
	game.update((s) => {
		let speed = s.speed;
		const lines: LogLine[] = [];
		for (const [p, now] of events) {
			if (p.phase !== sampler.phase) {
				Object.assign(sampler, { phase: p.phase, time: now, bytes: p.doneBytes });
				speed = 0;
			} else if (p.doneBytes < sampler.bytes) {
				// A file fetched again after a wrong digest takes its bytes back: no negative rate.
				Object.assign(sampler, { time: now, bytes: p.doneBytes });
				speed = 0.7 * speed;
			} else if (now - sampler.time >= SAMPLE_MS) {
				const rate = ((p.doneBytes - sampler.bytes) * 1000) / (now - sampler.time);
				speed = speed === 0 ? rate : 0.7 * speed + 0.3 * rate;
				Object.assign(sampler, { time: now, bytes: p.doneBytes });
			}
			// Only the repair page shows verdicts, so only a repair run keeps them.
			if (s.task === 'repair' && p.phase === 'verify' && p.verdict) {
				lines.push({ time: clockTime(Date.now()), file: p.file, verdict: p.verdict, size: sizeOf(s.manifest, p.file) });
			}
		}
		// Appended in place: a copy per batch would make a long repair quadratic. The record is new,
		// so subscribers still see the change.
		for (const line of lines) s.log.push(line);
		return { ...s, progress: events[events.length - 1][0], speed };
	});
}

/** One install-progress event. */
export function handleProgress(p: Progress, now: number = clock()): void {
	handleProgressBatch([[p, now]]);
}

const pending: Timed[] = [];
let flushTimer: ReturnType<typeof setTimeout> | undefined;

/** Hands the queued events to the store now. */
export function flushProgress(): void {
	clearTimeout(flushTimer);
	flushTimer = undefined;
	handleProgressBatch(pending.splice(0));
}

function queueProgress(p: Progress): void {
	pending.push([p, clock()]);
	flushTimer ??= setTimeout(flushProgress, PROGRESS_BATCH_MS);
}

let subscription: Promise<unknown> | null = null;

function subscribeOnce(): Promise<unknown> {
	subscription ??= listenInstallProgress(queueProgress);
	return subscription;
}

// ---- flows ----

export async function refreshCheck(): Promise<void> {
	if (!isHost() || get(game).task) return;
	try {
		const manifest = await fetchManifest();
		const check = await gameCheck(manifest);
		patch({ manifest, check, error: null });
	} catch (e) {
		patch({ check: null, error: describeError(e) });
	}
}

export async function runSync(verify: boolean): Promise<void> {
	if (!isHost() || get(game).task) return;
	let manifest: Manifest;
	try {
		manifest = await fetchManifest();
	} catch (e) {
		patch({ error: describeError(e) });
		return;
	}
	patch({ manifest });
	try {
		await subscribeOnce();
	} catch (e) {
		// progress stays silent, the run itself can still go ahead
		subscription = null;
		describeError(e);
	}
	resetSampler();
	game.update((s) => ({
		...s,
		task: verify ? 'repair' : 'sync',
		progress: null,
		speed: 0,
		repaired: false,
		error: null,
		failedRun: null,
		log: []
	}));

	let code: string | null = null;
	try {
		await gameSync(manifest, verify);
	} catch (e) {
		code = describeError(e);
	}
	flushProgress();
	const last = get(game).progress;
	const transferred = (last?.totalBytes ?? 0) > 0;
	const failed = code !== null && code !== 'cancelled';
	let failedRun: FailedRun | null = null;
	if (failed) {
		failedRun = { code: code as string, task: verify ? 'repair' : 'sync' };
		// The run says why it stopped before the answer comes.
		if (code === 'disk' && last?.phase === 'space') failedRun.space = { needed: last.totalBytes, free: last.freeBytes ?? 0 };
	}
	patch({
		task: null,
		speed: 0,
		repaired: verify && code === null,
		error: failed ? code : null,
		failedRun
	});
	if (code === null && (verify || transferred)) void notifyRunEnd(verify);
	await refreshCheck();
}

export async function play(): Promise<void> {
	await runSync(false);
	const s = get(game);
	if (s.error === null && s.check?.state === 'play') await launchGame();
}

export async function launchGame(): Promise<void> {
	const { manifest } = get(game);
	if (!isHost() || !manifest) return;
	let ticket;
	try {
		ticket = await requestTicket(manifest.version);
	} catch (e) {
		const code = describeError(e);
		patch({ error: code });
		if (code === 'outdated_client') await refreshCheck();
		return;
	}
	try {
		await gameLaunch(manifest, ticket.ticket, ticket.account ?? null, gameLocale(get(locale)));
		patch({ error: null });
	} catch (e) {
		const code = describeError(e);
		patch({ error: code === 'launch' && (await wineMissing()) ? 'wine' : code });
	}
}

// A Windows game on Linux fails to start when no Wine can be run: say that rather than the
// plain launch failure.
async function wineMissing(): Promise<boolean> {
	try {
		const wine = await settingsGetWine();
		return wine !== null && wine.program === null;
	} catch {
		return false;
	}
}

export function dismissFailedRun(): void {
	patch({ failedRun: null });
}

export async function cancelTask(): Promise<void> {
	try {
		await gameCancel();
	} catch (e) {
		describeError(e);
	}
}

/** Failures go back to the caller; the store only changes on success. */
export async function setInstallDir(dir: string): Promise<void> {
	await settingsSetInstallDir(dir);
	patch({ check: null });
	await refreshCheck();
}

async function notifyRunEnd(repair: boolean): Promise<void> {
	try {
		if (typeof document !== 'undefined' && document.hasFocus()) return;
		const granted = (await notificationGranted()) || (await requestNotificationPermission());
		if (!granted) return;
		const tr = get(t);
		const which = repair ? 'repaired' : 'ready';
		await showNotification(tr(`notify.${which}.title`), tr(`notify.${which}.body`));
	} catch {
		// a missed notification is not worth a message
	}
}

// ---- figures ----

export function timeLeft(s: Pick<GameState, 'progress' | 'speed'>): number | null {
	const p = s.progress;
	if (!p || !p.totalBytes || s.speed < 1024) return null;
	const left = (p.totalBytes - p.doneBytes) / s.speed;
	// while bytes remain, never "0 s left"
	return Number.isFinite(left) && left > 0 ? Math.max(left, 1) : null;
}

/** Russian gets its own unit words; French and English share "s", "min" and "h". */
function unitText(value: number, unit: 'second' | 'minute' | 'hour', language: string): string {
	if (language !== 'ru') return `${value} ${{ second: 's', minute: 'min', hour: 'h' }[unit]}`;
	return new Intl.NumberFormat('ru', { style: 'unit', unit, unitDisplay: 'short' }).format(value);
}

export function formatDuration(seconds: number, language = 'en'): string {
	const t = Math.round(seconds);
	if (t >= 3600) return `${unitText(Math.floor(t / 3600), 'hour', language)} ${String(Math.floor((t % 3600) / 60)).padStart(2, '0')}`;
	if (t >= 60) return unitText(Math.ceil(t / 60), 'minute', language);
	return unitText(t, 'second', language);
}

const UNITS: Record<string, string[]> = {
	fr: ['o', 'Ko', 'Mo', 'Go', 'To'],
	ru: ['Б', 'КБ', 'МБ', 'ГБ', 'ТБ'],
	en: ['B', 'KB', 'MB', 'GB', 'TB']
};

export function formatBytes(bytes: number, language: string): string {
	const units = UNITS[language] ?? UNITS.en;
	let value = bytes;
	let unit = 0;
	// Roll over at 1000 (as rounded) so that no figure reaches four digits: "1.0 MB", not "1,016 KB".
	while (value >= 999.5 && unit < units.length - 1) {
		value /= 1024;
		unit++;
	}
	const digits = unit === 0 || value >= 100 ? 0 : 1;
	const number = new Intl.NumberFormat(language, { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(value);
	return `${number} ${units[unit]}`;
}

// ---- support report ----

export async function supportInfo(): Promise<string> {
	const s = get(game);
	const version = await appVersion();
	return [
		`Launcher ${version ?? '?'}`,
		`Client: ${s.manifest?.version ?? '?'} (${s.check?.state ?? '?'})`,
		`Folder: ${s.check?.installDir ?? '?'}`,
		`Last error: ${s.error ?? 'none'}`,
		typeof navigator === 'undefined' ? '' : navigator.userAgent
	].join('\n');
}

export async function sendSupportReport(): Promise<void> {
	const log = await supportLog();
	await sendSupport(await supportInfo(), log);
}

// ---- launcher update ----

let pendingUpdate: LauncherUpdateInfo | null = null;
let updateChecked = false;

export async function checkLauncherUpdate(): Promise<void> {
	if (!isHost() || updateChecked) return;
	updateChecked = true;
	try {
		pendingUpdate = await checkForUpdate();
		launcherUpdate.set(pendingUpdate?.version ?? null);
		if (!pendingUpdate) return;
		const settings = await settingsGet();
		if (settings?.autoUpdate && !get(game).task) await installLauncherUpdate();
	} catch (e) {
		console.error('launcher: update check failed', e);
	}
}

export async function installLauncherUpdate(): Promise<void> {
	if (!pendingUpdate) return;
	launcherUpdating.set({ done: 0, total: 0 });
	try {
		await installUpdate((done, total) => launcherUpdating.set({ done, total }));
		await restartProcess();
	} catch (e) {
		console.error('launcher: update failed', e);
		launcherUpdating.set(null);
	}
}

/** Lets tests start from a fresh page. */
export function resetForTests(): void {
	game.set(initialGameState());
	launcherUpdate.set(null);
	launcherUpdating.set(null);
	resetSampler();
	pending.length = 0;
	clearTimeout(flushTimer);
	flushTimer = undefined;
	subscription = null;
	pendingUpdate = null;
	updateChecked = false;
}
