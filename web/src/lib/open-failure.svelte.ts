// The address the system could not open in a browser, as rune state: the page says so and offers to copy it.
export class OpenFailure {
	address = $state<string | null>(null);
}

export const openFailure = new OpenFailure();
