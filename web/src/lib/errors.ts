/** Failure of a web-service request; `code` is also the message. */
export class ApiError extends Error {
	readonly code: string;
	constructor(code: string) {
		super(code);
		this.name = 'ApiError';
		this.code = code;
	}
}

/** A page's own failures become codes without being logged. */
export function failureCode(failure: unknown): string {
	return typeof failure === 'string' ? failure : 'unknown';
}
