import { defineConfig } from '@playwright/test';

// another checkout may be serving on the usual port: E2E_PORT picks another
const port = Number(process.env.E2E_PORT ?? 47811);

export default defineConfig({
	testDir: 'e2e',
	outputDir: 'test-results/artifacts',
	fullyParallel: false,
	workers: 1,
	retries: 0,
	timeout: 30_000,
	reporter: [['list']],
	use: {
		baseURL: `http://127.0.0.1:${port}`,
		viewport: { width: 1280, height: 800 },
		locale: 'en-US',
		headless: true,
		launchOptions: {
			executablePath: '/usr/bin/chromium',
			args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync']
		}
	},
	webServer: {
		// always the current sources: build, then serve what was built
		command: `npm run build --silent && node e2e/serve.mjs`,
		url: `http://127.0.0.1:${port}/`,
		env: { PORT: String(port) },
		reuseExistingServer: false,
		timeout: 180_000
	}
});
