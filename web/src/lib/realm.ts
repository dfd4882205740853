// Realm status that follows the realm while the window is in sight.
import { fetchRealm } from './api';
import type { RealmStatus } from './types';

/** A realm that comes back (or goes down) shows within a minute; a hidden window asks nothing. */
export const REALM_REFRESH_MS = 60_000;

/** `settled` is false until the first answer or failure: the page then shows "…", not "unreachable". */
export interface RealmView {
	status: RealmStatus | null;
	settled: boolean;
}

const inSight = () => typeof document === 'undefined' || document.visibilityState !== 'hidden';

/**
 * Fetches the realm now, every minute while the window is visible and whenever it regains the
 * focus. A failure clears the status, so a dead site never keeps a green dot. Returns the stop.
 */
export function watchRealm(update: (view: RealmView) => void, fetcher: () => Promise<RealmStatus> = fetchRealm): () => void {
	let stopped = false;
	let inFlight = false;
	const refresh = async () => {
		if (stopped || inFlight || !inSight()) return;
		inFlight = true;
		let status: RealmStatus | null = null;
		try {
			status = await fetcher();
		} catch {
			// shown as unreachable
		}
		inFlight = false;
		if (!stopped) update({ status, settled: true });
	};
	const onVisible = () => {
		if (document.visibilityState === 'visible') void refresh();
	};
	void refresh();
	const timer = setInterval(refresh, REALM_REFRESH_MS);
	window.addEventListener('focus', refresh);
	document.addEventListener('visibilitychange', onVisible);
	return () => {
		stopped = true;
		clearInterval(timer);
		window.removeEventListener('focus', refresh);
		document.removeEventListener('visibilitychange', onVisible);
	};
}
