// The launcher's own update: found once per start, installed on request or by itself.
import { game } from './game.svelte';
import { checkForUpdate, installUpdate, isHost, restartProcess, settingsGet } from './host';
import type { LauncherUpdateInfo, UpdaterEvent } from './types';

export interface UpdateFigures {
	done: number;
	total: number;
}

/** The download figures after one event; a length the server did not give stays 0. */
export function afterUpdaterEvent(figures: UpdateFigures, e: UpdaterEvent): UpdateFigures {
	switch (e.event) {
		case 'Started':
			return { done: 0, total: e.data.contentLength ?? 0 };
		case 'Progress':
			return { done: figures.done + e.data.chunkLength, total: figures.total };
		case 'Finished':
			return figures;
	}
}

/** The updater refused what it downloaded: its signature or its signed comment did not match. */
export function refusal(failure: unknown): boolean {
	return /signature|trusted comment/i.test(String(failure));
}

export class LauncherUpdate {
	/** Version of an available update, or null. */
	version = $state.raw<string | null>(null);
	/** Download figures while the update installs, or null. */
	installing = $state.raw<UpdateFigures | null>(null);
	/**
	 * How the last install ended badly: "refused" when the download did not match its signature
	 * (that download is not offered again: `recheck` asks the feed anew), "failed" for any other
	 * reason (the same update may be installed again).
	 */
	failure = $state.raw<'refused' | 'failed' | null>(null);
	/** Whether that failure was the last time the update was taken (so it waits for the button). */
	failedEarlier = $state(false);
	/** Whether the system's packages bring the update (nothing to install here). */
	packaged = $state(false);

	#pending: LauncherUpdateInfo | null = null;
	#checked = false;

	/** `busy` says whether a game task runs: no install starts by itself then, the button stays. */
	constructor(private readonly busy: () => boolean = () => game.task !== null) {}

	async check(): Promise<void> {
		if (!isHost() || this.#checked) return;
		this.#checked = true;
		try {
			this.#pending = await checkForUpdate();
			this.version = this.#pending?.version ?? null;
			if (!this.#pending) return;
			this.packaged = this.#pending.packaged === true;
			// One that did not work is not taken by itself at every start; the button stays.
			this.failedEarlier = Boolean(this.#pending.failedBefore);
			if (this.failedEarlier) this.failure = 'failed';
			if (this.failure || this.packaged) return;
			const settings = await settingsGet();
			if (settings?.autoUpdate && !this.busy()) await this.install();
		} catch (e) {
			console.error('launcher: update check failed', e);
		}
	}

	/** After a refusal: the feed is read again, and what it offers now is installed. */
	async recheck(): Promise<void> {
		if (!isHost() || this.installing) return;
		try {
			this.#pending = await checkForUpdate();
			this.version = this.#pending?.version ?? null;
		} catch (e) {
			console.error('launcher: update check failed', e);
			return;
		}
		if (this.#pending) await this.install();
		else this.failure = null;
	}

	/** Whether the last install, or the last time this update was taken, ended badly. */
	get failed(): boolean {
		return this.failure !== null;
	}

	async install(): Promise<void> {
		if (!this.#pending || this.packaged) return;
		let figures: UpdateFigures = { done: 0, total: 0 };
		this.installing = figures;
		this.failure = null;
		this.failedEarlier = false;
		try {
			await installUpdate((e) => {
				figures = afterUpdaterEvent(figures, e);
				this.installing = figures;
			});
			await restartProcess();
		} catch (e) {
			console.error('launcher: update failed', e);
			this.installing = null;
			this.failure = refusal(e) ? 'refused' : 'failed';
			// a file that is not what the feed signed would be refused again
			if (this.failure === 'refused') this.#pending = null;
		}
	}
}

export const launcherUpdate = new LauncherUpdate();
