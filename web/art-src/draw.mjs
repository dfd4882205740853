#!/usr/bin/env node
// Draws every picture of the launcher as SVG, then converts it with
// rsvg-convert (librsvg2-bin) and cwebp (webp). Plain Node, no packages.
// Usage: node web/art-src/draw.mjs
import { mkdtempSync, mkdirSync, writeFileSync, statSync, rmSync, copyFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const STATIC = join(HERE, '..', 'static');

// ---------------------------------------------------------------- helpers

const r1 = (v) => Math.round(v * 10) / 10;
const pts = (list) => list.map(([x, y]) => `${r1(x)},${r1(y)}`).join(' ');

// Seeded generator so every run draws the same pictures.
function rand(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function mix(a, b, t) {
  const p = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
  const [x, y] = [p(a), p(b)];
  return '#' + x.map((v, i) => Math.round(v + (y[i] - v) * t).toString(16).padStart(2, '0')).join('');
}

const stops = (list) =>
  list.map(([o, c, a = 1]) => `<stop offset="${o}" stop-color="${c}"${a !== 1 ? ` stop-opacity="${a}"` : ''}/>`).join('');
const lin = (id, list, x1 = 0, y1 = 0, x2 = 0, y2 = 1, extra = '') =>
  `<linearGradient id="${id}" x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}"${extra}>${stops(list)}</linearGradient>`;
const rad = (id, list, cx = 0.5, cy = 0.5, r = 0.5, extra = '') =>
  `<radialGradient id="${id}" cx="${cx}" cy="${cy}" r="${r}"${extra}>${stops(list)}</radialGradient>`;
const doc = (w, h, defs, body) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}"><defs>${defs}</defs>${body}</svg>`;

// Palette shared with the interface's theme.
const GOLD = [[0, '#fff4cc'], [0.3, '#f6d98a'], [0.55, '#e2b54e'], [0.8, '#b48836'], [1, '#7a5520']];
const SILVER = [[0, '#ffffff'], [0.3, '#e4e8ee'], [0.6, '#a9b1bb'], [1, '#59616c']];
const BRONZE = [[0, '#ffd9b0'], [0.3, '#e09a62'], [0.65, '#a4602f'], [1, '#5a3216']];
const IRON = [[0, '#aaa39a'], [0.4, '#7a736a'], [1, '#3a3631']];
const EDGE = '#24160a';

// Soft dark drop shadow that keeps small icons readable on any panel.
const SHADOW = `<filter id="ds" x="-30%" y="-30%" width="160%" height="160%"><feGaussianBlur in="SourceAlpha" stdDeviation="1.3"/><feOffset dy="1.1" result="o"/><feFlood flood-color="#000" flood-opacity=".75"/><feComposite in2="o" operator="in"/><feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>`;

// Procedural rune: a stem with one or two branches, futhark-like.
const RUNE_STROKES = [
  'M0 -5 L4 -1', 'M0 -5 L-4 -1', 'M0 -1 L4 3', 'M0 -1 L-4 3', 'M0 1 L4 -3',
  'M0 1 L-4 -3', 'M-4 -5 L4 5', 'M-3 0 L3 0', 'M0 -5 L4 -3 L0 -1', 'M0 5 L-4 2',
];
function rune(rng) {
  const a = Math.floor(rng() * RUNE_STROKES.length);
  let b = Math.floor(rng() * RUNE_STROKES.length);
  if (b === a) b = (b + 3) % RUNE_STROKES.length;
  return `M0 -6 L0 6 ${RUNE_STROKES[a]} ${rng() < 0.6 ? RUNE_STROKES[b] : ''}`;
}
function runeRing(rng, cx, cy, radius, count, scale = 1) {
  let out = '';
  for (let i = 0; i < count; i++) {
    const a = (360 / count) * i;
    out += `<path transform="rotate(${r1(a)} ${cx} ${cy}) translate(${cx} ${cy - radius}) scale(${scale})" d="${rune(rng)}"/>`;
  }
  return out;
}

// A scene collects gradient/filter definitions with unique ids.
class Scene {
  constructor(w, h, seed) {
    Object.assign(this, { w, h, rng: rand(seed), defs: [], body: [], k: 0 });
  }
  id(p) { return `${p}${this.k++}`; }
  lin(list, x1 = 0, y1 = 0, x2 = 0, y2 = 1, extra = '') {
    const id = this.id('l'); this.defs.push(lin(id, list, x1, y1, x2, y2, extra)); return `url(#${id})`;
  }
  rad(list, cx = 0.5, cy = 0.5, r = 0.5, extra = '') {
    const id = this.id('r'); this.defs.push(rad(id, list, cx, cy, r, extra)); return `url(#${id})`;
  }
  blur(sd) {
    const id = this.id('b');
    this.defs.push(`<filter id="${id}" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="${sd}"/></filter>`);
    return `url(#${id})`;
  }
  add(s) { this.body.push(s); }
  svg() { return doc(this.w, this.h, this.defs.join(''), this.body.join('')); }

  sky(list) { this.add(`<rect width="${this.w}" height="${this.h}" fill="${this.lin(list)}"/>`); }
  glow(cx, cy, rx, ry, color, a) {
    this.add(`<ellipse cx="${cx}" cy="${cy}" rx="${rx}" ry="${ry}" fill="${this.rad([[0, color, a], [0.45, color, a * 0.45], [1, color, 0]])}"/>`);
  }
  stars(count, maxY, color = '#fff3dc') {
    const { rng, w } = this;
    let s = '';
    for (let i = 0; i < count; i++) {
      const y = Math.pow(rng(), 1.6) * maxY;
      const a = (1 - y / maxY) * (0.25 + rng() * 0.75);
      s += `<circle cx="${r1(rng() * w)}" cy="${r1(y)}" r="${r1(0.4 + rng() * rng() * 1.3)}" fill-opacity="${r1(a * 10) / 10}"/>`;
    }
    this.add(`<g fill="${color}">${s}</g>`);
    // a few bright ones with a soft halo
    let b = '';
    for (let i = 0; i < Math.round(count / 30); i++) {
      const x = rng() * w, y = rng() * maxY * 0.7;
      b += `<circle cx="${r1(x)}" cy="${r1(y)}" r="3.5" fill-opacity=".25"/><circle cx="${r1(x)}" cy="${r1(y)}" r="1.3"/>`;
    }
    this.add(`<g fill="${color}">${b}</g>`);
  }
  moon(cx, cy, r, lit = '#f8e9c4') {
    this.glow(cx, cy, r * 4.5, r * 4.5, '#f6d98a', 0.16);
    this.add(`<circle cx="${cx}" cy="${cy}" r="${r}" fill="${this.rad([[0, '#fffaf0'], [0.7, lit], [1, mix(lit, '#c79a45', 0.4)]], 0.4, 0.4, 0.7)}"/>`);
    const { rng } = this;
    let c = '';
    for (let i = 0; i < 7; i++) {
      const a = rng() * Math.PI * 2, d = rng() * r * 0.7;
      c += `<circle cx="${r1(cx + Math.cos(a) * d)}" cy="${r1(cy + Math.sin(a) * d)}" r="${r1(r * (0.06 + rng() * 0.14))}"/>`;
    }
    this.add(`<g fill="#b58e58" fill-opacity=".22">${c}</g>`);
  }
  // Soft cloud layer from fractal noise, faded in a horizontal band.
  clouds(y0, y1, color, alpha, seed, fx = 0.0022, fy = 0.009, cut = 1.25) {
    const id = this.id('t');
    const [cr, cg, cb] = [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16) / 255);
    this.defs.push(
      `<filter id="${id}" filterUnits="userSpaceOnUse" x="0" y="${y0}" width="${this.w}" height="${y1 - y0}">` +
        `<feTurbulence type="fractalNoise" baseFrequency="${fx} ${fy}" numOctaves="4" seed="${seed}"/>` +
        `<feColorMatrix type="matrix" values="0 0 0 0 ${r1(cr * 100) / 100} 0 0 0 0 ${r1(cg * 100) / 100} 0 0 0 0 ${r1(cb * 100) / 100} ${r1(3.2 * alpha * 10) / 10} 0 0 0 ${-r1(cut * alpha * 100) / 100}"/></filter>`,
    );
    const mask = this.id('m');
    this.defs.push(
      `<mask id="${mask}" maskUnits="userSpaceOnUse" x="0" y="${y0}" width="${this.w}" height="${y1 - y0}"><rect y="${y0}" width="${this.w}" height="${y1 - y0}" fill="${this.lin([[0, '#fff', 0], [0.35, '#fff'], [0.65, '#fff'], [1, '#fff', 0]])}"/></mask>`,
    );
    this.add(`<g mask="url(#${mask})"><rect y="${y0}" width="${this.w}" height="${y1 - y0}" filter="url(#${id})"/></g>`);
  }
  // Midpoint-displacement ridge; bias(t) shapes valleys and peaks.
  ridge(base, amp, rough = 0.55, steps = 8, bias = () => 0) {
    const n = 2 ** steps, ys = new Array(n + 1);
    ys[0] = base + (this.rng() - 0.5) * amp;
    ys[n] = base + (this.rng() - 0.5) * amp;
    for (let step = n, scale = amp; step > 1; step /= 2, scale *= rough) {
      const half = step / 2;
      for (let i = half; i < n; i += step) ys[i] = (ys[i - half] + ys[i + half]) / 2 + (this.rng() - 0.5) * scale;
    }
    return ys.map((y, i) => [(i / n) * this.w, y + bias(i / n)]);
  }
  layer(p, fill, rim, rimAlpha = 0.35) {
    const d = `M0 ${this.h + 2} L${pts(p).replace(/ /g, ' L')} L${this.w} ${this.h + 2} Z`;
    this.add(`<path d="${d}" fill="${fill}"/>`);
    if (rim) this.add(`<polyline points="${pts(p)}" fill="none" stroke="${rim}" stroke-opacity="${rimAlpha}" stroke-width="1.4"/>`);
  }
  at(p, x) { return p[Math.max(0, Math.min(p.length - 1, Math.round((x / this.w) * (p.length - 1))))][1]; }
  fog(y, hgt, color, a) {
    this.add(`<rect y="${y - hgt / 2}" width="${this.w}" height="${hgt}" fill="${this.lin([[0, color, 0], [0.5, color, a], [1, color, 0]])}"/>`);
  }
  vignette(a = 0.75) {
    this.add(`<rect width="${this.w}" height="${this.h}" fill="${this.rad([[0, '#000', 0], [0.6, '#000', 0.08], [1, '#000', a]], 0.5, 0.5, 0.75)}"/>`);
  }
  motes(count, x0, x1, y0, y1, color, size = 2) {
    const { rng } = this;
    let s = '';
    for (let i = 0; i < count; i++) {
      const x = x0 + rng() * (x1 - x0), y = y0 + rng() * (y1 - y0), r = size * (0.4 + rng() * 0.8);
      s += `<circle cx="${r1(x)}" cy="${r1(y)}" r="${r1(r * 2.6)}" fill-opacity=".18"/><circle cx="${r1(x)}" cy="${r1(y)}" r="${r1(r)}" fill-opacity=".85"/>`;
    }
    this.add(`<g fill="${color}">${s}</g>`);
  }
  pines(x0, x1, baseAt, hMin, hMax, fill, density = 1) {
    let s = '';
    for (let x = x0; x < x1; x += (6 + this.rng() * 14) / density) {
      const h = hMin + this.rng() * (hMax - hMin);
      s += pine(this.rng, x, baseAt(x) + 4, h, h * (0.32 + this.rng() * 0.1));
    }
    this.add(`<g fill="${fill}">${s}</g>`);
  }
}

