import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
	plugins: [sveltekit()],
	build: {
		// The view is a current Chromium/WebKit; keep the output lean.
		target: 'es2022',
		assetsInlineLimit: 0
	},
	test: {
		include: ['src/**/*.test.ts'],
		environment: 'node'
	}
});
