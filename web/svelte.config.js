import adapter from '@sveltejs/adapter-static';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	kit: {
		// Everything renders in the embedded view: one shell page, client-side routing.
		adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html', strict: false }),
		output: { bundleStrategy: 'split' }
	}
};

export default config;
