// The page's benchmarks run the real modules under Vitest from web/, which holds the packages.
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('../../web/', import.meta.url));
// The state modules use runes: they are compiled as the page's build compiles them.
const { svelte } = await import(new URL('../../web/node_modules/@sveltejs/vite-plugin-svelte/src/index.js', import.meta.url).href);

export default {
	root: web,
	plugins: [svelte({ configFile: false })],
	resolve: { alias: { $lib: `${web}src/lib` } },
	test: {
		include: ['../bench/web/*.bench.test.ts'],
		environment: 'node',
		execArgv: ['--expose-gc'],
		testTimeout: 600_000
	}
};
