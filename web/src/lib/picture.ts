// Pictures drawn once into a canvas, then let go of.
//
// The page's own pictures are decoded from their bytes straight into a bitmap, closed as soon as it
// is drawn. Through an image element the decoded copy stays in the view's memory cache until the
// element is collected, a minute or more later in WebKit, and decode() then drawImage decodes it
// twice in Chromium. A picture from elsewhere (a news cover on the realm's site, perhaps SVG) still
// goes through an image element: the site need not allow the page to read its bytes, and a bitmap
// cannot be made from SVG.

export interface Picture {
	readonly source: CanvasImageSource;
	readonly width: number;
	readonly height: number;
	/** Lets go of the decoded copy. */
	close(): void;
}

function ours(url: string): boolean {
	return url.startsWith('/') && !url.startsWith('//');
}

export async function loadPicture(url: string): Promise<Picture> {
	if (ours(url)) {
		const answer = await fetch(url);
		if (!answer.ok) throw new Error(`no picture at ${url}: ${answer.status}`);
		const bitmap = await createImageBitmap(await answer.blob());
		return { source: bitmap, width: bitmap.width, height: bitmap.height, close: () => bitmap.close() };
	}
	const element = new Image();
	await new Promise((done, fail) => {
		element.onload = done;
		element.onerror = () => fail(new Error(`no picture at ${url}`));
		element.src = url;
	});
	return {
		source: element,
		width: element.naturalWidth,
		height: element.naturalHeight,
		close: () => void (element.src = '')
	};
}

export interface Drawing {
	readonly g: CanvasRenderingContext2D;
	/** The bitmap's size, in device pixels. */
	readonly width: number;
	readonly height: number;
	/** Device pixels per CSS pixel. */
	readonly scale: number;
}

/** The canvas's bitmap set to its shown size in device pixels, and its context; null while it has no size. */
export function drawingAtDeviceSize(target: HTMLCanvasElement, settings?: CanvasRenderingContext2DSettings): Drawing | null {
	const scale = window.devicePixelRatio || 1;
	const width = Math.round(target.clientWidth * scale);
	const height = Math.round(target.clientHeight * scale);
	const g = width > 0 && height > 0 ? target.getContext('2d', settings) : null;
	if (!g) return null;
	target.width = width;
	target.height = height;
	return { g, width, height, scale };
}
