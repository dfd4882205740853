// Article bodies come from the network, and this page also holds the bridge to the native
// side: only prose markup survives, never scripts, handlers, frames, forms or styles.
import DOMPurify from 'dompurify';

const TAGS = [
	'h2', 'h3', 'h4', 'p', 'br', 'hr', 'blockquote', 'pre', 'code',
	'ul', 'ol', 'li', 'strong', 'b', 'em', 'i', 'u', 's', 'small', 'sub', 'sup', 'span',
	'a', 'img', 'figure', 'figcaption',
	'table', 'caption', 'thead', 'tbody', 'tfoot', 'tr', 'th', 'td'
];
const ATTRIBUTES = ['href', 'src', 'alt', 'title', 'width', 'height', 'colspan', 'rowspan'];
// http, https and mailto, or addresses without a scheme (read against the article's page).
const ADDRESSES = /^(?:(?:https?|mailto):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

/** Turns an article's HTML into inert prose; pictures load only over http(s). */
export function cleanArticle(html: unknown, base: string): string {
	if (typeof html !== 'string' || !html) return '';
	const fragment = DOMPurify.sanitize(html, {
		ALLOWED_TAGS: TAGS,
		ALLOWED_ATTR: ATTRIBUTES,
		ALLOWED_URI_REGEXP: ADDRESSES,
		ALLOW_DATA_ATTR: false,
		ALLOW_ARIA_ATTR: false,
		RETURN_DOM_FRAGMENT: true
	});
	if (!fragment) return '';
	for (const img of Array.from(fragment.querySelectorAll('img'))) {
		const src = absolute(img.getAttribute('src'), base, ['http:', 'https:']);
		if (src) img.setAttribute('src', src);
		else img.remove();
	}
	for (const a of Array.from(fragment.querySelectorAll('a'))) {
		// clicks are intercepted; this is for anything that slips past them
		a.setAttribute('rel', 'noopener noreferrer');
	}
	const holder = document.createElement('div');
	holder.append(fragment);
	return holder.innerHTML;
}

function absolute(address: string | null, base: string, schemes: string[]): string | null {
	if (!address) return null;
	try {
		const url = new URL(address, base);
		return schemes.includes(url.protocol) ? url.href : null;
	} catch {
		return null;
	}
}
