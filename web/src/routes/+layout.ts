// No server: every page renders in the embedded view.
export const ssr = false;
export const prerender = false;
export const trailingSlash = 'never';
