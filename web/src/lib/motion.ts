// Decorative motion (the embers, the status-dot ping, the emblem, the glows) runs on one slow clock
// of its own instead of the view's 60 Hz: each frame of these repaints part of the page, and under
// software rendering that cost the whole launcher more than a core. The animations stay as the
// style sheet writes them; they are paused and moved on a few times a second, and while the window
// has no focus they stay where they are. Reduced motion removes them in the style sheet.

/** Frames a second of decorative motion. */
export const MOTION_FPS = 12;

const DECORATIVE = /(^|-)(rise|ping|float|shimmer|glow|sweep|badge)$/;
// Slow swells of light and the emblem's float look the same at half the rate, and they repaint
// large boxes (the headline, the action bar), so they move on every other frame.
const SLOW = /(^|-)(float|shimmer|glow|badge)$/;

interface Stepped {
	animationName?: string;
	currentTime: CSSNumberish | null;
	playState: string;
	pause(): void;
}

export function isDecorative(a: Partial<Stepped>): boolean {
	return typeof a.animationName === 'string' && DECORATIVE.test(a.animationName);
}

// Time owed to slow animations since they last moved.
const owed = new WeakMap<Stepped, number>();

/** Moves every decorative animation on by `elapsed` milliseconds, pausing any that still run by themselves. */
export function stepAnimations(animations: readonly Stepped[], elapsed: number, frame = 0): void {
	for (const a of animations) {
		if (!isDecorative(a)) continue;
		if (a.playState !== 'paused') a.pause();
		if (elapsed === 0) continue;
		let step = elapsed;
		if (SLOW.test(a.animationName ?? '')) {
			step += owed.get(a) ?? 0;
			if (frame % 2 === 1) {
				owed.set(a, step);
				continue;
			}
			owed.delete(a);
		}
		a.currentTime = (Number(a.currentTime) || 0) + step;
	}
}

/** Drives the decorative animations of `doc` while its window has focus; returns the stop. */
export function startMotion(win: Window = window): () => void {
	const doc = win.document;
	let timer: ReturnType<typeof setInterval> | undefined;
	let last = 0;
	let frame = 0;
	const tick = () => {
		const now = win.performance.now();
		stepAnimations(doc.getAnimations() as unknown as Stepped[], now - last, frame++);
		last = now;
	};
	const hold = () => stepAnimations(doc.getAnimations() as unknown as Stepped[], 0);
	const update = () => {
		const moving = doc.hasFocus() && doc.visibilityState === 'visible';
		if (moving && timer === undefined) {
			last = win.performance.now();
			timer = setInterval(tick, 1000 / MOTION_FPS);
		} else if (!moving && timer !== undefined) {
			clearInterval(timer);
			timer = undefined;
		}
		hold();
	};
	// A page shown meanwhile brings new animations; they are held at once, focused or not.
	win.addEventListener('focus', update);
	win.addEventListener('blur', update);
	doc.addEventListener('visibilitychange', update);
	doc.addEventListener('animationstart', hold);
	update();
	return () => {
		clearInterval(timer);
		doc.removeEventListener('animationstart', hold);
		win.removeEventListener('focus', update);
		win.removeEventListener('blur', update);
		doc.removeEventListener('visibilitychange', update);
	};
}
