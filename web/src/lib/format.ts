// Figures as the player reads them: sizes, durations and the time of day of a log line.

/** Russian gets its own unit words; French and English share "s", "min" and "h". */
function unitText(value: number, unit: 'second' | 'minute' | 'hour', language: string): string {
	if (language !== 'ru') return `${value} ${{ second: 's', minute: 'min', hour: 'h' }[unit]}`;
	return new Intl.NumberFormat('ru', { style: 'unit', unit, unitDisplay: 'short' }).format(value);
}

export function formatDuration(seconds: number, language = 'en'): string {
	const t = Math.round(seconds);
	if (t >= 3600) return `${unitText(Math.floor(t / 3600), 'hour', language)} ${String(Math.floor((t % 3600) / 60)).padStart(2, '0')}`;
	if (t >= 60) return unitText(Math.ceil(t / 60), 'minute', language);
	return unitText(t, 'second', language);
}

const UNITS: Record<string, string[]> = {
	fr: ['o', 'Ko', 'Mo', 'Go', 'To'],
	ru: ['Б', 'КБ', 'МБ', 'ГБ', 'ТБ'],
	en: ['B', 'KB', 'MB', 'GB', 'TB']
};

export function formatBytes(bytes: number, language: string): string {
	const units = UNITS[language] ?? UNITS.en;
	let value = bytes;
	let unit = 0;
	// Roll over at 1000 (as rounded) so that no figure reaches four digits: "1.0 MB", not "1,016 KB".
	while (value >= 999.5 && unit < units.length - 1) {
		value /= 1024;
		unit++;
	}
	const digits = unit === 0 || value >= 100 ? 0 : 1;
	const number = new Intl.NumberFormat(language, { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(value);
	return `${number} ${units[unit]}`;
}

// Made at the first verdict, not while the page loads: a page's first date formatter takes about
// 0.1 s to make.
let timeFormat: Intl.DateTimeFormat | undefined;
// The one formatted second, shared by every caller: it only saves work, it holds no state of a run.
const lastTime = { second: NaN, text: '' };

/** Local time as HH:MM:SS; verdicts come thousands a second, so each second is written once. */
export function clockTime(ms: number): string {
	const second = Math.floor(ms / 1000);
	if (second !== lastTime.second) {
		timeFormat ??= new Intl.DateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false });
		Object.assign(lastTime, { second, text: timeFormat.format(ms) });
	}
	return lastTime.text;
}
