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
