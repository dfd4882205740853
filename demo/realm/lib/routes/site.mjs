// Stand-ins for the site's pages and the news pictures, so links opened from the launcher
// land somewhere.
import { escapeHtml, sendText } from '../http.mjs';
import { coverSvg, pickLocale, REALM_NAME } from '../world.mjs';

export function sitePage(realm, res, pathname) {
  const parts = pathname.split('/').filter(Boolean);
  const lang = pickLocale(parts[0]);
  let title = 'Duskhollow';
  let body = `<p>Demo realm ${escapeHtml(REALM_NAME)}. This page stands in for the site page <code>${escapeHtml(pathname)}</code>.</p>`;
  if (parts[1] === 'news' && parts[2]) {
    let slug = '';
    try {
      slug = decodeURIComponent(parts[2]);
    } catch {
      // unreadable slug: the generic page
    }
    const a = realm.world.article(slug, lang);
    if (a) {
      title = a.title;
      body = `<p><em>${escapeHtml(a.summary)}</em></p>${a.html}`;
    }
  }
  const html = `<!doctype html><html lang="${lang}"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<style>body{font:16px/1.5 Georgia,serif;max-width:760px;margin:40px auto;padding:0 16px;background:#15110d;color:#efe4cf}a{color:#e3b55b}img{max-width:100%;border-radius:8px}</style>
</head><body><h1>${escapeHtml(title)}</h1>${body}</body></html>\n`;
  sendText(res, 200, 'text/html; charset=utf-8', html);
}

export function cover(res, name) {
  sendText(res, 200, 'image/svg+xml', coverSvg(name));
}
