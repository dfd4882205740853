// The only door to the native side: launcher commands, shell operations and events.
// In a plain browser there is no bridge and every guarded call is skipped.
import { ApiError, errorCode } from './errors';
import type {
	CheckResult,
	GameOptions,
	GameOptionsAnswer,
	LauncherUpdateInfo,
	Manifest,
	Progress,
	Settings,
	SettingsOptions,
	UpdaterEvent,
	WineStatus
} from './types';

export interface HostEvent<T = unknown> {
	event: string;
	payload: T;
}

export interface HostBridge {
	invoke(name: string, args?: object): Promise<unknown>;
	listen(event: string, handler: (e: HostEvent<any>) => void): Promise<() => void>;
}

declare global {
	interface Window {
		__LAUNCHER_HOST__?: HostBridge;
	}
}

function bridge(): HostBridge | undefined {
	return typeof window === 'undefined' ? undefined : window.__LAUNCHER_HOST__;
}

/** True inside the launcher window, where the shell has injected its bridge. */
export function isHost(): boolean {
	return bridge() !== undefined;
}

function requireBridge(): HostBridge {
	const b = bridge();
	if (!b) throw 'unknown';
	return b;
}

/** Sends a launcher command; rejects with the command's error value. */
export function callCommand<T = unknown>(name: string, args: object = {}): Promise<T> {
	return requireBridge().invoke(name, args) as Promise<T>;
}

// The shell wants an object of arguments even for operations that take none.
function shell<T = unknown>(operation: string, args: object = {}): Promise<T> {
	return requireBridge().invoke(`shell:${operation}`, args) as Promise<T>;
}

/** Subscribes to a native event; resolves with the unsubscribe function. */
export function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
	return requireBridge().listen(event, (e) => handler(e.payload as T));
}

export function listenInstallProgress(handler: (p: Progress) => void): Promise<() => void> {
	return listen<Progress>('install-progress', handler);
}

// ---- launcher commands ----

export const gameCheck = (manifest: Manifest) => callCommand<CheckResult>('game_check', { manifest });

export const gameSync = (manifest: Manifest, verify: boolean) =>
	callCommand<null>('game_sync', { manifest, verify });

export async function gameCancel(): Promise<void> {
	if (isHost()) await callCommand('game_cancel');
}

export const gameLaunch = (manifest: Manifest, ticket: string, account: string | null, locale: string) =>
	callCommand<null>('game_launch', { manifest, ticket, account, locale });

export async function gameOptionsGet(): Promise<GameOptionsAnswer | null> {
	return isHost() ? callCommand<GameOptionsAnswer>('game_options_get') : null;
}

export const gameOptionsSet = (options: GameOptions) => callCommand<null>('game_options_set', { options });

export async function settingsGet(): Promise<Settings | null> {
	return isHost() ? callCommand<Settings>('settings_get') : null;
}

export async function settingsSetOptions(options: SettingsOptions): Promise<void> {
	if (!isHost()) return;
	const { minimizeOnLaunch, bandwidthMbps, autoUpdate, closeToTray } = options;
	await callCommand('settings_set_options', { minimizeOnLaunch, bandwidthMbps, autoUpdate, closeToTray });
}

export const settingsSetInstallDir = (dir: string) => callCommand<null>('settings_set_install_dir', { dir });

/** The Wine that starts Windows games; null where none is needed (Windows) or outside the launcher. */
export async function settingsGetWine(): Promise<WineStatus | null> {
	return isHost() ? callCommand<WineStatus | null>('settings_get_wine') : null;
}

/** Stores the player's Wine command (null: the one on PATH) and answers the new status. */
export const settingsSetWine = (command: string | null) => callCommand<WineStatus | null>('settings_set_wine', { command });

export async function traySetLabels(open: string, quit: string): Promise<void> {
	if (!isHost()) return;
	try {
		await callCommand('tray_set_labels', { open, quit });
	} catch {
		// the tray keeps its old labels
	}
}

