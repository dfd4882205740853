// The launcher's own update: found once per start, installed on request or by itself.
import { game } from './game.svelte';
import { checkForUpdate, installUpdate, isHost, restartProcess, settingsGet } from './host';
import type { LauncherUpdateInfo } from './types';

export class LauncherUpdate {
	/** Version of an available update, or null. */
	version = $state.raw<string | null>(null);
	/** Download figures while the update installs, or null. */
	installing = $state.raw<{ done: number; total: number } | null>(null);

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
			const settings = await settingsGet();
			if (settings?.autoUpdate && !this.busy()) await this.install();
		} catch (e) {
			console.error('launcher: update check failed', e);
		}
	}

	async install(): Promise<void> {
		if (!this.#pending) return;
		this.installing = { done: 0, total: 0 };
		try {
			await installUpdate((done, total) => (this.installing = { done, total }));
			await restartProcess();
		} catch (e) {
			console.error('launcher: update failed', e);
			this.installing = null;
		}
	}
}

export const launcherUpdate = new LauncherUpdate();
