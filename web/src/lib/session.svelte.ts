// Who is signed in, as rune state: the login page, the title bar and the account request fill it.
import type { Account } from './types';

export class Session {
	/** The signed-in user's record, or null. */
	account = $state.raw<Account | null>(null);
	/** Set when the service said the session has ended: the signed-in pages go back to the login. */
	expired = $state(false);
}

export const session = new Session();
