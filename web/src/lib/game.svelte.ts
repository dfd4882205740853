// The game installation as the page knows it, and the flows that change it.
import { fetchManifest, requestTicket } from './api';
import { clockTime } from './format';
import {
	describeError,
	gameCancel,
	gameCheck,
	gameLaunch,
	gameSync,
	isHost,
	listenInstallProgress,
	notificationGranted,
	requestNotificationPermission,
	settingsGetWine,
	settingsSetInstallDir,
	showNotification
} from './host';
import { gameLocale, i18n } from './i18n';
import { ProgressQueue, SpeedSampler, type Timed } from './progress';
import type { CheckResult, Manifest, Progress, Verdict } from './types';

export type Task = 'sync' | 'repair';

export interface LogLine {
	time: string;
	file: string;
	verdict: Verdict;
	size: number;
}

export interface FailedRun {
	code: string;
	task: Task;
	/** A sync that was bringing an installed client up to date, rather than installing it. */
	update?: boolean;
	/** Bytes to download and bytes free, when the run stopped because they could not fit. */
	space?: { needed: number; free: number };
}

/** Below this rate for SLOW_MS, a download is said to be slow while it runs. */
export const SLOW_RATE = 8 * 1024;
export const SLOW_MS = 5_000;
// A run that ends with "network" while bytes still came this recently was too slow, not silent.
const DRIPPING_MS = 20_000;

/** What the pages read of the game; the pure helpers take plain records of this shape. */
export interface GameState {
	manifest: Manifest | null;
	check: CheckResult | null;
	task: Task | null;
	progress: Progress | null;
	speed: number;
	/** Verdicts of the run under way or the last one, in arrival order. */
	log: readonly LogLine[];
	repaired: boolean;
	error: string | null;
	/** The last run that ended in failure; the home page keeps its notice until the next run or a dismissal. */
	failedRun: FailedRun | null;
	/** The download under way has crawled below SLOW_RATE for SLOW_MS. */
	slow: boolean;
	/** Files the last run set aside into "Removed files"; the home page keeps its notice until dismissed. */
	setAside: number;
	/**
	 * Bytes of the whole download under way for this client and folder, from the first run that
	 * started it: a resumed run plans only what is left, and the bar keeps its share of the whole.
	 */
	whole: number | null;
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
	failedRun: null,
	slow: false,
	setAside: 0,
	whole: null
});

/** The whole of an unfinished download, kept across restarts of the launcher. */
interface Whole {
	version: string;
	dir: string;
	bytes: number;
}

const WHOLE_KEY = 'install-whole';

function loadWhole(): Whole | null {
	try {
		const w = JSON.parse(globalThis.localStorage?.getItem(WHOLE_KEY) ?? 'null');
		return w && typeof w.version === 'string' && typeof w.dir === 'string' && Number.isFinite(w.bytes) ? w : null;
	} catch {
		return null;
	}
}

function saveWhole(w: Whole | null): void {
	try {
		if (w) globalThis.localStorage?.setItem(WHOLE_KEY, JSON.stringify(w));
		else globalThis.localStorage?.removeItem(WHOLE_KEY);
	} catch {
		// the bar then counts from what is left
	}
}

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

export class Game implements GameState {
	// Raw: each is replaced whole, and a manifest of thousands of files is not worth a deep proxy.
	manifest = $state.raw<Manifest | null>(null);
	check = $state.raw<CheckResult | null>(null);
	task = $state.raw<Task | null>(null);
	progress = $state.raw<Progress | null>(null);
	speed = $state.raw(0);
	repaired = $state.raw(false);
	error = $state.raw<string | null>(null);
	failedRun = $state.raw<FailedRun | null>(null);
	slow = $state.raw(false);
	setAside = $state.raw(0);
	#slowFrom: number | null = null;
	#lastGrowth = { bytes: -1, at: 0 };
	#whole = $state.raw<Whole | null>(loadWhole());

	get whole(): number | null {
		const w = this.#whole;
		const dir = this.check?.installDir;
		return w && this.manifest && w.version === this.manifest.version && (dir === undefined || w.dir === dir) ? w.bytes : null;
	}