// Pine silhouette with drooping branch tiers.
function pine(rng, x, y, h, w) {
  const tiers = 5 + Math.floor(rng() * 3);
  const right = [], left = [];
  for (let i = 1; i <= tiers; i++) {
    const t = i / tiers, yo = y - h + h * 0.88 * t, ww = (w / 2) * (0.25 + 0.75 * t) * (0.85 + rng() * 0.3);
    if (i > 1) {
      right.push([x + ww * 0.35, yo - h * 0.07]);
      left.push([x - ww * 0.35, yo - h * 0.07]);
    }
    right.push([x + ww, yo]);
    left.push([x - ww * (0.85 + rng() * 0.3), yo + (rng() - 0.5) * h * 0.03]);
  }
  const yb = y - h * 0.12;
  const outline = [[x, y - h], ...right, [x + w * 0.05, yb], [x + w * 0.05, y], [x - w * 0.05, y], [x - w * 0.05, yb], ...left.reverse()];
  return `<polygon points="${pts(outline)}"/>`;
}

// Equilateral pointed arch standing on (x, y), width w, total height h.
function arch(x, y, w, h) {
  const spring = y - h + w * 0.866;
  return `M${r1(x)} ${r1(y)} L${r1(x)} ${r1(spring)} A${r1(w)} ${r1(w)} 0 0 1 ${r1(x + w / 2)} ${r1(y - h)} A${r1(w)} ${r1(w)} 0 0 1 ${r1(x + w)} ${r1(spring)} L${r1(x + w)} ${r1(y)} Z`;
}

// Round-topped opening.
function roundArch(x, y, w, h) {
  return `M${r1(x)} ${r1(y + h)} L${r1(x)} ${r1(y + w / 2)} A${r1(w / 2)} ${r1(w / 2)} 0 0 1 ${r1(x + w)} ${r1(y + w / 2)} L${r1(x + w)} ${r1(y + h)} Z`;
}

// Castle silhouette with towers and lit windows; k scales a ~150 px wide keep.
function castle(rng, cx, by, k) {
  const towers = [
    [-62, 13, 58, 'cone'], [-44, 28, 38, 'flat'], [-24, 17, 86, 'cone'], [-7, 13, 122, 'spire'],
    [9, 24, 68, 'flat'], [29, 15, 98, 'cone'], [48, 28, 42, 'flat'], [67, 12, 62, 'cone'],
  ];
  let sil = '', win = '';
  for (const [dx, w, h, roof] of towers) {
    const W = w * k, x = cx + (dx - w / 2) * k, y = by - h * k;
    sil += `<rect x="${r1(x)}" y="${r1(y)}" width="${r1(W)}" height="${r1(h * k + 8 * k)}"/>`;
    if (roof === 'cone') sil += `<polygon points="${pts([[x - 2 * k, y], [x + W / 2, y - W * 1.6], [x + W + 2 * k, y]])}"/>`;
    if (roof === 'spire') {
      sil += `<polygon points="${pts([[x - 1.5 * k, y], [x + W / 2, y - W * 3.4], [x + W + 1.5 * k, y]])}"/>`;
      sil += `<rect x="${r1(x + W / 2 - 0.5 * k)}" y="${r1(y - W * 3.4 - 10 * k)}" width="${r1(k)}" height="${r1(12 * k)}"/>`;
      sil += `<polygon points="${pts([[x + W / 2, y - W * 3.4 - 10 * k], [x + W / 2 + 8 * k, y - W * 3.4 - 7.5 * k], [x + W / 2, y - W * 3.4 - 5 * k]])}"/>`;
    }
    if (roof === 'flat') {
      const n = Math.max(2, Math.floor(W / (5 * k)));
      for (let i = 0; i < n; i += 2) sil += `<rect x="${r1(x + (i * W) / n)}" y="${r1(y - 4 * k)}" width="${r1(W / n)}" height="${r1(4.5 * k)}"/>`;
    }
    for (let yy = y + 8 * k; yy < by - 6 * k; yy += 11 * k) {
      for (let xx = x + 3 * k; xx < x + W - 4 * k; xx += 6 * k) {
        if (rng() < 0.22) win += `<rect x="${r1(xx)}" y="${r1(yy)}" width="${r1(2 * k)}" height="${r1(3.6 * k)}" rx="${r1(k)}"/>`;
      }
    }
  }
  return { sil, win };
}

// Jagged rock spire under a keep: flat top at (cx ± half, top), ledges and
// overhangs on the way down; also returns its left edge for a rim light.
function crag(rng, cx, top, half, baseY, spread) {
  const left = [], right = [];
  const steps = 14, dy = (baseY - top) / steps;
  for (let i = 0; i <= steps; i++) {
    const t = i / steps, y = top + dy * i + (i && i < steps ? (rng() - 0.5) * dy * 0.6 : 0);
    const wdt = half * (1 - 0.08 * Math.sin(t * Math.PI * 1.4)) + spread * t ** 2.2;
    const jl = (rng() - 0.4) * 26 * (0.3 + t), jr = (rng() - 0.4) * 26 * (0.3 + t);
    left.push([cx - wdt - jl, y]);
    right.push([cx + wdt + jr, y]);
    if (rng() < 0.5 && i < steps) {
      left.push([cx - wdt - jl * (rng() - 0.3), y + dy * (0.2 + rng() * 0.5)]);
      right.push([cx + wdt + jr * (rng() - 0.3), y + dy * (0.2 + rng() * 0.5)]);
    }
  }
  return { shape: `<polygon points="${pts([...[...left].reverse(), ...right])}"/>`, rim: `<polyline points="${pts(left)}"/>` };
}

// ---------------------------------------------------------------- emblem

function emblem({ fine = true } = {}) {
  const rng = rand(7);
  const C = 100;
  let star = '';
  const P = (i, R) => {
    const a = (i * Math.PI) / 8 - Math.PI / 2;
    return [C + Math.cos(a) * R, C + Math.sin(a) * R];
  };
  for (let i = 0; i < 16; i += 2) {
    const R = i % 4 === 0 ? 98 : 90;
    const tip = P(i, R), l = P(i - 1, 62), r = P(i + 1, 62);
    star += `<polygon points="${pts([[C, C], l, tip])}" fill="#f2cf7d"/><polygon points="${pts([[C, C], tip, r])}" fill="#9a6c27"/>`;
  }
  const defs =
    lin('g', GOLD) +
    lin('g2', GOLD, 0, 1, 0, 0) +
    lin('field', [[0, '#140c22'], [0.45, '#3a1c36'], [0.72, '#8a3a2c'], [0.86, '#d98a3e'], [1, '#3a1a10']]) +
    rad('sun', [[0, '#fff0c0', 0.95], [0.35, '#f0b050', 0.6], [1, '#e2874a', 0]]) +
    `<clipPath id="fc"><circle cx="100" cy="100" r="58"/></clipPath>` +
    `<mask id="cm"><rect width="200" height="200" fill="#fff"/><circle cx="109" cy="68" r="15.5" fill="#000"/></mask>` +
    SHADOW;
  const ridge = [[30, 122], [44, 112], [54, 116], [70, 96], [82, 110], [90, 114], [100, 134], [110, 114], [120, 108], [131, 93], [146, 112], [156, 106], [170, 118], [170, 170], [30, 170]];
  const ridge2 = [[30, 140], [60, 128], [84, 138], [100, 146], [118, 136], [142, 126], [170, 138], [170, 170], [30, 170]];
  const sparkle = (x, y, s) => `<path d="M${x} ${y - s} L${x + s * 0.25} ${y - s * 0.25} L${x + s} ${y} L${x + s * 0.25} ${y + s * 0.25} L${x} ${y + s} L${x - s * 0.25} ${y + s * 0.25} L${x - s} ${y} L${x - s * 0.25} ${y - s * 0.25} Z"/>`;
  const body =
    `<g filter="url(#ds)"><g stroke="${EDGE}" stroke-width="1.2" stroke-linejoin="round">${star}</g>` +
    `<circle cx="100" cy="100" r="80" fill="url(#g)" stroke="${EDGE}" stroke-width="1.6"/>` +
    `<circle cx="100" cy="100" r="72.5" fill="#160f0a" stroke="#6b4a1c" stroke-width="1.2"/>` +
    (fine ? `<g fill="none" stroke="#e2b54e" stroke-width="1.4" stroke-linecap="round">${runeRing(rng, 100, 100, 66.3, 30, 0.62)}</g>` : '') +
    `<circle cx="100" cy="100" r="59.5" fill="url(#field)" stroke="url(#g2)" stroke-width="3"/>` +
    `<g clip-path="url(#fc)">` +
    `<circle cx="100" cy="130" r="30" fill="url(#sun)"/>` +
    `<g fill="#f6d98a">${sparkle(62, 70, 3.2)}${sparkle(140, 62, 2.6)}${sparkle(132, 84, 1.8)}${sparkle(72, 52, 1.6)}</g>` +
    `<circle cx="100" cy="72" r="18" fill="url(#g)" mask="url(#cm)"/>` +
    `<polygon points="${pts(ridge)}" fill="#120b09" stroke="#e2b54e" stroke-width="1.8" stroke-linejoin="round"/>` +
    `<polygon points="${pts(ridge2)}" fill="#070504"/>` +
    `</g></g>`;
  return doc(200, 200, defs, body);
}

