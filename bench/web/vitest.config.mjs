// The page's benchmarks run the real modules under Vitest from web/, which holds the packages.
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('../../web/', import.meta.url));

export default {
	root: web,
	resolve: { alias: { $lib: `${web}src/lib` } },
	test: {
		include: ['../bench/web/*.bench.test.ts'],
		environment: 'node',
		execArgv: ['--expose-gc'],
		testTimeout: 600_000
	}
};
