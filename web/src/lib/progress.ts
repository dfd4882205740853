// Install-progress events as figures: the download speed, and the batches in which events reach
// the page's state.
import type { GameState } from './game.svelte';
import type { Progress } from './types';

export type Timed = readonly [Progress, number];

const SAMPLE_MS = 500;

/** Download speed from the byte counts of a phase, sampled at most every 500 ms and smoothed. */
export class SpeedSampler {
	#phase = '';
	#time = 0;
	#bytes = 0;
	speed = 0;

	/** Takes one event and answers the speed after it. */
	next(p: Progress, now: number): number {
		if (p.phase !== this.#phase) {
			this.#phase = p.phase;
			this.#time = now;
			this.#bytes = p.doneBytes;
			this.speed = 0;
		} else if (p.doneBytes < this.#bytes) {
			// A file fetched again after a wrong digest takes its bytes back: no negative rate.
			this.#time = now;
			this.#bytes = p.doneBytes;
			this.speed *= 0.7;
		} else if (now - this.#time >= SAMPLE_MS) {
			const rate = ((p.doneBytes - this.#bytes) * 1000) / (now - this.#time);
			this.speed = this.speed === 0 ? rate : 0.7 * this.speed + 0.3 * rate;
			this.#time = now;
			this.#bytes = p.doneBytes;
		}
		return this.speed;
	}
}

/** Events arriving faster than this are handed on together. */
export const PROGRESS_BATCH_MS = 50;

/** Collects events and hands them on in arrival order, at most once per PROGRESS_BATCH_MS. */
export class ProgressQueue {
	#pending: Timed[] = [];
	#timer: ReturnType<typeof setTimeout> | undefined;

	constructor(
		private readonly deliver: (events: readonly Timed[]) => void,
		private readonly clock: () => number = () => performance.now()
	) {}

	push(p: Progress): void {
		this.#pending.push([p, this.clock()]);
		this.#timer ??= setTimeout(() => this.flush(), PROGRESS_BATCH_MS);
	}

	/** Hands the queued events on now. */
	flush(): void {
		clearTimeout(this.#timer);
		this.#timer = undefined;
		const events = this.#pending.splice(0);
		if (events.length) this.deliver(events);
	}
}

/** Seconds left at the current speed; null while it cannot be told. */
export function timeLeft(s: { progress: Progress | null; speed: number }): number | null {
	const p = s.progress;
	if (!p || !p.totalBytes || s.speed < 1024) return null;
	const left = (p.totalBytes - p.doneBytes) / s.speed;
	// while bytes remain, never "0 s left"
	return Number.isFinite(left) && left > 0 ? Math.max(left, 1) : null;
}

/** Done and total bytes of the download under way, counted against its whole when one is known. */
export function downloadShare(s: Pick<GameState, 'progress'> & Partial<Pick<GameState, 'whole' | 'task'>>): { done: number; total: number } | null {
	const p = s.progress;
	if (!p) return null;
	const total = s.task === 'sync' && p.phase === 'download' ? Math.max(s.whole ?? 0, p.totalBytes) : p.totalBytes;
	return { done: total - p.totalBytes + p.doneBytes, total };
}

export function percentOf(s: Pick<GameState, 'progress'> & Partial<Pick<GameState, 'whole' | 'task'>>): number {
	const share = downloadShare(s);
	return share && share.total > 0 ? Math.floor((share.done / share.total) * 100) : 0;
}
