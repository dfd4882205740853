// A copy button's feedback: "copied" for a moment once the text is on the clipboard.

/** How long "copied" stays on a copy button. */
export const COPIED_MS = 1500;

export class Copier {
	copied = $state(false);
	#timer: ReturnType<typeof setTimeout> | undefined;

	async copy(text: string): Promise<void> {
		clearTimeout(this.#timer);
		try {
			await navigator.clipboard.writeText(text);
			this.copied = true;
			this.#timer = setTimeout(() => (this.copied = false), COPIED_MS);
		} catch {
			// a refused clipboard: the button keeps asking
			this.copied = false;
		}
	}

	/** For the page's teardown: no timer outlives it. */
	stop(): void {
		clearTimeout(this.#timer);
	}
}
