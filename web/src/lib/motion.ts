// Decorative motion (the embers, the status-dot ping, the emblem, the glows, the update dot) runs on
// one slow clock of its own instead of the view's 60 Hz. Without a GPU the view draws without
// compositing, and each of its frames repaints the bounding box of everything that changed in it,
// whatever lies in between; a frame also has a fixed cost about that of a small box. So:
// - everything that sits together with the embers moves on the same tick: one repaint a tick;
// - what sits far from them (the notice badge, the update dot) moves on ticks of its own, since
//   a repaint holding both would span the page;
// - nothing moves, and no timer runs, while the window is hidden, covered or not focused, or
//   while the page shows no decorative animation.
// The animations stay as the style sheet writes them; reduced motion removes them there.

/** Frames a second of decorative motion. */
export const MOTION_FPS = 10;
/** Animations drawn apart move once every this many ticks, half-way between two ticks. */
export const APART_EVERY = 3;

const DECORATIVE = /(^|-)(rise|ping|float|shimmer|glow|sweep|badge|pulse)$/;
const APART = /(^|-)(badge|pulse)$/;

export type Lane = 'together' | 'apart';

interface Stepped {
	animationName?: string;
	currentTime: CSSNumberish | null;
	playState: string;
	pause(): void;
}

export function isDecorative(a: Partial<Stepped>): boolean {
	return typeof a.animationName === 'string' && DECORATIVE.test(a.animationName);
}

export function laneOf(a: Partial<Stepped>): Lane {
	return APART.test(a.animationName ?? '') ? 'apart' : 'together';
}

/** Moves the decorative animations of one lane on by `elapsed` milliseconds; pauses every decorative one. */
export function stepAnimations(animations: readonly Stepped[], elapsed: number, lane: Lane = 'together'): void {
	for (const a of animations) {
		if (!isDecorative(a)) continue;
		if (a.playState !== 'paused') a.pause();
		if (elapsed === 0 || laneOf(a) !== lane) continue;
		a.currentTime = (Number(a.currentTime) || 0) + elapsed;
	}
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
		stepAnimations(list, now - last, 'together');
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