	#setWhole(w: Whole | null): void {
		this.#whole = w;
		saveWhole(w);
	}

	// The first download event of a run names what it plans; a resumed run plans less than the whole.
	#noteWhole(p: Progress): void {
		if (this.task !== 'sync' || p.phase !== 'download' || !this.manifest || !this.check) return;
		const known = this.whole;
		if (known !== null && known >= p.totalBytes) return;
		this.#setWhole({ version: this.manifest.version, dir: this.check.installDir, bytes: p.totalBytes });
	}

	// The log grows in place, a long run holds tens of thousands of lines: a copy per batch would
	// make it quadratic. Readers depend on the count of changes instead.
	#log: LogLine[] = [];
	#logChanges = $state(0);

	#sampler = new SpeedSampler();
	#queue = new ProgressQueue((events) => this.applyProgress(events));
	#subscription: Promise<unknown> | null = null;

	get log(): readonly LogLine[] {
		void this.#logChanges;
		return this.#log;
	}

	set log(lines: readonly LogLine[]) {
		this.#log = [...lines];
		this.#logChanges++;
	}

	/** Install-progress events in arrival order: speed, log and progress together. */
	applyProgress(events: readonly Timed[]): void {
		if (events.length === 0) return;
		let speed = this.speed;
		const before = this.#log.length;
		for (const [p, now] of events) {
			speed = this.#sampler.next(p, now);
			this.#noteWhole(p);
			this.#notePace(p, speed, now);
			if (p.phase === 'stray') this.setAside = p.filesTotal;
			this.#lateSpace(p);
			// A sync judges files as a repair does: the repair page opened meanwhile shows its verdicts.
			if (this.task !== null && p.phase === 'verify' && p.verdict) {
				this.#log.push({ time: clockTime(Date.now()), file: p.file, verdict: p.verdict, size: sizeOf(this.manifest, p.file) });
			}
		}
		if (this.#log.length !== before) this.#logChanges++;
		this.speed = speed;
		this.progress = events[events.length - 1][0];
	}

	#notePace(p: Progress, speed: number, now: number): void {
		if (p.phase !== 'download') {
			this.#slowFrom = null;
			this.slow = false;
			return;
		}
		// the first figure of a run is where it starts (a resumed part), not bytes that came
		const g = this.#lastGrowth;
		if (g.bytes < 0 || p.doneBytes < g.bytes) this.#lastGrowth = { bytes: p.doneBytes, at: 0 };
		else if (p.doneBytes > g.bytes) this.#lastGrowth = { bytes: p.doneBytes, at: now };
		if (speed > 0 && speed < SLOW_RATE) this.#slowFrom ??= now;
		else if (speed >= SLOW_RATE) this.#slowFrom = null;
		const slow = this.#slowFrom !== null && now - this.#slowFrom >= SLOW_MS;
		if (slow !== this.slow) this.slow = slow;
	}

	// Events reach the page by their own road and may come after the run's answer: the space
	// figures still go to the notice of the run they ended.
	#lateSpace(p: Progress): void {
		const f = this.failedRun;
		if (p.phase === 'space' && this.task === null && f?.code === 'disk' && !f.space)
			this.failedRun = { ...f, space: { needed: p.totalBytes, free: p.freeBytes ?? 0 } };
	}

	/** One install-progress event. */
	handleProgress(p: Progress, now: number = performance.now()): void {
		this.applyProgress([[p, now]]);
	}

	#subscribeOnce(): Promise<unknown> {
		this.#subscription ??= listenInstallProgress((p) => this.#queue.push(p));
		return this.#subscription;
	}

	async refreshCheck(): Promise<void> {
		if (!isHost() || this.task) return;
		try {
			const manifest = await fetchManifest();
			const check = await gameCheck(manifest);
			Object.assign(this, { manifest, check, error: null });
			// nothing left to fetch, or nothing of it begun: the next download starts a new whole
			if (this.#whole && (check.state === 'play' || this.whole === null || !(this.whole > check.plan.bytes || (check.plan.heldBytes ?? 0) > 0)))
				this.#setWhole(null);
		} catch (e) {
			this.check = null;
			this.error = describeError(e);
		}
	}

	async runSync(verify: boolean): Promise<void> {
		if (!isHost() || this.task) return;
		let manifest: Manifest;
		try {
			manifest = await fetchManifest();
		} catch (e) {
			this.error = describeError(e);
			return;
		}
		this.manifest = manifest;
		try {
			await this.#subscribeOnce();
		} catch (e) {
			// progress stays silent, the run itself can still go ahead
			this.#subscription = null;
			describeError(e);
		}
		const task: Task = verify ? 'repair' : 'sync';
		const updating = this.check?.state === 'update' || this.check?.state === 'play';
		this.#sampler = new SpeedSampler();
		this.log = [];
		this.#slowFrom = null;
		this.#lastGrowth = { bytes: -1, at: 0 };
		Object.assign(this, { task, progress: null, speed: 0, slow: false, repaired: false, error: null, failedRun: null });

		let code: string | null = null;
		try {
			await gameSync(manifest, verify);
		} catch (e) {
			code = describeError(e);
		}
		this.#queue.flush();
		// bytes still came just before the server was given up: it answered, too slowly
		if (code === 'network' && this.#lastGrowth.at > 0 && performance.now() - this.#lastGrowth.at < DRIPPING_MS) code = 'slow';
		const last = this.progress;
		const transferred = (last?.totalBytes ?? 0) > 0;
		const failed = code !== null && code !== 'cancelled';
		let failedRun: FailedRun | null = null;
		if (failed) {
			failedRun = { code: code as string, task };
			if (task === 'sync' && updating) failedRun.update = true;
			// The run says why it stopped before the answer comes.
			if (code === 'disk' && last?.phase === 'space') failedRun.space = { needed: last.totalBytes, free: last.freeBytes ?? 0 };
		}
		Object.assign(this, { task: null, speed: 0, slow: false, repaired: verify && code === null, error: failed ? code : null, failedRun });
		if (code === null && (verify || transferred)) void notifyRunEnd(verify);
		await this.refreshCheck();
	}

	async play(): Promise<void> {
		await this.runSync(false);
		if (this.error === null && this.check?.state === 'play') await this.launchGame();
	}

	async launchGame(): Promise<void> {
		const manifest = this.manifest;
		if (!isHost() || !manifest) return;
		let ticket;
		try {
			ticket = await requestTicket(manifest.version);
		} catch (e) {
			const code = describeError(e);
			this.error = code;
			if (code === 'outdated_client') await this.refreshCheck();
			return;
		}
		try {
			await gameLaunch(manifest, ticket.ticket, ticket.account ?? null, gameLocale(i18n.locale));
			this.error = null;
		} catch (e) {
			const code = describeError(e);
			this.error = code === 'launch' && (await wineMissing()) ? 'wine' : code;
		}
	}

	dismissFailedRun(): void {
		this.failedRun = null;
	}

	dismissSetAside(): void {
		this.setAside = 0;
	}

	async cancelTask(): Promise<void> {
		try {
			await gameCancel();
		} catch (e) {
			describeError(e);
		}
	}

	/** Failures go back to the caller; the state only changes on success. */
	async setInstallDir(dir: string): Promise<void> {
		await settingsSetInstallDir(dir);
		this.check = null;
		await this.refreshCheck();
	}
}

/** The page's one installation. */
export const game = new Game();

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

async function notifyRunEnd(repair: boolean): Promise<void> {
	try {
		if (typeof document !== 'undefined' && document.hasFocus()) return;
		const granted = (await notificationGranted()) || (await requestNotificationPermission());
		if (!granted) return;
		const tr = i18n.t;
		const which = repair ? 'repaired' : 'ready';
		await showNotification(tr(`notify.${which}.title`), tr(`notify.${which}.body`));
	} catch {
		// a missed notification is not worth a message
	}
}
