// Keys that would reload, print, search, save or open developer tools in the view.
const PLAIN = new Set(['F5', 'F7', 'F12']);
const WITH_CTRL = new Set(['r', 'p', 'u', 'f', 'g', 's']);
const WITH_CTRL_SHIFT = new Set(['i', 'j', 'c']);

export function isBlockedKey(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>): boolean {
	if (PLAIN.has(e.key)) return true;
	if (!(e.ctrlKey || e.metaKey)) return false;
	const key = e.key.toLowerCase();
	return WITH_CTRL.has(key) || (e.shiftKey && WITH_CTRL_SHIFT.has(key));
}

const TEXT_FIELDS = [
	'input:not([type])',
	...['text', 'password', 'search', 'email', 'url', 'tel', 'number'].map((t) => `input[type="${t}"]`),
	'textarea',
	'[contenteditable="true"]'
].join(', ');

/** Text fields keep the view's own context menu (copy, paste). */
export function allowsContextMenu(target: EventTarget | null): boolean {
	if (!(target instanceof Element)) return false;
	return target.closest(TEXT_FIELDS) !== null;
}

const TABBABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The elements Tab visits, in document order: shown, not inert, not taken out of the order. */
export function tabbables(root: ParentNode): HTMLElement[] {
	return Array.from(root.querySelectorAll<HTMLElement>(TABBABLE)).filter(
		(e) => e.tabIndex >= 0 && !e.closest('[inert], [hidden]') && e.getClientRects().length > 0
	);
}

/**
 * Where Tab goes from the last stop (Shift+Tab from the first): round to the other end, as in a
 * native window. The view would otherwise give the focus to the document itself, a stop that
 * shows nothing. Null when the key stays with the browser.
 */
export function wrapTarget(list: readonly HTMLElement[], active: Element | null, backwards: boolean): HTMLElement | null {
	if (list.length === 0) return null;
	const first = list[0];
	const last = list[list.length - 1];
	const outside = active === null || !list.includes(active as HTMLElement);
	if (backwards) return active === first || (outside && active === document.body) ? last : null;
	return active === last || (outside && active === document.body) ? first : null;
}