// ---------------------------------------------------------------- class medallions

function sword(len = 40, bw = 3.6, guard = 11) {
  return (
    `<path d="M${-bw} 0 L${-bw} ${-len + 7} L0 ${-len} L${bw} ${-len + 7} L${bw} 0 Z"/>` +
    `<rect x="${-guard}" y="0" width="${guard * 2}" height="4.4" rx="2"/>` +
    `<rect x="-2.2" y="4.4" width="4.4" height="10"/><circle cy="17.4" r="3.6"/>` +
    `<path d="M0 -3 L0 ${-len + 9}" fill="none" stroke="#6b4a1c" stroke-width="1.1"/>`
  );
}
const crossedSwords = (cx, cy, ang = 40, len = 40, bw = 3.6) =>
  [ang, -ang].map((a) => `<g transform="translate(${cx} ${cy}) rotate(${a}) translate(0 ${len * 0.35})">${sword(len, bw)}</g>`).join('');

const petal = (len, w) =>
  `M0 0 C${-w} ${-len * 0.35} ${-w * 0.8} ${-len * 0.75} 0 ${-len} C${w * 0.8} ${-len * 0.75} ${w} ${-len * 0.35} 0 0 Z`;

const CLASSES = [
  // 1: blade master, crossed swords
  ['#a33028', () => crossedSwords(50, 50, 40, 40)],
  // 2: sworn guardian, radiant shield
  ['#b0508a', (hue) =>
    `<path d="M50 17 L75 25 L73 52 Q69 72 50 85 Q31 72 27 52 L25 25 Z"/>` +
    `<path transform="translate(50 51) scale(.74) translate(-50 -51)" d="M50 17 L75 25 L73 52 Q69 72 50 85 Q31 72 27 52 L25 25 Z" fill="${mix(hue, '#0b0908', 0.55)}"/>` +
    `<path d="M50 31 L54.5 46.5 L69 51 L54.5 55.5 L50 72 L45.5 55.5 L31 51 L45.5 46.5 Z"/>`],
  // 3: ranger, bow and arrow
  ['#6e8a2c', () =>
    `<g transform="rotate(-45 50 50) translate(-4 0)">` +
    `<path d="M38 15 Q14 50 38 85" fill="none" stroke="${EDGE}" stroke-width="8.5" stroke-linecap="round"/>` +
    `<path d="M38 15 Q14 50 38 85" fill="none" stroke="url(#g)" stroke-width="5" stroke-linecap="round"/>` +
    `<path d="M38 15 L38 85" stroke="#f8ecc8" stroke-width="1.3" fill="none"/>` +
    `<rect x="24" y="48.3" width="60" height="3.4" rx="1.2"/>` +
    `<path d="M82 43 L94 50 L82 57 Z"/><path d="M24 50 L18 43 L30 43 L35 50 L30 57 L18 57 Z"/></g>`],
  // 4: shadow blade, dagger before a crescent
  ['#b89a2a', (hue) =>
    `<path d="M50 18 A32 32 0 1 0 82 52 A25 25 0 1 1 50 18 Z" fill="${mix(hue, '#fff4cc', 0.3)}" fill-opacity=".45" stroke="none"/>` +
    `<g transform="rotate(28 50 50)"><path d="M45.5 43 L54.5 43 L52 76 L50 86 L48 76 Z"/>` +
    `<path d="M34 38 Q50 45 66 38 L66 43 Q50 50 34 43 Z"/><rect x="47" y="21" width="6" height="17" rx="1.5"/><circle cx="50" cy="18" r="4.5"/>` +
    `<path d="M50 47 L50 78" stroke="#6b4a1c" stroke-width="1" fill="none"/></g>`],
  // 5: oracle, radiant halo
  ['#8f97a6', () => {
    let rays = '';
    for (let i = 0; i < 16; i++) {
      const a = (i * Math.PI) / 8, L = i % 2 ? 27 : 35, da = 0.09;
      const p = (ang, R) => [50 + Math.cos(ang) * R, 50 + Math.sin(ang) * R];
      rays += `<polygon points="${pts([p(a - da, 18), p(a, L), p(a + da, 18)])}"/>`;
    }
    return rays + `<circle cx="50" cy="50" r="14" fill="none" stroke="${EDGE}" stroke-width="7"/><circle cx="50" cy="50" r="14" fill="none" stroke="url(#g)" stroke-width="4.4"/><circle cx="50" cy="50" r="6.5"/>`;
  }],
  // 6: grave knight, horned helm
  ['#3f8cbe', () =>
    `<path d="M31 44 Q13 40 15 16 Q22 33 35 35 Z"/><path d="M69 44 Q87 40 85 16 Q78 33 65 35 Z"/>` +
    `<path d="M30 64 L30 46 Q30 23 50 21 Q70 23 70 46 L70 64 L60 73 L40 73 Z"/>` +
    `<path d="M35 44 L65 44 L65 49.5 L53 49.5 L53 66 L47 66 L47 49.5 L35 49.5 Z" fill="#0a0d12" stroke="none"/>` +
    `<path d="M50 23 L50 40" stroke="#6b4a1c" stroke-width="1.2" fill="none"/>`],
  // 7: storm caller, lightning
  ['#3452b4', (hue) =>
    `<path d="M22 40 A30 30 0 0 1 62 22" fill="none" stroke="${mix(hue, '#fff', 0.45)}" stroke-opacity=".6" stroke-width="2.5" stroke-linecap="round"/>` +
    `<path d="M78 60 A30 30 0 0 1 38 78" fill="none" stroke="${mix(hue, '#fff', 0.45)}" stroke-opacity=".6" stroke-width="2.5" stroke-linecap="round"/>` +
    `<path d="M57 12 L31 54 L46 54 L37 89 L70 42 L54 42 L64 12 Z"/>`],
  // 8: arcanist, crystal and orbit
  ['#7048c8', (hue) =>
    `<ellipse cx="50" cy="50" rx="33" ry="10" transform="rotate(-22 50 50)" fill="none" stroke="${EDGE}" stroke-width="5"/>` +
    `<ellipse cx="50" cy="50" rx="33" ry="10" transform="rotate(-22 50 50)" fill="none" stroke="url(#g)" stroke-width="2.6"/>` +
    `<path d="M50 13 L67 43 L50 87 L33 43 Z"/>` +
    `<path d="M50 13 L44 43 L50 87 M50 13 L56 43 L50 87 M33 43 L67 43" fill="none" stroke="#7a5520" stroke-width="1"/>` +
    `<path d="M50 13 L44 43 L33 43 Z" fill="#fffbe8" fill-opacity=".55" stroke="none"/>` +
    `<circle cx="80" cy="30" r="2.4" fill="${mix(hue, '#fff', 0.6)}" stroke="none"/><circle cx="21" cy="69" r="1.8" fill="${mix(hue, '#fff', 0.6)}" stroke="none"/>`],
  // 9: hexer, flame with an eye
  ['#2f9a52', (hue) =>
    `<path d="M50 11 C57 26 73 34 72 56 C72 75 62 87 50 87 C38 87 28 75 28 59 C28 47 34 40 38 31 C40 39 42 43 46 46 C44 34 44 22 50 11 Z"/>` +
    `<path d="M35 63 Q50 50 65 63 Q50 76 35 63 Z" fill="#120a08" stroke="none"/>` +
    `<ellipse cx="50" cy="63" rx="3.2" ry="6.2" fill="${mix(hue, '#e8ffb0', 0.55)}" stroke="none"/>`],
  // 10: wanderer monk, lotus
  ['#2a9a8c', () =>
    [[-64, 26], [64, 26], [-32, 34], [32, 34], [0, 42]]
      .map(([a, l]) => `<path transform="translate(50 70) rotate(${a})" d="${petal(l, 10)}"/>`).join('') +
    `<path d="M26 74 Q50 86 74 74" fill="none" stroke="${EDGE}" stroke-width="6" stroke-linecap="round"/>` +
    `<path d="M26 74 Q50 86 74 74" fill="none" stroke="url(#g)" stroke-width="3.4" stroke-linecap="round"/>`],
  // 11: wildshaper, clawed paw
  ['#b0662a', () =>
    `<path d="M50 50 C63 50 71 63 67 74 C64 82 57 79 50 79 C43 79 36 82 33 74 C29 63 37 50 50 50 Z"/>` +
    [[31, 44, -28], [42, 33, -9], [58, 33, 9], [69, 44, 28]]
      .map(([x, y, a]) => `<ellipse cx="${x}" cy="${y}" rx="6.2" ry="8.6" transform="rotate(${a} ${x} ${y})"/><path transform="rotate(${a} ${x} ${y})" d="M${x - 2.6} ${y - 7} L${x} ${y - 15} L${x + 2.6} ${y - 7} Z"/>`)
      .join('')],
];

