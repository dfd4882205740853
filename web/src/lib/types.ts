export interface FileEntry {
	path: string;
	size: number;
	sha256: string;
	url?: string | null;
}

export interface Manifest {
	version: string;
	executable: string;
	files: FileEntry[];
	baseUrl: string;
	realmlist: string;
	config?: Record<string, string>;
}

export type InstallState = 'install' | 'update' | 'play';

export interface CheckResult {
	state: InstallState;
	installDir: string;
	/** heldBytes: of bytes, what partial downloads already hold (a run resumes them). */
	plan: { files: FileEntry[]; bytes: number; heldBytes?: number };
}

/** 'stray': files that do not belong to the client were set aside, filesTotal of them. 'space': the run stops before downloading, as the install folder's disk cannot take what is to come. */
export type Phase = 'verify' | 'download' | 'done' | 'space' | 'stray';
export type Verdict = 'ok' | 'missing' | 'different';

export interface Progress {
	phase: Phase;
	file: string;
	verdict: Verdict | null;
	doneBytes: number;
	totalBytes: number;
	filesDone: number;
	filesTotal: number;
	/** In 'space' only: the free bytes of the install folder's disk ('totalBytes' is what is to come). */
	freeBytes?: number;
}

export interface GameOptions {
	display: string;
	resolution: string;
	vsync: boolean;
	maxFps: number;
	sound: boolean;
	volume: number;
}

export interface GameOptionsAnswer {
	options: GameOptions;
	editable: boolean;
	running: boolean;
}

export interface Settings {
	installDir: string;
	minimizeOnLaunch: boolean;
	bandwidthMbps: number;
	autoUpdate: boolean;
	closeToTray?: boolean;
}

/** Which Wine starts Windows games (Linux only): the player's command or the one on PATH. */
export interface WineStatus {
	chosen: string | null;
	program: string | null;
	version: string | null;
}

export type SettingsOptions = Omit<Settings, 'installDir' | 'closeToTray'> & { closeToTray: boolean };

export interface EliteProgress {
	wins: number;
	needed: number;
	rating: number;
	elite: boolean;
}

export interface Rating {
	bracket: string;
	label: string;
	character: string;
	rating: number;
	rank?: string | null;
	rankName?: string | null;
}

export interface Account {
	account: string;
	elite?: EliteProgress | null;
	ratings: Rating[];
	bestKey?: { dungeon: string; level: number } | null;
	characters?: { name: string; classId: number; level: number; bestRating?: number | null }[] | null;
}

export interface RealmStatus {
	name: string;
	online: boolean;
	players?: number | null;
}

export type NewsCategory = 'mythic' | 'arena' | 'blitz' | 'realm';

export interface NewsItem {
	id: string | number;
	slug?: string | null;
	url?: string | null;
	title: string;
	summary: string;
	category: NewsCategory;
	coverUrl?: string | null;
	publishedAt: string;
	pinned: boolean;
}

export interface HomeFeed {
	season: { number: number; endsAt?: string | null };
	maintenance?: { startsAt: string; endsAt?: string | null; text?: string | null } | null;
	news: NewsItem[];
}

export interface Article {
	title: string;
	summary?: string | null;
	html: string;
	category: NewsCategory;
	publishedAt: string;
	coverUrl?: string | null;
	url: string;
}

export interface Player {
	name: string;
	classId: number;
	className: string;
	level: number;
	race: string;
	guild?: string | null;
	faction: string;
	factionName: string;
	url: string;
	elite: EliteProgress;
	brackets: {
		bracket: string;
		label: string;
		played: boolean;
		rank?: string | null;
		rankName?: string | null;
		wins?: number | null;
		losses?: number | null;
		rating: number;
	}[];
	season: number;
	keys: { mapId: string | number; dungeon: string; level?: number | null; duration: string }[];
	matches: { label: string; map: string; endedAt: string; won: boolean; change: number; rating: number }[];
}

export interface Leaderboard {
	season: number;
	runs?: {
		rank: number;
		level: number;
		dungeon: string;
		inTime: boolean;
		members: { name: string; classId: number }[];
		duration: string;
	}[];
	standings?: {
		rank: number;
		name: string;
		classId: number;
		rankName?: string | null;
		wins: number;
		losses: number;
		rating: number;
	}[];
}

export interface Ticket {
	ticket: string;
	account?: string | null;
}

export interface LauncherUpdateInfo {
	version: string;
	date?: string | null;
	body?: string | null;
	/** Why this same update did not work when it was last taken; it then installs only on request. */
	failedBefore?: string | null;
	/** The system's packages bring it: this copy does not install it itself. */
	packaged?: boolean;
}

/** An "updater-progress" event: the download of a launcher update starts, moves on, ends. */
export type UpdaterEvent =
	| { event: 'Started'; data: { contentLength: number | null } }
	| { event: 'Progress'; data: { chunkLength: number } }
	| { event: 'Finished' };
