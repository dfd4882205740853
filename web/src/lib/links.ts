// Addresses that leave the launcher: which may, and how they are opened. Every link off the
// launcher goes through here.
import { SITE_ORIGIN } from './api';
import { describeError, isHost, openExternal } from './host';
import { openFailure } from './open-failure.svelte';

const OPENABLE = new Set(['http:', 'https:', 'mailto:']);

/**
 * Address to hand to the system browser, or null when it must not be opened.
 * Relative addresses are read against `base` (the page on the site the text comes from).
 */
export function externalTarget(href: string | null | undefined, base: string = SITE_ORIGIN): string | null {
	if (!href) return null;
	let url: URL;
	try {
		url = new URL(href, base);
	} catch {
		return null;
	}
	if (!OPENABLE.has(url.protocol)) return null;
	if (url.protocol !== 'mailto:' && !url.host) return null;
	return url.href;
}

/** Opens an address that may leave: the system browser inside the launcher, a new tab outside. */
export function openAddress(href: string | null | undefined, base: string = SITE_ORIGIN): void {
	const target = externalTarget(href, base);
	if (!target) return;
	if (isHost())
		openExternal(target).then(
			() => (openFailure.address = null),
			(e) => {
				describeError(e);
				openFailure.address = target;
			}
		);
	else window.open(target, '_blank', 'noopener,noreferrer');
}

/** Click handler for anchors that lead off the launcher. */
export function openLinkExternally(event: MouseEvent): void {
	const anchor = (event.currentTarget as Element | null)?.closest?.('a') ?? (event.target as Element | null)?.closest?.('a');
	if (!anchor) return;
	event.preventDefault();
	openAddress(anchor.href);
}
