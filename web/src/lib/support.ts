// The report a player sends to support: what the launcher knows of the installation, and its log.
import { sendSupport } from './api';
import { game as pageGame, type GameState } from './game.svelte';
import { appVersion, supportLog } from './host';

/** Where the support button is: a report is sent once, and may be sent again after a failure. */
export type SupportState = 'idle' | 'sending' | 'sent' | 'failed';

export const SUPPORT_LABEL: Record<SupportState, string> = {
	idle: 'support.send',
	sending: 'support.sending',
	sent: 'support.sent',
	failed: 'support.failed'
};

export async function supportInfo(s: Pick<GameState, 'manifest' | 'check' | 'error'> = pageGame): Promise<string> {
	const version = await appVersion();
	return [
		`Launcher ${version ?? '?'}`,
		`Client: ${s.manifest?.version ?? '?'} (${s.check?.state ?? '?'})`,
		`Folder: ${s.check?.installDir ?? '?'}`,
		`Last error: ${s.error ?? 'none'}`,
		typeof navigator === 'undefined' ? '' : navigator.userAgent
	].join('\n');
}

export async function sendSupportReport(s: Pick<GameState, 'manifest' | 'check' | 'error'> = pageGame): Promise<void> {
	const log = await supportLog();
	await sendSupport(await supportInfo(s), log);
}