function medallion(hue, symbol) {
  const defs =
    lin('g', GOLD) +
    rad('en', [[0, mix(hue, '#ffffff', 0.1)], [0.55, mix(hue, '#0b0908', 0.62)], [1, '#0b0908']], 0.38, 0.3, 0.8) +
    SHADOW;
  const body =
    `<circle cx="50" cy="50" r="49" fill="url(#en)"/>` +
    `<circle cx="50" cy="50" r="45.5" fill="none" stroke="url(#g)" stroke-width="4"/>` +
    `<circle cx="50" cy="50" r="48.6" fill="none" stroke="${EDGE}" stroke-width="1.2"/>` +
    `<circle cx="50" cy="50" r="41" fill="none" stroke="${mix(hue, '#ffffff', 0.3)}" stroke-opacity=".5" stroke-width="1"/>` +
    `<g filter="url(#ds)" fill="url(#g)" stroke="${EDGE}" stroke-width="1.3" stroke-linejoin="round">${symbol(hue)}</g>`;
  return doc(100, 100, defs, body);
}

// ---------------------------------------------------------------- small gold icons

function goldIcon(inner, size = 64) {
  const defs = lin('g', GOLD) + lin('gh', GOLD, 0, 0, 1, 1) + SHADOW;
  return doc(size, size, defs, `<g filter="url(#ds)" fill="url(#g)" stroke="${EDGE}" stroke-width="1.4" stroke-linejoin="round">${inner}</g>`);
}

function gear(cx, cy, teeth, R, r, hole) {
  const p = [];
  for (let i = 0; i < teeth; i++) {
    const a = (i / teeth) * Math.PI * 2, s = (Math.PI * 2) / teeth;
    for (const [da, rr] of [[-0.3, r], [-0.18, R], [0.18, R], [0.3, r]]) p.push([cx + Math.cos(a + da * s * 1.6) * rr, cy + Math.sin(a + da * s * 1.6) * rr]);
  }
  return `<path fill-rule="evenodd" d="M${pts(p).replace(/ /g, ' L')} Z M${cx + hole} ${cy} A${hole} ${hole} 0 1 0 ${cx - hole} ${cy} A${hole} ${hole} 0 1 0 ${cx + hole} ${cy} Z"/>`;
}

const ICONS = {
  account: () =>
    `<path d="M32 5 Q48 11 48 29 Q48 38 43 41 L21 41 Q16 38 16 29 Q16 11 32 5 Z"/>` +
    `<ellipse cx="32" cy="28" rx="8" ry="10" fill="#140d09" stroke="none"/>` +
    `<circle cx="28.8" cy="28" r="1.3" fill="#f6d98a" stroke="none"/><circle cx="35.2" cy="28" r="1.3" fill="#f6d98a" stroke="none"/>` +
    `<path d="M10 59 Q11 42 24 39 L32 46 L40 39 Q53 42 54 59 Z"/>`,
  settings: () => gear(32, 32, 9, 28, 21.5, 8.5) + `<circle cx="32" cy="32" r="13.5" fill="none" stroke="#7a5520" stroke-width="1.6"/>`,
  repair: () =>
    `<path d="M6 38 L50 38 Q48 45 40 47 L40 51 L46 58 L16 58 L22 51 L22 47 Q10 45 6 38 Z"/>` +
    `<path d="M50 38 L58 38 Q55 42 50 42 Z"/>` +
    `<g transform="rotate(-38 34 22)"><rect x="31.5" y="12" width="5" height="30" rx="2"/><rect x="22" y="5" width="24" height="10" rx="2"/></g>`,
  logs: () =>
    `<path d="M16 10 L44 10 Q50 10 50 16 L50 54 L20 54 Q14 54 14 48 L14 16"/>` +
    `<rect x="10" y="6" width="12" height="10" rx="5"/><path d="M44 54 Q54 54 54 48 L54 44 L44 44 Z"/>` +
    `<g fill="none" stroke="#5a3d12" stroke-width="2.4" stroke-linecap="round"><path d="M22 22 L42 22 M22 29 L42 29 M22 36 L38 36 M22 43 L40 43"/></g>`,
  'mode-mythic': () =>
    `<polygon points="32,4 56,18 56,46 32,60 8,46 8,18"/>` +
    `<polygon points="32,13 47,22 47,42 32,51 17,42 17,22" fill="url(#jade)"/>` +
    `<path d="M32 13 L32 51 M17 22 L47 42 M47 22 L17 42" stroke="#0f3b2c" stroke-width="1" fill="none"/>` +
    `<path d="M32 21 L35 29 L43 32 L35 35 L32 43 L29 35 L21 32 L29 29 Z" fill="#eafff6" stroke="none"/>`,
  'mode-blitz': () =>
    `<rect x="10" y="6" width="4" height="54" rx="1.5"/>` +
    `<path d="M14 8 Q34 4 52 10 L44 20 L52 30 Q34 26 14 30 Z" fill="url(#blue)"/>` +
    `<path d="M40 24 L26 44 L34 44 L28 60 L48 38 L39 38 L46 24 Z"/>`,
  'arena-1v1': () => crossedSwords(32, 30, 42, 36, 4.6),
  'arena-2v2': () =>
    crossedSwords(32, 28, 42, 34, 4.4) +
    `<path d="M32 28 L46 32 L45 44 Q43 54 32 60 Q21 54 19 44 L18 32 Z"/><circle cx="32" cy="42" r="4.5" fill="url(#red)"/>`,
  'arena-3v3': () =>
    crossedSwords(32, 28, 45, 34, 4.2) +
    `<g transform="translate(32 26) translate(0 9)">${sword(30, 4, 9)}</g>` +
    `<path d="M32 30 L46 34 L45 45 Q43 55 32 61 Q21 55 19 45 L18 34 Z"/><circle cx="32" cy="44" r="4.5" fill="url(#red)"/>`,
  'arena-shuffle': () =>
    `<g fill="none" stroke-linecap="round"><path d="M12 26 A21 21 0 0 1 48 14" stroke="${EDGE}" stroke-width="7"/><path d="M12 26 A21 21 0 0 1 48 14" stroke="url(#g)" stroke-width="4"/>` +
    `<path d="M52 38 A21 21 0 0 1 16 50" stroke="${EDGE}" stroke-width="7"/><path d="M52 38 A21 21 0 0 1 16 50" stroke="url(#g)" stroke-width="4"/></g>` +
    `<path d="M41 6 L55 12 L44 22 Z"/><path d="M23 58 L9 52 L20 42 Z"/>` +
    `<g transform="translate(32 32) rotate(45) translate(0 8) scale(.75)">${sword(34, 4.4, 9)}</g>`,
};

function modeIcon(name) {
  const extra =
    lin('jade', [[0, '#b8ffe6'], [0.5, '#2fb58a'], [1, '#0f5a40']], 0, 0, 1, 1) +
    lin('blue', [[0, '#cfe6fb'], [0.5, '#5aa6e6'], [1, '#23507a']]) +
    rad('red', [[0, '#ffd0c8'], [0.5, '#e0584b'], [1, '#6a1a14']], 0.35, 0.35, 0.7);
  return goldIcon(ICONS[name]()).replace('<defs>', '<defs>' + extra);
}

// ---------------------------------------------------------------- medals

const DIGITS = {
  1: 'M43 47 L50.5 42.5 L50.5 68 M43.5 68 L57.5 68',
  2: 'M41.5 48 Q42.5 41.5 49.5 41.5 Q57 41.5 57 48.5 Q57 53.5 50.5 58.5 L41.5 68 L58 68',
  3: 'M41.5 45 Q44 41.5 49.5 41.5 Q57 41.5 57 48 Q57 54 49 54.5 Q58 54.5 58 61.5 Q58 68.5 49.5 68.5 Q43.5 68.5 40.5 65',
};

function medal(place, metal, ribbon) {
  const defs =
    lin('m', metal) + lin('mi', metal, 0, 1, 0, 0) +
    lin('rb', [[0, mix(ribbon, '#000', 0.45)], [1, ribbon]], 0, 0, 1, 0) + SHADOW;
  let wreath = '';
  for (const side of [-1, 1]) {
    for (let i = 0; i < 7; i++) {
      const a = Math.PI / 2 + side * (0.35 + i * 0.34), R = 27.5;
      const x = 48 + Math.cos(a) * R, y = 56 + Math.sin(a) * R;
      const deg = (a * 180) / Math.PI + (side > 0 ? 90 : -90) + side * 28;
      wreath += `<ellipse cx="${r1(x)}" cy="${r1(y)}" rx="2.3" ry="5" transform="rotate(${r1(deg)} ${r1(x)} ${r1(y)})"/>`;
    }
  }
  const body =
    `<g filter="url(#ds)">` +
    `<path d="M20 0 L40 0 L55 28 L41 34 Z" fill="url(#rb)" stroke="${EDGE}" stroke-width="1"/>` +
    `<path d="M76 0 L56 0 L41 28 L55 34 Z" fill="url(#rb)" stroke="${EDGE}" stroke-width="1"/>` +
    `<path d="M25 0 L29 0 L44 28 M71 0 L67 0 L52 28" stroke="#e2b54e" stroke-opacity=".7" stroke-width="1.4" fill="none"/>` +
    `<circle cx="48" cy="56" r="36" fill="url(#m)" stroke="${EDGE}" stroke-width="1.4"/>` +
    `<circle cx="48" cy="56" r="31" fill="url(#mi)" stroke="${mix(metal.at(-1)[1], '#000', 0.3)}" stroke-width="1"/>` +
    `<g fill="url(#m)" stroke="${mix(metal.at(-1)[1], '#000', 0.4)}" stroke-width=".7">${wreath}</g>` +
    `<g transform="translate(0 1)"><path d="${DIGITS[place]}" fill="none" stroke="${metal[0][1]}" stroke-opacity=".8" stroke-width="5.4" stroke-linecap="round" stroke-linejoin="round"/></g>` +
    `<path d="${DIGITS[place]}" fill="none" stroke="${mix(metal.at(-1)[1], '#000', 0.35)}" stroke-width="5.4" stroke-linecap="round" stroke-linejoin="round"/>` +
    `</g>`;
  return doc(96, 96, defs, body);
}

