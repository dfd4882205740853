// What the settings page shows and changes, and its calls to the shell.
import { errorCode } from '$lib/errors';
import { game as pageGame, type Game } from '$lib/game.svelte';
import {
	appPlatform,
	appVersion,
	autostartDisable,
	autostartEnable,
	autostartIsEnabled,
	isHost,
	pickFile,
	pickFolder,
	settingsGet,
	settingsGetWine,
	settingsSetOptions,
	settingsSetWine
} from '$lib/host';
import type { Translate } from '$lib/i18n';
import { detailsText } from '$lib/repair';
import type { WineStatus } from '$lib/types';

export class Settings {
	autostart = $state(false);
	minimizeOnLaunch = $state(true);
	/** Whole MB/s; 0 is no limit. */
	bandwidthMbps = $state(0);
	autoUpdate = $state(true);
	closeToTray = $state(true);
	installDir = $state('');
	/** The launcher's version, once the shell said it. */
	version = $state('');
	platform = $state<string | null>(null);
	/** The last change of an option or of the log-on start was refused. */
	saveError = $state(false);
	folderError = $state<string | null>(null);
	picking = $state(false);
	wine = $state<WineStatus | null>(null);
	wineError = $state<string | null>(null);
	pickingWine = $state(false);

	constructor(private readonly game: Game = pageGame) {}

	/** Changing the folder waits for the game's task and for the chooser already open. */
	get folderLocked(): boolean {
		return this.game.task !== null || this.picking;
	}

	async load(): Promise<void> {
		try {
			const s = await settingsGet();
			if (s) {
				this.installDir = s.installDir;
				this.minimizeOnLaunch = s.minimizeOnLaunch;
				this.bandwidthMbps = s.bandwidthMbps;
				this.autoUpdate = s.autoUpdate;
				this.closeToTray = s.closeToTray ?? true;
			}
		} catch (e) {
			// without the settings the folder is unknown: say why under its field
			this.folderError = errorCode(e);
		}
		if (!isHost()) return;
		this.version = (await appVersion()) ?? '';
		this.platform = await appPlatform();
		try {
			this.autostart = await autostartIsEnabled();
		} catch {
			this.autostart = false;
		}
		try {
			this.wine = await settingsGetWine();
		} catch (e) {
			this.wineError = errorCode(e);
		}
	}

	/** `command` undefined asks the file chooser; null goes back to the Wine found on PATH. */
	async chooseWine(command: string | null | undefined): Promise<void> {
		if (!isHost() || this.pickingWine) return;
		this.pickingWine = true;
		try {
			const picked = command === undefined ? await pickFile(this.wine?.program ?? this.wine?.chosen ?? '') : command;
			if (picked === null && command === undefined) return;
			this.wine = await settingsSetWine(picked);
			this.wineError = null;
		} catch (e) {
			this.wineError = errorCode(e);
		} finally {
			this.pickingWine = false;
		}
	}

	async saveOptions(): Promise<void> {
		try {
			const { minimizeOnLaunch, bandwidthMbps, autoUpdate, closeToTray } = this;
			await settingsSetOptions({ minimizeOnLaunch, bandwidthMbps, autoUpdate, closeToTray });
			this.saveError = false;
		} catch {
			this.saveError = true;
		}
	}

	async changeAutostart(): Promise<void> {
		if (!isHost()) return;
		try {
			await (this.autostart ? autostartEnable() : autostartDisable());
			this.saveError = false;
		} catch {
			this.saveError = true;
		}
		try {
			this.autostart = await autostartIsEnabled();
		} catch {
			// the switch stays where the player put it
		}
	}

	async changeFolder(): Promise<void> {
		if (!isHost() || this.folderLocked) return;
		this.picking = true;
		try {
			const picked = await pickFolder(this.installDir);
			if (picked === null || picked === this.installDir) return;
			await this.game.setInstallDir(picked);
			this.installDir = picked;
			this.folderError = null;
		} catch (e) {
			this.folderError = errorCode(e);
		} finally {
			this.picking = false;
		}
	}

	/** The about block's details, as they are copied. */
	details(tr: Translate): string {
		return detailsText(
			{
				version: this.version || null,
				manifestVersion: this.game.manifest?.version ?? null,
				state: this.game.check?.state ?? null,
				installDir: this.installDir,
				userAgent: navigator.userAgent
			},
			tr
		);
	}
}
