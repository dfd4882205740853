import { describe, expect, it } from 'vitest';
import { isDecorative, stepAnimations } from './motion';

class FakeAnimation {
	playState = 'running';
	constructor(
		public animationName: string,
		public currentTime: number | null = 0
	) {}
	pause() {
		this.playState = 'paused';
	}
}

describe('decorative motion', () => {
	it.each([
		['rise', true],
		['svelte-1x2y3z-float', true],
		['ping', true],
		['svelte-abc-glow', true],
		['spin', false],
		['stripes', false],
		['enter', false],
		['svelte-abc-sheen', false],
		['uprise-not', false]
	])('%s is decorative: %s', (name, decorative) => {
		expect(isDecorative({ animationName: name })).toBe(decorative);
	});

	it('holds decorative animations and moves them on by the elapsed time; leaves the others running', () => {
		const ember = new FakeAnimation('rise', null);
		const spinner = new FakeAnimation('spin', 10);
		stepAnimations([ember, spinner], 0);
		expect(ember.playState).toBe('paused');
		stepAnimations([ember, spinner], 66.5);
		stepAnimations([ember, spinner], 66.5);
		expect(ember.currentTime).toBe(133);
		expect(spinner).toMatchObject({ playState: 'running', currentTime: 10 });
	});

	it('moves slow swells on every other frame, losing no time', () => {
		const ember = new FakeAnimation('rise');
		const glow = new FakeAnimation('svelte-abc-glow');
		const seen: number[] = [];
		for (let frame = 0; frame < 4; frame++) {
			stepAnimations([ember, glow], 100, frame);
			seen.push(glow.currentTime ?? -1);
		}
		expect(seen).toEqual([100, 100, 300, 300]);
		expect(ember.currentTime).toBe(400);
	});
});