// ---------------------------------------------------------------- rank insignia

const SHIELD = 'M64 24 L94 32 L92 64 Q88 92 64 108 Q40 92 36 64 L34 32 Z';

function wing(count, len0, len1, metal) {
  let s = '';
  for (let i = 0; i < count; i++) {
    const t = count === 1 ? 0.5 : i / (count - 1);
    const ang = -118 + t * 86, len = len0 + (len1 - len0) * Math.sin(t * Math.PI * 0.85);
    s += `<path transform="translate(44 ${52 - t * 8}) rotate(${r1(ang)})" d="${petal(r1(len), 7.5)}"/>`;
  }
  return `<g fill="url(#${metal})" stroke="${EDGE}" stroke-width="1.1" stroke-linejoin="round">${s}</g>`;
}

function rankBadge(cfg) {
  const defs =
    lin('m', cfg.metal) + lin('mi', cfg.metal, 0, 1, 0, 0) + lin('g', GOLD) +
    rad('en', [[0, mix(cfg.enamel, '#ffffff', 0.18)], [1, mix(cfg.enamel, '#000000', 0.5)]], 0.4, 0.3, 0.8) +
    rad('gem', [[0, '#ffffff'], [0.3, mix(cfg.gem || '#ffffff', '#ffffff', 0.4)], [0.75, cfg.gem || '#ffffff'], [1, mix(cfg.gem || '#ffffff', '#000', 0.6)]], 0.35, 0.3, 0.75) +
    rad('halo', [[0, '#f6d98a', 0.55], [0.5, '#e2874a', 0.18], [1, '#e2874a', 0]]) +
    SHADOW;
  let b = '';
  if (cfg.rays) {
    let rays = '';
    for (let i = 0; i < 24; i++) {
      const a = (i / 24) * Math.PI * 2, L = i % 2 ? 50 : 62;
      const p = (ang, R) => [64 + Math.cos(ang) * R, 64 + Math.sin(ang) * R];
      rays += `<polygon points="${pts([p(a - 0.06, 20), p(a, L), p(a + 0.06, 20)])}"/>`;
    }
    b += `<circle cx="64" cy="64" r="63" fill="url(#halo)"/><g fill="#f6d98a" fill-opacity=".5">${rays}</g>`;
  }
  if (cfg.wings) {
    const w = wing(cfg.wings, cfg.wingLen[0], cfg.wingLen[1], 'm');
    b += w + `<g transform="translate(128 0) scale(-1 1)">${w}</g>`;
  }
  if (cfg.blades) {
    b += `<g fill="url(#m)" stroke="${EDGE}" stroke-width="1.1"><path d="M38 40 L14 30 L36 52 Z"/><path d="M90 40 L114 30 L92 52 Z"/></g>`;
  }
  b += `<path d="${SHIELD}" fill="url(#m)" stroke="${EDGE}" stroke-width="1.6" stroke-linejoin="round"/>`;
  b += `<path transform="translate(64 64) scale(.8) translate(-64 -64)" d="${SHIELD}" fill="url(#en)" stroke="${mix(cfg.metal.at(-1)[1], '#000', 0.3)}" stroke-width="1.4"/>`;
  if (cfg.dashed) {
    b += `<path transform="translate(64 64) scale(.62) translate(-64 -64)" d="${SHIELD}" fill="none" stroke="#6d655b" stroke-width="2.6" stroke-dasharray="5 5"/>`;
  }
  const chevron = (y) => `<path d="M46 ${y} L64 ${y + 12} L82 ${y} L82 ${y + 8} L64 ${y + 20} L46 ${y + 8} Z"/>`;
  if (cfg.chevrons) {
    const ys = cfg.chevrons === 1 ? [50] : [42, 60];
    const big = cfg.chevrons === 1 ? ' transform="translate(64 60) scale(1.3) translate(-64 -60)"' : '';
    b += `<g fill="url(#m)" stroke="${EDGE}" stroke-width="1.1"${big}>${ys.map(chevron).join('')}</g>`;
  }
  if (cfg.swords) {
    b += `<g fill="url(#m)" stroke="${EDGE}" stroke-width="1.2" stroke-linejoin="round" transform="translate(64 60) scale(.78) translate(-50 -50)">${crossedSwords(50, 50, 38, 40)}</g>`;
  }
  if (cfg.gem) {
    b += `<path d="M64 ${cfg.gemY - 9} L72 ${cfg.gemY} L64 ${cfg.gemY + 11} L56 ${cfg.gemY} Z" fill="url(#gem)" stroke="${EDGE}" stroke-width="1.2"/>`;
  }
  if (cfg.crown) {
    b += `<path d="M46 30 L47 13 L55.5 21 L64 6 L72.5 21 L81 13 L82 30 Q64 25 46 30 Z" fill="url(#g)" stroke="${EDGE}" stroke-width="1.3" stroke-linejoin="round"/>` +
      `<circle cx="64" cy="19" r="2.6" fill="#e0584b" stroke="${EDGE}" stroke-width=".8"/><circle cx="47" cy="13" r="2" fill="#f6d98a" stroke="${EDGE}" stroke-width=".8"/><circle cx="81" cy="13" r="2" fill="#f6d98a" stroke="${EDGE}" stroke-width=".8"/><circle cx="64" cy="6" r="2.2" fill="#f6d98a" stroke="${EDGE}" stroke-width=".8"/>`;
  }
  return doc(128, 128, defs, `<g filter="url(#ds)"${cfg.dim ? ' opacity=".85"' : ''}>${b}</g>`);
}

const RANKS = {
  unranked: { metal: IRON, enamel: '#1c1a18', dashed: true, dim: true },
  combatant: { metal: BRONZE, enamel: '#3a1812', chevrons: 1 },
  challenger: { metal: SILVER, enamel: '#16243a', chevrons: 2, blades: true },
  rival: { metal: GOLD, enamel: '#2a1444', swords: true, wings: 4, wingLen: [20, 30] },
  duelist: { metal: GOLD, enamel: '#0d3a30', swords: true, gem: '#2fb58a', gemY: 88, wings: 6, wingLen: [22, 40] },
  elite: { metal: GOLD, enamel: '#5a0e1a', swords: true, gem: '#e0584b', gemY: 88, wings: 7, wingLen: [24, 46], crown: true, rays: true },
};

// ---------------------------------------------------------------- scenes

// Login backdrop: the hollow at dusk, a keep on a crag under the moon.
function sceneHome() {
  const s = new Scene(1280, 800, 11);
  s.sky([[0, '#07060c'], [0.3, '#181126'], [0.5, '#3c1d30'], [0.64, '#7c3628'], [0.72, '#c0642e'], [0.8, '#5a2a1c'], [1, '#120a08']]);
  s.stars(170, 430);
  s.moon(470, 205, 58);
  s.clouds(260, 560, '#e0884a', 0.5, 4, 0.0018, 0.011);
  s.glow(640, 600, 700, 200, '#f09a50', 0.55);
  const valley = (d) => (t) => -d * Math.pow(Math.abs(t - 0.52) * 2, 1.3) + d * 0.35;
  const far = s.ridge(520, 150, 0.55, 8, valley(150));
  s.layer(far, s.lin([[0, '#4a2634'], [1, '#2a1620']]), '#f0a060', 0.45);
  s.fog(575, 90, '#d07a48', 0.3);
  const mid = s.ridge(600, 120, 0.56, 8, valley(190));
  s.layer(mid, s.lin([[0, '#2c1722'], [1, '#170c12']]), '#e08a50', 0.25);
  // the keep's crag rises from the middle ground
  const cx = 640, top = 452;
  const rock = crag(s.rng, cx, top, 104, 720, 150);
  const c = castle(s.rng, cx, top + 4, 1.35);
  s.add(`<g fill="#140b10">${c.sil}</g>`);
  s.add(`<g fill="${s.lin([[0, '#24141c'], [0.5, '#150b10'], [1, '#100909']], 0, 0, 1, 0)}">${rock.shape}</g><g fill="none" stroke="#e09a6a" stroke-opacity=".28" stroke-width="1.5">${rock.rim}</g>`);
  s.add(`<g fill="#ffb35a" filter="${s.blur(3)}">${c.win}</g><g fill="#ffd58a">${c.win}</g>`);
  s.fog(668, 110, '#6a3036', 0.35);
  const near = s.ridge(690, 90, 0.55, 8, valley(120));
  s.layer(near, s.lin([[0, '#120a0e'], [1, '#0a0608']]));
  s.pines(0, 380, (x) => s.at(near, x), 60, 150, '#0a0608', 1.2);
  s.pines(920, 1280, (x) => s.at(near, x), 60, 160, '#0a0608', 1.2);
  const fore = s.ridge(770, 50, 0.5, 7);
  s.layer(fore, '#050304');
  s.pines(-20, 200, (x) => s.at(fore, x), 200, 340, '#040303', 0.45);
  s.pines(1120, 1300, (x) => s.at(fore, x), 200, 330, '#040303', 0.45);
  s.vignette(0.7);
  return s.svg();
}

