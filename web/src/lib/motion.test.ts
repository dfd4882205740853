import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { APART_EVERY, isDecorative, laneOf, MOTION_FPS, startMotion, stepAnimations, tracePath } from './motion';

class FakeAnimation {
	playState = 'running';
	timeline: object | null = {};
	effect: { target: Element } | null = null;
	constructor(
		public animationName: string,
		public currentTime: number | null = 0
	) {}
	pause() {
		this.playState = 'paused';
	}
}

/** A window and document as far as the clock looks at them; time is vitest's fake clock. */
class FakeWindow {
	private listeners = new Map<string, Set<() => void>>();
	focused = true;
	animations: FakeAnimation[] = [];
	performance = { now: () => Date.now() };
	document = {
		visibilityState: 'visible' as 'visible' | 'hidden',
		hasFocus: () => this.focused,
		getAnimations: () => this.animations,
		querySelectorAll: () => [],
		addEventListener: (e: string, f: () => void) => this.on(e, f),
		removeEventListener: (e: string, f: () => void) => this.listeners.get(e)?.delete(f)
	};
	addEventListener = (e: string, f: () => void) => this.on(e, f);
	removeEventListener = (e: string, f: () => void) => this.listeners.get(e)?.delete(f);
	private on(e: string, f: () => void) {
		if (!this.listeners.has(e)) this.listeners.set(e, new Set());
		this.listeners.get(e)!.add(f);
	}
	fire(e: string) {
		for (const f of this.listeners.get(e) ?? []) f();
	}
	listening() {
		return [...this.listeners.values()].reduce((n, s) => n + s.size, 0);
	}
}

const PERIOD = 1000 / MOTION_FPS;
// timers run on whole milliseconds; a lost or extra tick would be a whole period off
const SLACK = PERIOD / 10;

describe('decorative motion', () => {
	it.each([
		['rise', true, 'together'],
		['svelte-1x2y3z-float', true, 'together'],
		['ping', true, 'together'],
		['svelte-abc-glow', true, 'together'],
		['svelte-abc-badge', true, 'apart'],
		['svelte-abc-pulse', true, 'apart'],
		['spin', false, 'together'],
		['stripes', false, 'together'],
		['enter', false, 'together'],
		['svelte-abc-sheen', false, 'together'],
		['uprise-not', false, 'together']
	])('%s is decorative: %s, moves %s', (name, decorative, lane) => {
		expect(isDecorative({ animationName: name })).toBe(decorative);
		if (decorative) expect(laneOf({ animationName: name })).toBe(lane);
	});

	it('holds every decorative animation, moves one lane by the elapsed time and leaves the others running', () => {
		const ember = new FakeAnimation('rise', null);
		const badge = new FakeAnimation('svelte-a-badge', 5);
		const spinner = new FakeAnimation('spin', 10);
		stepAnimations([ember, badge, spinner], 0);
		expect([ember.playState, badge.playState]).toEqual(['paused', 'paused']);
		expect([ember.timeline, badge.timeline, spinner.timeline]).toEqual([null, null, {}]);
		stepAnimations([ember, badge, spinner], 66.5);
		stepAnimations([ember, badge, spinner], 66.5);
		stepAnimations([ember, badge, spinner], 40, 'apart');
		expect([ember.currentTime, badge.currentTime]).toEqual([133, 45]);
		expect(spinner).toMatchObject({ playState: 'running', currentTime: 10 });
	});
});

describe('moves nobody sees', () => {
	it('are kept back while hidden behind a cover before and after, and drawn where the spark is once out', () => {
		const el = {} as Element;
		const spark = new FakeAnimation('rise');
		spark.effect = { target: el };
		// rises a pixel a millisecond from the bottom at 100; below 100 the layer clips it away
		const untrace = tracePath(el, (t) => (t < 0 ? null : { left: 0, right: 10, top: 90 - t, bottom: 100 - t }));
		const cover = { left: -5, right: 15, top: 20, bottom: 80 };
		const drawn: number[] = [];
		for (const elapsed of [5, 20, 20, 20, 20]) {
			stepAnimations([spark], elapsed, 'together', [cover]);
			drawn.push(spark.currentTime!);
		}
		// 0→5 seen; 5→25 comes in behind the cover; 25→45 and 45→65 wholly behind it; 65→85 out above it
		expect(drawn).toEqual([5, 25, 25, 25, 85]);
		untrace();
		stepAnimations([spark], 10, 'together', [{ left: -100, right: 100, top: -100, bottom: 100 }]);
		expect(spark.currentTime).toBe(95); // no path: always drawn
	});

	it('are drawn as usual when nothing covers the page', () => {
		const el = {} as Element;
		const spark = new FakeAnimation('rise');
		spark.effect = { target: el };
		const untrace = tracePath(el, () => null);
		stepAnimations([spark], 40);
		expect(spark.currentTime).toBe(40);
		untrace();
	});
});

