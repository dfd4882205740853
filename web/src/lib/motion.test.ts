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
		expect(ember).toMatchObject({ playState: 'paused', currentTime: 0 });
		stepAnimations([ember, spinner], 66.5);
		stepAnimations([ember, spinner], 66.5);
		expect(ember.currentTime).toBe(133);
		expect(spinner).toMatchObject({ playState: 'running', currentTime: 10 });
	});
});