// Home backdrop: a ruined chapel above the forest, warm light bottom left.
function sceneLauncher() {
  const s = new Scene(1280, 800, 23);
  s.sky([[0, '#06050a'], [0.35, '#161022'], [0.58, '#3a1a2a'], [0.72, '#6e2e24'], [0.84, '#2a1410'], [1, '#0a0706']]);
  s.stars(130, 380);
  // no moon: every part of this sky lies behind the home page's panels, and one peeking out
  // between two of them reads as a stain
  s.clouds(200, 520, '#b0583a', 0.45, 9, 0.002, 0.012);
  s.glow(760, 560, 640, 170, '#d07040', 0.4);
  const far = s.ridge(480, 130, 0.56, 8);
  s.layer(far, s.lin([[0, '#3a2030'], [1, '#22121c']]), '#e0905a', 0.35);
  s.fog(540, 90, '#b0603c', 0.25);
  const hill = s.ridge(600, 40, 0.5, 8, (t) => -90 * Math.exp(-(((t - 0.7) / 0.12) ** 2)));
  // chapel ruin on the hill
  const cx = 900, by = s.at(hill, 900) + 6, R = s.rng;
  const D = 90; // walls reach below the hill line, which hides their feet
  let ruin = `<rect x="${cx - 130}" y="${by - 300}" width="46" height="${300 + D}"/><polygon points="${pts([[cx - 136, by - 300], [cx - 107, by - 410], [cx - 78, by - 300]])}"/>`;
  const top = [[cx - 84, by - 230], [cx - 20, by - 262], [cx + 6, by - 250]];
  for (let x = cx + 14; x <= cx + 120; x += 12) top.push([x, by - 240 + (x - cx) * 0.9 + (R() - 0.5) * 30]);
  ruin += `<polygon points="${pts([[cx - 84, by + D], ...top, [cx + 130, by - 60], [cx + 136, by + D]])}"/>`;
  ruin += `<polygon points="${pts([[cx - 100, by + D], [cx - 84, by - 120], [cx - 68, by + D]])}"/><polygon points="${pts([[cx + 60, by + D], [cx + 76, by - 110], [cx + 92, by + D]])}"/>`;
  s.add(`<g fill="#150b12">${ruin}</g>`);
  s.layer(hill, '#150b12');
  const glass = s.lin([[0, '#ffe2a0'], [0.5, '#f0a24a'], [1, '#9a3a1c']]);
  const win = `<path d="${arch(cx - 34, by - 40, 56, 170)}"/><path d="${arch(cx + 42, by - 50, 24, 80)}"/><path d="${arch(cx - 118, by - 190, 22, 66)}"/>`;
  s.add(`<g fill="#ffb35a" opacity=".8" filter="${s.blur(10)}">${win}</g><g fill="${glass}">${win}</g>`);
  // leaded glass and Y tracery in the great window
  const clip = s.id('c');
  s.defs.push(`<clipPath id="${clip}"><path d="${arch(cx - 34, by - 40, 56, 170)}"/></clipPath>`);
  let lead = '';
  for (let d = -220; d < 80; d += 13) lead += `<path d="M${cx - 40} ${by + d} l70 -70 M${cx - 40} ${by + d - 70} l70 70"/>`;
  s.add(`<g clip-path="url(#${clip})" fill="none" stroke="#3a1a10" stroke-opacity=".55" stroke-width="1.2">${lead}</g>`);
  s.add(`<g fill="none" stroke="#150b12" stroke-width="4"><path d="M${cx - 6} ${by - 40} L${cx - 6} ${by - 146} Q${cx - 6} ${by - 166} ${cx - 33} ${by - 168} M${cx - 6} ${by - 146} Q${cx - 6} ${by - 166} ${cx + 21} ${by - 168}"/><circle cx="${cx - 6}" cy="${by - 184}" r="8"/></g>`);
  s.fog(640, 120, '#6a2e2e', 0.35);
  const forest = s.ridge(690, 40, 0.5, 7);
  s.pines(0, 1280, (x) => s.at(forest, x), 70, 150, '#0d080b', 1.3);
  s.layer(forest, '#0d080b');
  s.fog(720, 80, '#4a2020', 0.3);
  const fore = s.ridge(775, 40, 0.5, 7);
  s.layer(fore, '#050304');
  s.pines(1040, 1300, (x) => s.at(fore, x), 260, 440, '#040303', 0.4);
  s.pines(-30, 120, (x) => s.at(fore, x), 300, 460, '#040303', 0.4);
  s.glow(150, 800, 460, 280, '#e2874a', 0.35);
  s.motes(26, 40, 520, 440, 780, '#f6c070', 1.6);
  s.vignette(0.7);
  return s.svg();
}

// Dungeon keystone: a runed gate glowing jade in a cliff.
function sceneMythic() {
  const s = new Scene(1280, 640, 31);
  s.sky([[0, '#030708'], [0.5, '#0a1a1c'], [1, '#06100f']]);
  s.stars(60, 200, '#d8fff0');
  s.clouds(0, 300, '#3a8a78', 0.35, 12, 0.002, 0.01);
  const cliff = s.ridge(90, 120, 0.58, 8, (t) => 140 * Math.pow(Math.abs(t - 0.5) * 2, 2.2) - 40);
  s.layer(cliff, s.lin([[0, '#1e2a28'], [0.5, '#121a19'], [1, '#080c0c']]), '#6fe0b8', 0.25);
  // cracks and strata
  let cracks = '';
  for (let i = 0; i < 40; i++) {
    let x = s.rng() * 1280, y = 140 + s.rng() * 380;
    const seg = [[x, y]];
    for (let k = 0; k < 5; k++) { x += (s.rng() - 0.5) * 50; y += 10 + s.rng() * 25; seg.push([x, y]); }
    cracks += `<polyline points="${pts(seg)}"/>`;
  }
  s.add(`<g fill="none" stroke="#050808" stroke-opacity=".7" stroke-width="1.6">${cracks}</g>`);
  const gx = 640, gy = 560;
  // light spilling from the gate
  s.glow(gx, gy - 160, 420, 330, '#2fb58a', 0.35);
  s.add(`<path d="${arch(gx - 165, gy, 330, 470)}" fill="${s.lin([[0, '#3a4844'], [1, '#161e1c']])}" stroke="#050808" stroke-width="3"/>`);
  // voussoir joints
  let joints = '';
  for (let i = 0; i <= 14; i++) {
    const a = Math.PI + (i / 14) * Math.PI;
    const y0 = gy - 470 + 330 * 0.866;
    joints += `<path d="M${r1(gx + Math.cos(a) * 130)} ${r1(y0 + Math.sin(a) * 150)} L${r1(gx + Math.cos(a) * 166)} ${r1(y0 + Math.sin(a) * 190)}"/>`;
  }
  s.add(`<g stroke="#0a100f" stroke-width="2.5">${joints}</g>`);
  const inner = arch(gx - 120, gy, 240, 390);
  s.add(`<path d="${inner}" fill="${s.rad([[0, '#d8fff0'], [0.2, '#6fe0b8'], [0.55, '#1f8a68'], [1, '#04140f']], 0.5, 0.82, 0.75)}"/>`);
  // runes around the gate, glowing
  const rr = rand(5);
  let runes = '';
  for (let i = 0; i < 17; i++) {
    const a = -Math.PI * 0.92 + (i / 16) * Math.PI * 0.84;
    const cxr = gx + Math.cos(a) * 146, cyr = gy - 470 + 330 * 0.866 - 12 + Math.sin(a) * 172;
    runes += `<path transform="translate(${r1(cxr)} ${r1(cyr)}) rotate(${r1((a * 180) / Math.PI + 90)}) scale(1.3)" d="${rune(rr)}"/>`;
  }
  s.add(`<g fill="none" stroke="#6fe0b8" stroke-width="6" stroke-linecap="round" opacity=".6" filter="${s.blur(4)}">${runes}</g><g fill="none" stroke="#c8ffe8" stroke-width="2.2" stroke-linecap="round">${runes}</g>`);
  // pillars with braziers
  for (const px of [gx - 260, gx + 220]) {
    s.add(`<g fill="${s.lin([[0, '#2a3532'], [1, '#0c1211']], 0, 0, 1, 0)}" stroke="#050808" stroke-width="2"><rect x="${px}" y="${gy - 250}" width="40" height="250"/><rect x="${px - 8}" y="${gy - 262}" width="56" height="16"/><path d="M${px - 6} ${gy - 262} L${px + 46} ${gy - 262} L${px + 36} ${gy - 285} L${px + 4} ${gy - 285} Z"/></g>`);
    const fx = px + 20, fy = gy - 285;
    const F = (pairs) => pairs.map(([x, y]) => `${r1(fx + x)} ${r1(fy + y)}`);
    const flame = `M${F([[-16, -6]])} C${F([[-22, -22], [-12, -30], [-10, -46]])} C${F([[-6, -37], [-4, -35], [-2, -39]])} C${F([[-3, -52], [3, -60], [1, -74]])} C${F([[9, -58], [11, -47], [8, -37]])} C${F([[12, -41], [14, -45], [17, -52]])} C${F([[25, -30], [20, -10], [14, -4]])} C${F([[8, 2], [-10, 2], [-16, -6]])} Z`;
    s.glow(fx, fy - 20, 120, 120, '#6fe0b8', 0.35);
    s.add(`<path d="${flame}" fill="#2fb58a" filter="${s.blur(6)}"/><path d="${flame}" fill="${s.lin([[0, '#eafff6'], [0.6, '#6fe0b8'], [1, '#2fb58a']])}"/>`);
  }
  // stairs up to the gate
  let steps = '';
  for (let i = 0; i < 6; i++) {
    const y = gy + i * 14, w = 150 + i * 34;
    steps += `<rect x="${gx - w}" y="${y}" width="${w * 2}" height="14" fill="${i % 2 ? '#141c1b' : '#1b2624'}"/><path d="M${gx - w} ${y} L${gx + w} ${y}" stroke="#6fe0b8" stroke-opacity="${r1((0.45 - i * 0.06) * 100) / 100}" stroke-width="1.5"/>`;
  }
  s.add(steps);
  s.fog(600, 120, '#2fb58a', 0.22);
  s.motes(40, 380, 900, 120, 560, '#a8f5d8', 1.6);
  s.vignette(0.75);
  return s.svg();
}

