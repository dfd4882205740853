import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
	plugins: [sveltekit()],
	build: {
		// The view is a current Chromium/WebKit; keep the output lean.
		target: 'es2022',
		assetsInlineLimit: 0,
		// the build is small; per-plugin timing reports are only noise in test logs
		rolldownOptions: { checks: { pluginTimings: false } }
	},
	test: {
		include: ['src/**/*.test.ts'],
		environment: 'node',
		// each file still gets its own module graph; workers as threads start faster than processes
		pool: 'threads'
	}
});
