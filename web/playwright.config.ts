import { defineConfig } from '@playwright/test';
import { availableParallelism } from 'node:os';

// E2E_PORT lets two checkouts run their browser tests side by side.
const port = Number(process.env.E2E_PORT || 47811);

export default defineConfig({
	testDir: 'e2e',
	outputDir: 'test-results/artifacts',
	// Each test has its own page, fakes and storage: one browser per core.
	fullyParallel: true,
	workers: Number(process.env.E2E_WORKERS) || availableParallelism(),
	retries: 0,
	// Limits on waiting for a state, never a pace: a busy machine (two cores, everything at once)
	// may take that long to get there.
	timeout: 60_000,
	expect: { timeout: 15_000 },
	reporter: [['list']],
	use: {
		baseURL: `http://127.0.0.1:${port}`,
		viewport: { width: 1280, height: 800 },
		locale: 'en-US',
		headless: true,
		launchOptions: {
			// The headless shell: the same Blink without the full browser's window compositing, about
			// half the CPU per test. E2E_CHROMIUM picks another build (the full one, to watch a test).
			executablePath: process.env.E2E_CHROMIUM || '/usr/bin/chromium-headless-shell',
			args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync']
		}
	},
	webServer: {
		// The current sources: build, then serve what was built. The test command hands over the
		// page the native build has just made (E2E_PAGE_DIR), so it is not built twice.
		command: process.env.E2E_PAGE_DIR ? 'node e2e/serve.mjs' : 'npm run build --silent && node e2e/serve.mjs',
		url: `http://127.0.0.1:${port}/`,
		env: { PORT: String(port), ...(process.env.E2E_PAGE_DIR ? { PAGE_DIR: process.env.E2E_PAGE_DIR } : {}) },
		reuseExistingServer: false,
		timeout: 180_000
	}
});