// Arena: a broken amphitheatre at red sunset, banners on its rim.
function sceneArena() {
  const s = new Scene(1280, 640, 41);
  s.sky([[0, '#0c0608'], [0.35, '#361014'], [0.62, '#8a2a1a'], [0.8, '#d0602a'], [1, '#3a140c']]);
  s.stars(40, 160);
  s.glow(300, 400, 420, 300, '#ff8a40', 0.45);
  s.add(`<circle cx="300" cy="400" r="84" fill="${s.rad([[0, '#fff0c0'], [0.6, '#ffb060'], [1, '#e0582a']])}"/>`);
  s.clouds(140, 460, '#30080c', 0.7, 21, 0.0016, 0.013, 1.1);
  const hills = s.ridge(470, 60, 0.5, 7);
  s.layer(hills, '#3a1014', '#ff9a60', 0.3);
  const cx = 700, R = 500;
  const yTop = (x) => 250 + 90 * ((x - cx) / R) ** 2;
  const yBot = (x) => 575 + 25 * ((x - cx) / R) ** 2;
  // rim with a broken stretch on the right
  const top = [];
  for (let x = cx - R; x <= cx + R; x += 10) {
    let y = yTop(x);
    if (x > cx + 170 && x < cx + 420) y += 40 + 70 * Math.sin(((x - cx - 170) / 250) * Math.PI) + (s.rng() - 0.5) * 24;
    top.push([x, y]);
  }
  const wall = [...top, [cx + R, yBot(cx + R) + 60], [cx - R, yBot(cx - R) + 60]];
  s.add(`<polygon points="${pts(wall)}" fill="${s.lin([[0, '#3a1a16'], [1, '#120807']])}"/>`);
  // arched openings in three tiers, narrowing toward the sides
  const lit = s.lin([[0, '#ffd08a'], [1, '#c0441c']]);
  const through = s.lin([[0, '#c8562a'], [1, '#6a1e14']]);
  let tiers = '';
  for (let j = 0; j < 3; j++) {
    for (let i = -9; i <= 9; i++) {
      const th = (i / 9.6) * (Math.PI / 2) * 0.92;
      const x = cx + Math.sin(th) * R, w = 30 * Math.cos(th) + 4;
      const yt = yTop(x), yb = yBot(x), H = yb - yt;
      const y = yt + H * (0.12 + j * 0.3), h = H * 0.2;
      const broken = top.find((p) => Math.abs(p[0] - x) < 6);
      if (broken && broken[1] > y - 6) continue;
      tiers += `<path d="${roundArch(x - w / 2, y, w, h)}" fill="${j === 2 ? lit : through}"${j === 2 ? '' : ' fill-opacity=".85"'}/>`;
    }
  }
  s.add(tiers);
  let ledges = '';
  for (let j = 1; j < 3; j++) {
    const line = [];
    for (let x = cx - R; x <= cx + R; x += 20) line.push([x, yTop(x) + (yBot(x) - yTop(x)) * (0.08 + j * 0.3)]);
    ledges += `<polyline points="${pts(line)}"/>`;
  }
  s.add(`<g fill="none" stroke="#7a3a26" stroke-opacity=".6" stroke-width="2">${ledges}</g>`);
  // banners
  let banners = '';
  for (const x of [cx - 420, cx - 260, cx - 90, cx + 90, cx + 460]) {
    const y = yTop(x);
    banners += `<rect x="${x - 1.5}" y="${y - 70}" width="3" height="72" fill="#120807"/><path d="M${x + 1} ${y - 66} L${x + 26} ${y - 66} L${x + 26} ${y - 20} L${x + 13} ${y - 30} L${x + 1} ${y - 20} Z" fill="#8a1e1a" stroke="#e2b54e" stroke-width="1.2"/>`;
  }
  s.add(banners);
  s.fog(590, 80, '#e0703a', 0.3);
  const ground = s.ridge(600, 30, 0.5, 7);
  s.layer(ground, s.lin([[0, '#1a0b08'], [1, '#070303']]));
  // spears and a fallen shield in the foreground
  let fg = '';
  for (const [x, a, l] of [[110, -8, 260], [150, 6, 230], [1160, 10, 250], [1200, -5, 280]]) {
    fg += `<g transform="translate(${x} 650) rotate(${a})"><rect x="-2.5" y="${-l}" width="5" height="${l}"/><path d="M-7 ${-l} L0 ${-l - 30} L7 ${-l} Z"/></g>`;
  }
  s.add(`<g fill="#050303">${fg}</g>`);
  s.motes(30, 200, 1100, 300, 620, '#ffb070', 1.5);
  s.vignette(0.75);
  return s.svg();
}

// Battleground blitz: a storm over banners and a lone watchtower.
function sceneBlitz() {
  const s = new Scene(1280, 640, 53);
  s.sky([[0, '#04060c'], [0.45, '#0e1a30'], [0.75, '#1e3252'], [1, '#0a1020']]);
  s.clouds(0, 420, '#35507a', 0.8, 33, 0.0024, 0.008, 1.05);
  s.glow(880, 120, 380, 260, '#9dcbf5', 0.35);
  // the bolt, with branches
  const bolt = (x, y, x1, y1, n) => {
    const p = [[x, y]];
    for (let i = 1; i <= n; i++) p.push([x + ((x1 - x) * i) / n + (s.rng() - 0.5) * 50, y + ((y1 - y) * i) / n]);
    p[n] = [x1, y1];
    return p;
  };
  const main = bolt(860, 0, 930, 430, 11);
  const br1 = bolt(main[4][0], main[4][1], main[4][0] + 140, main[4][1] + 120, 5);
  const br2 = bolt(main[7][0], main[7][1], main[7][0] - 110, main[7][1] + 90, 4);
  const lines = [main, br1, br2].map((p, i) => `<polyline points="${pts(p)}" stroke-width="${i ? 2 : 3.6}"/>`).join('');
  s.add(`<g fill="none" stroke="#9dcbf5" stroke-linejoin="round" filter="${s.blur(7)}" opacity=".9">${lines.replace(/stroke-width="[\d.]+"/g, 'stroke-width="12"')}</g>`);
  s.add(`<g fill="none" stroke="#f4faff" stroke-linejoin="round">${lines}</g>`);
  const far = s.ridge(440, 90, 0.55, 8);
  s.layer(far, s.lin([[0, '#1a2a44'], [1, '#111c30']]), '#9dcbf5', 0.35);
  s.fog(470, 80, '#5a7aa8', 0.3);
  const mid = s.ridge(500, 70, 0.52, 8, (t) => -70 * Math.exp(-(((t - 0.24) / 0.12) ** 2)));
  s.layer(mid, s.lin([[0, '#101a2c'], [1, '#0a101c']]));
  // watchtower on the left hill
  const tx = 300, ty = s.at(mid, 300) + 4;
  s.add(`<g fill="#0a101c"><path d="M${tx - 26} ${ty} L${tx - 18} ${ty - 150} L${tx + 18} ${ty - 150} L${tx + 26} ${ty} Z"/><rect x="${tx - 28}" y="${ty - 168}" width="56" height="20"/>${[0, 2, 4, 6].map((i) => `<rect x="${tx - 28 + i * 8}" y="${ty - 176}" width="8" height="9"/>`).join('')}</g>`);
  s.add(`<rect x="${tx - 5}" y="${ty - 140}" width="10" height="16" rx="5" fill="#ffd58a"/>`);
  s.glow(tx, ty - 132, 34, 34, '#ffb35a', 0.45);
  // banners on poles
  let flags = '';
  for (const [x, c] of [[520, '#5aa6e6'], [640, '#e2b54e'], [1040, '#5aa6e6'], [1150, '#e0584b']]) {
    const y = s.at(mid, x) + 2;
    flags += `<rect x="${x - 2}" y="${y - 120}" width="4" height="122" fill="#070b14"/><path d="M${x + 2} ${y - 118} Q${x + 30} ${y - 126} ${x + 58} ${y - 112} Q${x + 46} ${y - 100} ${x + 58} ${y - 86} Q${x + 30} ${y - 98} ${x + 2} ${y - 88} Z" fill="${c}" fill-opacity=".85" stroke="#070b14" stroke-width="1.5"/>`;
  }
  s.add(flags);
  s.fog(560, 90, '#2a4066', 0.35);
  const fore = s.ridge(600, 40, 0.5, 7);
  s.layer(fore, '#04060a');
  // rain
  let rain = '';
  for (let i = 0; i < 260; i++) {
    const x = s.rng() * 1400 - 60, y = s.rng() * 640, l = 14 + s.rng() * 22;
    rain += `<path d="M${r1(x)} ${r1(y)} l${r1(-l * 0.3)} ${r1(l)}"/>`;
  }
  s.add(`<g stroke="#9dcbf5" stroke-opacity=".16" stroke-width="1">${rain}</g>`);
  s.vignette(0.75);
  return s.svg();
}