export async function supportLog(): Promise<string> {
	return isHost() ? callCommand<string>('support_log') : '';
}

// ---- shell operations ----

export async function appVersion(): Promise<string | null> {
	if (!isHost()) return null;
	try {
		return await shell<string>('app.version');
	} catch {
		return null;
	}
}

/** "linux" or "windows"; null outside the launcher or when the shell cannot say. */
export async function appPlatform(): Promise<string | null> {
	if (!isHost()) return null;
	try {
		return await shell<string>('app.platform');
	} catch {
		return null;
	}
}

export async function minimizeWindow(): Promise<void> {
	if (isHost()) await shell('window.minimize');
}

export async function closeWindow(): Promise<void> {
	if (isHost()) await shell('window.close');
}

export async function startDragging(): Promise<void> {
	if (isHost()) await shell('window.startDragging');
}

export async function toggleMaximize(): Promise<void> {
	if (isHost()) await shell('window.toggleMaximize');
}

/** Tells the shell that the page has drawn its first frame, so a start picture of the window's own may go. */
export async function windowDrawn(): Promise<void> {
	if (isHost()) await shell('window.drawn');
}

export async function writeLog(level: 'error' | 'warn' | 'info' | 'debug' | 'trace', message: string): Promise<void> {
	if (isHost()) await shell('log.write', { level, message });
}

export async function openExternal(url: string): Promise<void> {
	if (isHost()) await shell('opener.open', { url });
}

/** Shows the install folder's "Removed files" in the file manager. */
export async function openRemovedFiles(): Promise<void> {
	if (isHost()) await shell('opener.removedFiles');
}

export async function notificationGranted(): Promise<boolean> {
	return (await shell<string>('notification.permission')) === 'granted';
}

export async function requestNotificationPermission(): Promise<boolean> {
	return (await shell<string>('notification.request')) === 'granted';
}

export async function showNotification(title: string, body: string): Promise<void> {
	await shell('notification.show', { title, body });
}

export const autostartIsEnabled = () => shell<boolean>('autostart.isEnabled');
export const autostartEnable = () => shell<null>('autostart.enable');
export const autostartDisable = () => shell<null>('autostart.disable');

export async function pickFolder(defaultPath: string, title?: string): Promise<string | null> {
	const args: Record<string, unknown> = { directory: true };
	if (defaultPath) args.defaultPath = defaultPath;
	if (title) args.title = title;
	const picked = await shell<string | null>('dialog.open', args);
	return typeof picked === 'string' ? picked : null;
}

/** A native chooser of one file; null when cancelled. */
export async function pickFile(defaultPath: string, title?: string): Promise<string | null> {
	const args: Record<string, unknown> = { directory: false };
	if (defaultPath) args.defaultPath = defaultPath;
	if (title) args.title = title;
	const picked = await shell<string | null>('dialog.open', args);
	return typeof picked === 'string' ? picked : null;
}

export const restartProcess = () => shell<null>('process.restart');

export async function checkForUpdate(): Promise<LauncherUpdateInfo | null> {
	const update = await shell<LauncherUpdateInfo | null>('updater.check');
	return update && typeof update.version === 'string' ? update : null;
}

/** Downloads and installs the update of the last check; `onEvent` hears its download. */
export async function installUpdate(onEvent: (e: UpdaterEvent) => void): Promise<void> {
	const stop = await listen<UpdaterEvent>('updater-progress', onEvent);
	try {
		await shell('updater.install');
	} finally {
		stop();
	}
}

// ---- errors ----

/** Turns any failure into its code, and leaves a trace in the console and the launcher's log. */
export function describeError(failure: unknown): string {
	const code = errorCode(failure);
	const known = typeof failure === 'string' || failure instanceof ApiError;
	console.warn('launcher:', known ? code : failure);
	if (isHost()) writeLog('warn', `window: ${known ? code : String(failure)}`).catch(() => {});
	return code;
}