describe('the motion clock', () => {
	let win: FakeWindow;
	beforeEach(() => {
		vi.useFakeTimers();
		win = new FakeWindow();
	});
	afterEach(() => vi.useRealTimers());

	const start = (watch?: Parameters<typeof startMotion>[1]) => startMotion(win as unknown as Window, watch);

	it('moves the embers every tick and what sits apart on ticks of its own, losing no time', () => {
		const ember = new FakeAnimation('rise');
		const badge = new FakeAnimation('svelte-a-badge');
		win.animations = [ember, badge];
		const stop = start();
		const seen: [number, number][] = [[0, 0]];
		for (let i = 0; i < 4 * 2 * APART_EVERY; i++) {
			vi.advanceTimersByTime(PERIOD / 4);
			seen.push([ember.currentTime!, badge.currentTime!]);
		}
		// the badge never moves in the same instant as the embers
		for (let i = 1; i < seen.length; i++) expect(seen[i][0] !== seen[i - 1][0] && seen[i][1] !== seen[i - 1][1]).toBe(false);
		expect(new Set(seen.map((s) => s[1])).size).toBe(2); // moved once, half-way after the third tick
		vi.advanceTimersByTime(PERIOD / 2);
		expect(Math.abs(ember.currentTime! - (2 * APART_EVERY * PERIOD))).toBeLessThanOrEqual(SLACK);
		expect(Math.abs(badge.currentTime! - (2 * APART_EVERY + 0.5) * PERIOD)).toBeLessThanOrEqual(SLACK);
		stop();
		expect(vi.getTimerCount()).toBe(0);
		expect(win.listening()).toBe(0);
	});

	it.each([
		['hidden (minimised)', (w: FakeWindow) => (w.document.visibilityState = 'hidden'), 'visibilitychange'],
		['not focused', (w: FakeWindow) => (w.focused = false), 'blur']
	])('holds still and runs no timer while %s, and goes on from where it was after', (_, leave, event) => {
		const ember = new FakeAnimation('rise');
		win.animations = [ember];
		const stop = start();
		vi.advanceTimersByTime(PERIOD);
		leave(win);
		win.fire(event);
		expect(vi.getTimerCount()).toBe(0);
		vi.advanceTimersByTime(10_000);
		expect(Math.abs(ember.currentTime! - (PERIOD))).toBeLessThanOrEqual(SLACK);
		win.document.visibilityState = 'visible';
		win.focused = true;
		win.fire('focus');
		vi.advanceTimersByTime(PERIOD);
		expect(Math.abs(ember.currentTime! - (2 * PERIOD))).toBeLessThanOrEqual(SLACK);
		stop();
	});

	it('holds still while the shell says the window is covered', () => {
		const ember = new FakeAnimation('rise');
		win.animations = [ember];
		let report: (covered: boolean) => void = () => {};
		const unwatch = vi.fn();
		const stop = start((r) => ((report = r), unwatch));
		report(true);
		expect(vi.getTimerCount()).toBe(0);
		vi.advanceTimersByTime(5 * PERIOD);
		expect(ember.currentTime).toBe(0);
		report(false);
		vi.advanceTimersByTime(PERIOD);
		expect(Math.abs(ember.currentTime! - (PERIOD))).toBeLessThanOrEqual(SLACK);
		stop();
		expect(unwatch).toHaveBeenCalledOnce();
	});

	it('runs no timer while the page has no decorative animation, and starts with the first one', () => {
		const spinner = new FakeAnimation('spin');
		win.animations = [spinner];
		const stop = start();
		expect(vi.getTimerCount()).toBe(0);
		const ember = new FakeAnimation('rise');
		win.animations = [spinner, ember];
		win.fire('animationstart');
		expect(ember.playState).toBe('paused');
		vi.advanceTimersByTime(PERIOD);
		expect(Math.abs(ember.currentTime! - (PERIOD))).toBeLessThanOrEqual(SLACK);
		win.animations = [spinner]; // the page left for one without embers
		vi.advanceTimersByTime(PERIOD);
		expect(vi.getTimerCount()).toBe(0);
		stop();
	});
});