// Realm status: a citadel on a peak sending a beacon into the stars.
function sceneStatus() {
  const s = new Scene(1280, 640, 61);
  s.sky([[0, '#04040a'], [0.5, '#0c0c1e'], [0.8, '#1e1830'], [1, '#2a1a24']]);
  s.clouds(0, 420, '#6a5a8a', 0.28, 44, 0.003, 0.006, 1.2);
  s.stars(280, 520);
  const cx = 640, top = 330, k = 1.1;
  const far = s.ridge(430, 150, 0.6, 8);
  s.layer(far, s.lin([[0, '#221b34'], [1, '#15101f']]), '#b0a0d0', 0.3);
  s.fog(470, 90, '#4a3a5a', 0.35);
  const range = s.ridge(500, 110, 0.58, 8, (t) => -90 * Math.exp(-(((t - 0.5) / 0.25) ** 2)));
  s.layer(range, s.lin([[0, '#17122a'], [1, '#0c0914']]), '#b0a0d0', 0.2);
  const rock = crag(s.rng, cx, top, 90, 650, 260);
  // the beacon leaves the keep's spire and climbs into the stars
  const bt = top - (122 + 13 * 3.4 + 10) * k;
  s.add(`<polygon points="${pts([[cx - 4, bt], [cx - 70, 0], [cx + 70, 0], [cx + 4, bt]])}" fill="${s.lin([[0, '#f6d98a', 0.05], [1, '#f6d98a', 0.4]])}" filter="${s.blur(12)}"/>`);
  s.add(`<polygon points="${pts([[cx - 1.5, bt], [cx - 8, 0], [cx + 8, 0], [cx + 1.5, bt]])}" fill="${s.lin([[0, '#fff4cc', 0.15], [0.7, '#fff4cc', 0.7], [1, '#fffaf0', 1]])}"/>`);
  s.glow(cx, bt + 4, 60, 60, '#fff0c0', 0.8);
  s.glow(cx, top - 60, 260, 200, '#f6d98a', 0.22);
  const c = castle(s.rng, cx + 6 * k, top + 4, k);
  s.add(`<g fill="#0d0a14">${c.sil}</g>`);
  s.add(`<g fill="${s.lin([[0, '#1c1530'], [0.5, '#0f0b18'], [1, '#0b0812']], 0, 0, 1, 0)}">${rock.shape}</g><g fill="none" stroke="#c8b8e8" stroke-opacity=".3" stroke-width="1.3">${rock.rim}</g>`);
  s.add(`<g fill="#ffb35a" filter="${s.blur(3)}">${c.win}</g><g fill="#ffd58a">${c.win}</g>`);
  s.fog(590, 90, '#3a2a40', 0.4);
  const fore = s.ridge(615, 30, 0.5, 7);
  s.layer(fore, '#050408');
  s.pines(0, 300, (x) => s.at(fore, x), 40, 110, '#050408');
  s.pines(980, 1280, (x) => s.at(fore, x), 40, 110, '#050408');
  s.vignette(0.7);
  return s.svg();
}

// A season's landing: the river valley at last light.
function sceneValley() {
  const s = new Scene(1280, 640, 71);
  s.sky([[0, '#0a0812'], [0.32, '#2a1630'], [0.55, '#7a3a3a'], [0.68, '#d08a4a'], [0.74, '#f0c070'], [1, '#3a2418']]);
  s.stars(70, 220);
  s.clouds(120, 420, '#f0a060', 0.45, 52, 0.0016, 0.012);
  s.glow(640, 470, 560, 160, '#ffd08a', 0.6);
  s.add(`<circle cx="640" cy="470" r="34" fill="#fff2c8"/>`);
  const V = (d, w) => (t) => -d * Math.min(1, Math.pow(Math.abs(t - 0.5) / w, 1.5)) + d * 0.3;
  const far = s.ridge(470, 90, 0.55, 8, V(170, 0.45));
  s.layer(far, s.lin([[0, '#6a3a40'], [1, '#3a2028']]), '#ffd08a', 0.5);
  s.fog(480, 50, '#f0b070', 0.35);
  // distant spire at the end of the valley
  const keep = castle(s.rng, 700, 478, 0.42);
  s.add(`<g fill="#3a2028">${keep.sil}</g><g fill="#ffd58a">${keep.win}</g>`);
  const mid = s.ridge(510, 80, 0.55, 8, V(230, 0.42));
  s.layer(mid, s.lin([[0, '#2a1620'], [1, '#1a0e14']]), '#f0a060', 0.3);
  // river winding to the viewer, reflecting the sky
  const riverL = [], riverR = [];
  for (let i = 0; i <= 24; i++) {
    const t = i / 24, y = 488 + 152 * t * t;
    const x = 640 + Math.sin(t * 5.2) * 150 * t, w = 4 + 170 * t * t;
    riverL.push([x - w, y]);
    riverR.push([x + w, y]);
  }
  s.add(`<polygon points="${pts([...riverL, ...riverR.reverse()])}" fill="${s.lin([[0, '#ffe2a0'], [0.4, '#d08a4a'], [1, '#3a2030']])}"/>`);
  // village lights along the banks
  let lights = '';
  for (let i = 0; i < 18; i++) {
    const t = 0.2 + s.rng() * 0.5, y = 488 + 152 * t * t;
    const x = 640 + Math.sin(t * 5.2) * 150 * t + (s.rng() < 0.5 ? -1 : 1) * (30 + 200 * t * t + s.rng() * 40);
    lights += `<circle cx="${r1(x)}" cy="${r1(y)}" r="5" fill-opacity=".25"/><circle cx="${r1(x)}" cy="${r1(y)}" r="1.6"/>`;
  }
  s.add(`<g fill="#ffd58a">${lights}</g>`);
  const ease = (v) => (v <= 0 ? 0 : v >= 1 ? 1 : v * v * (3 - 2 * v));
  const nearL = s.ridge(560, 60, 0.5, 7, (t) => -60 + t * 60 + 260 * ease((t - 0.33) / 0.14));
  const nearR = s.ridge(560, 60, 0.5, 7, (t) => -40 - Math.max(0, t - 0.62) * 100 + 260 * ease((0.7 - t) / 0.14));
  s.layer(nearL, '#0c0709');
  s.layer(nearR, '#0c0709');
  s.pines(0, 480, (x) => s.at(nearL, x), 50, 120, '#0c0709', 1.1);
  s.pines(820, 1280, (x) => s.at(nearR, x), 50, 130, '#0c0709', 1.1);
  s.vignette(0.7);
  return s.svg();
}

// ---------------------------------------------------------------- jobs

const jobs = [];
const job = (out, w, h, svg, alpha = true) => jobs.push({ out, w, h, svg, alpha });

job('art/logo/emblem.webp', 264, 264, emblem());
job('art/screens/home.webp', 1280, 800, sceneHome(), false);
job('art/screens/launcher.webp', 1280, 800, sceneLauncher(), false);
job('art/screens/mythic.webp', 1280, 640, sceneMythic(), false);
job('art/screens/arena.webp', 1280, 640, sceneArena(), false);
job('art/screens/blitz.webp', 1280, 640, sceneBlitz(), false);
job('art/screens/status.webp', 1280, 640, sceneStatus(), false);
job('art/maps/980.webp', 1280, 640, sceneValley(), false);
CLASSES.forEach(([hue, sym], i) => job(`art/icons/class-${i + 1}.webp`, 128, 128, medallion(hue, sym)));
for (const name of ['account', 'settings', 'repair', 'logs']) job(`art/icons/${name}.webp`, 64, 64, goldIcon(ICONS[name]()));
for (const name of ['mode-mythic', 'mode-blitz', 'arena-1v1', 'arena-2v2', 'arena-3v3', 'arena-shuffle']) job(`art/icons/${name}.webp`, 64, 64, modeIcon(name));
job('art/medals/gold.webp', 96, 96, medal(1, GOLD, '#8a1e1a'));
job('art/medals/silver.webp', 96, 96, medal(2, SILVER, '#1f3a6a'));
job('art/medals/bronze.webp', 96, 96, medal(3, BRONZE, '#24503a'));
for (const [name, cfg] of Object.entries(RANKS)) job(`ranks/${name}.webp`, 192, 192, rankBadge(cfg));

// ---------------------------------------------------------------- convert

const only = process.argv.slice(2);
const keep = process.env.ART_KEEP_SVG; // folder that keeps the SVG sources, to look at
const tmp = mkdtempSync(join(tmpdir(), 'duskhollow-art-'));
let total = 0;
try {
  for (const j of jobs) {
    if (only.length && !only.some((o) => j.out.includes(o))) continue;
    const base = j.out.replace(/[/.]/g, '_');
    const svgPath = join(tmp, `${base}.svg`), pngPath = join(tmp, `${base}.png`);
    writeFileSync(svgPath, j.svg);
    if (keep) { mkdirSync(keep, { recursive: true }); copyFileSync(svgPath, join(keep, `${base}.svg`)); }
    execFileSync('rsvg-convert', ['-w', String(j.w), '-h', String(j.h), '-o', pngPath, svgPath]);
    const out = join(STATIC, j.out);
    mkdirSync(dirname(out), { recursive: true });
    const args = ['-quiet', '-q', '80', '-m', '6'];
    if (j.alpha) args.push('-alpha_q', '85', '-sharp_yuv', '-exact');
    execFileSync('cwebp', [...args, pngPath, '-o', out]);
    const size = statSync(out).size;
    total += size;
    console.log(`${j.out.padEnd(32)} ${j.w}x${j.h}  ${(size / 1024).toFixed(1)} KiB`);
  }
  if (!only.length || only.includes('favicon')) {
    const svgPath = join(tmp, 'favicon.svg'), out = join(STATIC, 'favicon.png');
    writeFileSync(svgPath, emblem({ fine: false }));
    mkdirSync(STATIC, { recursive: true });
    execFileSync('rsvg-convert', ['-w', '64', '-h', '64', '-o', out, svgPath]);
    const size = statSync(out).size;
    total += size;
    console.log(`${'favicon.png'.padEnd(32)} 64x64  ${(size / 1024).toFixed(1)} KiB`);
  }
} finally {
  rmSync(tmp, { recursive: true, force: true });
}
console.log(`total: ${(total / 1024).toFixed(1)} KiB (${total} bytes)`);
