/** Failure of a web-service request; `code` is also the message. */
export class ApiError extends Error {
	readonly code: string;
	constructor(code: string) {
		super(code);
		this.name = 'ApiError';
		this.code = code;
	}
}

/** The code of any failure: a web-service error's own, a bridge's rejection text, or "unknown". */
export function errorCode(failure: unknown): string {
	if (failure instanceof ApiError) return failure.code;
	return typeof failure === 'string' ? failure : 'unknown';
}
