// Decorative motion (the embers, the status-dot ping, the emblem, the glows, the update dot) runs on
// one slow clock of its own instead of the view's 60 Hz. Without a GPU the view draws without
// compositing, and each of its frames repaints the bounding box of everything that changed in it,
// whatever lies in between; a frame also has a fixed cost about that of a small box. So:
// - everything that sits together with the embers moves on the same tick: one repaint a tick;
// - what sits far from them (the notice badge, the update dot) moves on ticks of its own, since
//   a repaint holding both would span the page;
// - a move hidden behind an opaque box (marked data-covers), before and after, is not drawn: the
//   animation's own time goes on, and it is drawn where it is once it comes out;
// - nothing moves, and no timer runs, while the window is hidden, covered or not focused, or
//   while the page shows no decorative animation;
// - a held animation is taken off the document's timeline: WebKit otherwise keeps its 60 Hz
//   frame clock (a wake-up of both processes each frame) running for as long as the clock ticks,
//   which cost more than the repaints themselves.
// The animations stay as the style sheet writes them; reduced motion removes them there.

/** Frames a second of decorative motion. */
export const MOTION_FPS = 8;
/** Animations drawn apart move once every this many ticks, half-way between two ticks. */
export const APART_EVERY = 3;

const DECORATIVE = /(^|-)(rise|ping|float|shimmer|glow|sweep|badge|pulse)$/;
const APART = /(^|-)(badge|pulse)$/;

export type Lane = 'together' | 'apart';

interface Stepped {
	animationName?: string;
	currentTime: CSSNumberish | null;
	playState: string;
	timeline?: object | null;
	effect?: { target?: Element | null } | null;
	pause(): void;
}

export interface Box {
	left: number;
	top: number;
	right: number;
	bottom: number;
}

/** Where an animated box is at a given time of its animation, in the window; null where it is clipped away. */
export type Path = (time: number) => Box | null;

const paths = new WeakMap<Element, Path>();
// Time an animation has run for while its moves were not drawn.
const owed = new WeakMap<Stepped, number>();

/** Lets the clock skip the moves of `el` that nobody would see; returns the end of it. */
export function tracePath(el: Element, path: Path): () => void {
	paths.set(el, path);
	return () => paths.delete(el);
}

function inside(box: Box, cover: Box): boolean {
	return box.left >= cover.left && box.right <= cover.right && box.top >= cover.top && box.bottom <= cover.bottom;
}

function seen(box: Box | null, covers: readonly Box[]): boolean {
	return box !== null && !covers.some((c) => inside(box, c));
}

export function isDecorative(a: Partial<Stepped>): boolean {
	return typeof a.animationName === 'string' && DECORATIVE.test(a.animationName);
}

export function laneOf(a: Partial<Stepped>): Lane {
	return APART.test(a.animationName ?? '') ? 'apart' : 'together';
}

/**
 * Moves the decorative animations of one lane on by `elapsed` milliseconds and pauses every
 * decorative one, off the document's timeline. A move whose box is hidden behind one of `covers`
 * before and after is kept back.
 */
export function stepAnimations(animations: readonly Stepped[], elapsed: number, lane: Lane = 'together', covers: readonly Box[] = []): void {
	const moves: [Stepped, number][] = [];
	// every position is read before any is written: a write between two reads would have the view
	// work its styles out again for each
	for (const a of animations) {
		if (!isDecorative(a)) continue;
		if (a.playState !== 'paused') a.pause();
		if (a.timeline) a.timeline = null;
		if (elapsed === 0 || laneOf(a) !== lane) continue;
		const from = (Number(a.currentTime) || 0) + (owed.get(a) ?? 0);
		const to = from + elapsed;
		const target = a.effect?.target;
		const path = target ? paths.get(target) : undefined;
		if (path && covers.length > 0 && !seen(path(from), covers) && !seen(path(to), covers)) {
			owed.set(a, to - (Number(a.currentTime) || 0));
			continue;
		}
		moves.push([a, to]);
	}
	for (const [a, to] of moves) {
		owed.delete(a);
		a.currentTime = to;
	}
}

/** The boxes that hide what is behind them, in the window; data-covers gives how far in from the edges (rounded corners). */
function coversOf(doc: Document): Box[] {
	return Array.from(doc.querySelectorAll<HTMLElement>('[data-covers]'), (el) => {
		const r = el.getBoundingClientRect();
		const inset = Number(el.dataset.covers) || 0;
		return { left: r.left + inset, top: r.top + inset, right: r.right - inset, bottom: r.bottom - inset };
	});
}

/** Reports whether the window is wholly covered by others; returns the end of the reports. */
export type CoverWatch = (report: (covered: boolean) => void) => () => void;

/**
 * Drives the decorative animations of `win`'s document while the window is shown, focused and not
 * covered; returns the stop.
 */
export function startMotion(win: Window = window, watchCover?: CoverWatch): () => void {
	const doc = win.document;
	const period = 1000 / MOTION_FPS;
	let timer: ReturnType<typeof setInterval> | undefined;
	let apartTimer: ReturnType<typeof setTimeout> | undefined;
	let covered = false;
	let last = 0;
	let lastApart = 0;
	let tick = 0;

	const decorative = () => (doc.getAnimations() as unknown as Stepped[]).filter(isDecorative);
	const moving = () => doc.visibilityState === 'visible' && doc.hasFocus() && !covered;

	const stopTimers = () => {
		clearInterval(timer);
		clearTimeout(apartTimer);
		timer = apartTimer = undefined;
	};
	const stepApart = () => {
		apartTimer = undefined;
		const now = win.performance.now();
		stepAnimations(decorative(), now - lastApart, 'apart');
		lastApart = now;
	};
	const onTick = () => {
		const list = decorative();
		if (list.length === 0) {
			stopTimers(); // an animation that starts later starts the clock again
			return;
		}
		const now = win.performance.now();
		stepAnimations(list, now - last, 'together', coversOf(doc));
		last = now;
		if (++tick % APART_EVERY === 0 && apartTimer === undefined && list.some((a) => laneOf(a) === 'apart'))
			apartTimer = setTimeout(stepApart, period / 2);
	};
	const update = () => {
		const list = decorative();
		stepAnimations(list, 0); // held wherever the clock is not moving them
		if (moving() && list.length > 0) {
			if (timer === undefined) {
				last = lastApart = win.performance.now();
				timer = setInterval(onTick, period);
			}
		} else {
			stopTimers();
		}
	};

	const stopCover = watchCover?.((c) => {
		covered = c;
		update();
	});
	// A page shown meanwhile brings new animations; they are held at once, moving or not.
	win.addEventListener('focus', update);
	win.addEventListener('blur', update);
	doc.addEventListener('visibilitychange', update);
	doc.addEventListener('animationstart', update);
	update();
	return () => {
		stopTimers();
		stopCover?.();
		doc.removeEventListener('animationstart', update);
		doc.removeEventListener('visibilitychange', update);
		win.removeEventListener('focus', update);
		win.removeEventListener('blur', update);
	};
}
