/** Failure of a web-service request; `code` is also the message. */
export class ApiError extends Error {
	readonly code: string;
	/** The service's own words on the failure (a suspension's reason), when it gave any. */
	readonly reason?: string;
	constructor(code: string, reason?: string) {
		super(code);
		this.name = 'ApiError';
		this.code = code;
		if (reason) this.reason = reason;
	}
}

/** The code of any failure: a web-service error's own, a bridge's rejection text, or "unknown". */
export function errorCode(failure: unknown): string {
	if (failure instanceof ApiError) return failure.code;
	return typeof failure === 'string' ? failure : 'unknown';
}
