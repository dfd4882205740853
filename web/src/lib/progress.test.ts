import { describe, expect, it } from 'vitest';
import { progressEvent as progress } from '../test/fakes';
import { SpeedSampler, timeLeft } from './progress';
import type { Progress } from './types';

describe('timeLeft', () => {
	it.each([
		{ name: 'no progress', progress: null, speed: 5000, left: null },
		{ name: 'no total', progress: progress({ totalBytes: 0 }), speed: 5000, left: null },
		{ name: 'speed under 1 KiB/s', progress: progress({ totalBytes: 10_000 }), speed: 1000, left: null },
		{ name: 'nothing left', progress: progress({ totalBytes: 10_000, doneBytes: 10_000 }), speed: 2048, left: null },
		{ name: 'running', progress: progress({ totalBytes: 10_240, doneBytes: 2048 }), speed: 2048, left: 4 },
		{ name: 'a few bytes left', progress: progress({ totalBytes: 10_240, doneBytes: 10_000 }), speed: 4096, left: 1 }
	])('$name', ({ progress, speed, left }) => {
		expect(timeLeft({ progress, speed })).toBe(left);
	});
});

describe('speed sampler', () => {
	it('samples at most every 500 ms, smooths 0.7/0.3 and restarts on a phase change', () => {
		const sampler = new SpeedSampler();
		const step = (now: number, p: Partial<Progress>) => sampler.next(progress({ totalBytes: 10_000_000, ...p }), now);
		const speeds = [
			step(0, { doneBytes: 0 }),
			step(200, { doneBytes: 100_000 }), // too soon: unchanged
			step(600, { doneBytes: 600_000 }), // first rate taken as is
			step(900, { doneBytes: 700_000 }), // too soon
			step(1100, { doneBytes: 850_000 }), // 0.7 * 1e6 + 0.3 * 5e5
			step(1300, { phase: 'done', doneBytes: 850_000 }) // new phase
		];
		expect(speeds).toEqual([0, 0, 1_000_000, 1_000_000, 850_000, 0]);
	});

	it('bytes taken back by a refetched file restart the sampler instead of giving a negative rate', () => {
		const sampler = new SpeedSampler();
		const step = (now: number, doneBytes: number) => sampler.next(progress({ totalBytes: 10_000_000, doneBytes }), now);
		const speeds = [
			step(0, 0),
			step(500, 500_000), // 1 MB/s
			step(700, 100_000), // wrong digest: the file starts again
			step(1200, 600_000) // sampled from the restart, not from 500_000
		];
		expect(speeds[1]).toBe(1_000_000);
		expect(speeds[2]).toBe(700_000);
		expect(speeds[3]).toBe(0.7 * 700_000 + 0.3 * 1_000_000);
		expect(speeds.every((v) => v >= 0)).toBe(true);
	});
});
