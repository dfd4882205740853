// The browser behind the WebView2 stand-in: headless Chromium driven over the DevTools protocol.
// The stand-in's loader (WebView2Loader.dll, in the launcher's process under Wine) connects to
// the view port and speaks a JSON object per line; tests drive the page through the control
// port, which answers the few WebDriver calls the window tests use, and reports what the
// stand-in saw (/standin/...).
//   node host.mjs --ports FILE [--playwright DIR] [--chromium PATH] [--log FILE] [--hold-views]
// FILE gets "VIEW_PORT CONTROL_PORT" once both listen.
//
// Headless Chromium knows no custom schemes, so each scheme the application registers
// ("duskhollow://app") is shown to the browser as an http://localhost origin of its own, on a
// port this host holds so nothing else answers there; the application only ever sees its own
// scheme, in every address it is given and in the page's messages.
import net from 'node:net';
import http from 'node:http';
import { writeFileSync, appendFileSync, mkdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const option = (name, fallback) => {
	const at = process.argv.indexOf(name);
	return at > 0 ? process.argv[at + 1] : fallback;
};
const here = path.dirname(new URL(import.meta.url).pathname);
const playwrightDir = option('--playwright', path.join(here, '../../../web/node_modules/playwright-core'));
const chromiumPath = option('--chromium', process.env.E2E_CHROMIUM || '/usr/bin/chromium-headless-shell');
const logFile = option('--log', '');
// Views made only once a test says so (/standin/release): it can act on the window first.
let holdViews = process.argv.includes('--hold-views');
const released = [];
const { chromium } = await import(pathToFileURL(path.join(playwrightDir, 'index.mjs')).href);

const log = (...parts) => {
	if (logFile) appendFileSync(logFile, `${new Date().toISOString()} ${parts.join(' ')}\n`);
};
const history = []; // what the stand-in saw, for the tests: {at, view, what, ...}
const note = (view, what, extra = {}) => {
	history.push({ at: Date.now(), view, what, ...extra });
	log('note', view, what, JSON.stringify(extra));
};

// ---- app schemes as localhost origins ----
const registered = new Set(); // scheme names the application registered
const schemes = new Map(); // "name://authority" -> {origin: "http://localhost:P", holder}
async function schemeOrigin(appOrigin) {
	if (!schemes.has(appOrigin)) {
		const holder = net.createServer((s) => s.destroy());
		await new Promise((resolve) => holder.listen(0, '127.0.0.1', resolve));
		schemes.set(appOrigin, { origin: `http://localhost:${holder.address().port}`, holder });
	}
	return schemes.get(appOrigin).origin;
}
async function toBrowser(url) {
	const found = /^([a-z][a-z0-9+.-]*):\/\/([^/?#]*)/i.exec(url);
	if (found && registered.has(found[1].toLowerCase())) {
		const app = `${found[1].toLowerCase()}://${found[2]}`;
		return (await schemeOrigin(app)) + url.slice(app.length);
	}
	return url;
}
function toApp(url) {
	for (const [app, { origin }] of schemes) if (url === origin || url.startsWith(origin + '/')) return app + url.slice(origin.length);
	return url;
}
// A page names its own origin in what it sends (location.origin): the application's name for it.
const appOrigins = (text) => {
	for (const [app, { origin }] of schemes) text = text.split(origin).join(app);
	return text;
};
const wildcard = (pattern) => new RegExp('^' + pattern.split('*').map((p) => p.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*') + '$');

// The page's window.chrome.webview, only in the top document, as the runtime gives it.
const webviewShim = `(() => {
  const post = globalThis.__standinPost, open = globalThis.__standinOpen;
  delete globalThis.__standinPost; delete globalThis.__standinOpen;
  if (window !== window.top || !post) return;
  const target = new EventTarget();
  const webview = {
    postMessage(message) {
      if (arguments.length === 0) throw new TypeError('postMessage needs a message');
      post(JSON.stringify(message));
    },
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
  };
  Object.defineProperty(webview, '__deliver', {
    value: (data) => setTimeout(() => {
      // Its source is the webview object, as documented; MessageEvent only takes windows and ports.
      const event = new MessageEvent('message', { data });
      Object.defineProperty(event, 'source', { value: webview });
      target.dispatchEvent(event);
    }, 0),
  });
  window.chrome = window.chrome || {};
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });
  // New windows are the application's to allow: window.open and target=_blank links ask it.
  window.open = (url) => { open(JSON.stringify({ url: new URL(url ?? '', location.href).href, user: navigator.userActivation.isActive })); return null; };
  addEventListener('click', (e) => {
    const a = e.target instanceof Element ? e.target.closest('a[target=_blank]') : null;
    if (!a || e.defaultPrevented) return;
    e.preventDefault();
    open(JSON.stringify({ url: a.href, user: true }));
  }, true);
})();`;

// ---- one environment per loader connection ----
let nextView = 1;
const views = new Map(); // id -> View

class Environment {
	constructor(socket) {
		this.socket = socket;
		this.context = null;
		this.views = new Map();
		this.closed = false;
		this.userData = '';
	}
	send(message) {
		if (!this.socket.destroyed) this.socket.write(JSON.stringify(message) + '\n');
	}
	answer(seq, answer) {
		this.send({ seq, answer });
	}
	async hello(m) {
		for (const s of m.schemes || []) registered.add(s.name.toLowerCase());
		this.userData = m.userData;
		const profile = path.join(m.userData || '/tmp', 'stand-in-chromium');
		mkdirSync(profile, { recursive: true });
		const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
			'--disable-sync', '--disable-features=LocalNetworkAccessChecks,PrivateNetworkAccessRespectPreflightResults',
			...(m.arguments ? m.arguments.split(/\s+/).filter(Boolean) : [])];
		if (m.language) args.push(`--lang=${m.language}`);
		this.context = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath, headless: true, args, viewport: null });
		this.context.on('close', () => {
			if (!this.closed) {
				note(0, 'browser exited');
				this.send({ ev: 'browserExited' });
			}
		});
		this.profile = profile;
		note(0, 'environment', { userData: m.userData, version: m.version, schemes: m.schemes });
	}
	async close() {
		this.closed = true;
		for (const v of this.views.values()) v.closed = true;
		await this.context?.close().catch(() => {});
	}
	killBrowser() {
		// The whole browser, as a crash would: the view's owner sees it gone.
		try {
			execFileSync('pkill', ['-KILL', '-f', '--', `--user-data-dir=${this.profile}`]);
		} catch {
			/* nothing left to kill */
		}
	}
}

class View {
	constructor(env, id) {
		this.env = env;
		this.id = id;
		this.page = null;
		this.cdp = null;
		this.mainFrame = '';
		this.contextId = 0;
		this.navigating = false;
		this.queued = [];
		this.url = '';
		this.filters = [];
		this.waiting = new Map(); // request or navigation id -> resolve
		this.nextId = 1;
		this.navigationId = 0;
		this.bounds = { x: 0, y: 0, width: 0, height: 0 };
		this.zoom = 1;
		this.visible = true;
		this.focused = false;
		this.settings = {};
		this.parentMoves = 0;
		this.closed = false;
		this.crashed = false;
		this.painting = false;
		this.lastFrame = 0;
	}
	send(message) {
		this.env.send({ ...message, view: this.id });
	}
	ask(message) {
		const id = this.nextId++;
		return new Promise((resolve) => {
			this.waiting.set(id, resolve);
			this.send({ ...message, [message.ev === 'request' ? 'rid' : message.ev === 'newWindow' ? 'wid' : 'nid']: id });
		});
	}
	settle(id, value) {
		const resolve = this.waiting.get(id);
		this.waiting.delete(id);
		resolve?.(value);
	}
	async start(bounds) {
		this.page = this.env.context.pages()[0] ?? (await this.env.context.newPage());
		this.cdp = await this.env.context.newCDPSession(this.page);
		const cdp = this.cdp;
		const tree = await cdp.send('Page.getFrameTree');
		this.mainFrame = tree.frameTree.frame.id;
		cdp.on('Fetch.requestPaused', (e) => this.onRequest(e).catch((err) => log('request', err.message)));
		cdp.on('Page.frameNavigated', (e) => this.onNavigated(e.frame, e.type));
		cdp.on('Page.frameStoppedLoading', (e) => {
			if (e.frameId === this.mainFrame) this.flush();
		});
		cdp.on('Page.loadEventFired', () => this.send({ ev: 'navigationCompleted', nid: this.navigationId, ok: true }));
		cdp.on('Runtime.executionContextCreated', (e) => {
			if (e.context.auxData?.frameId === this.mainFrame && e.context.auxData?.isDefault) {
				this.contextId = e.context.id;
				this.navigating = false;
				this.flush();
			}
		});
		cdp.on('Runtime.bindingCalled', (e) => this.onBinding(e));
		cdp.on('Inspector.targetCrashed', () => {
			this.crashed = true;
			note(this.id, 'render process exited');
			this.send({ ev: 'processFailed', kind: 'render-exited' });
		});
		cdp.on('Page.screencastFrame', (e) => this.onFrame(e));
		await cdp.send('Page.enable');
		await cdp.send('Runtime.enable');
		await cdp.send('Inspector.enable');
		await cdp.send('Fetch.enable', { patterns: [{ urlPattern: '*', requestStage: 'Request' }] });
		await cdp.send('Runtime.addBinding', { name: '__standinPost' });
		await cdp.send('Runtime.addBinding', { name: '__standinOpen' });
		await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: webviewShim });
		await this.resize(bounds, 1);
		this.watch();
		this.paint(true);
	}
	async resize(bounds, zoom) {
		this.bounds = bounds;
		this.zoom = zoom;
		if (bounds.width <= 0 || bounds.height <= 0) return;
		// CSS pixels are the view's pixels divided by its zoom; frames come at the view's own size.
		await this.cdp.send('Emulation.setDeviceMetricsOverride', {
			width: Math.max(1, Math.round(bounds.width / zoom)), height: Math.max(1, Math.round(bounds.height / zoom)),
			deviceScaleFactor: zoom, mobile: false,
		});
		if (this.painting) await this.paint(false).then(() => this.paint(true));
	}
	async paint(on) {
		if (!this.cdp || this.closed) return;
		if (on && this.visible && process.env.WEBVIEW2_STAND_IN_FRAMES !== '0') {
			this.painting = true;
			await this.cdp.send('Page.startScreencast', { format: 'png', maxWidth: this.bounds.width || 1280, maxHeight: this.bounds.height || 800 }).catch(() => {});
		} else if (this.painting) {
			this.painting = false;
			await this.cdp.send('Page.stopScreencast').catch(() => {});
		}
	}
	onFrame(e) {
		this.cdp.send('Page.screencastFrameAck', { sessionId: e.sessionId }).catch(() => {});
		this.lastData = e.data;
		// A few frames a second are enough to look at; the page's animations would send sixty.
		const now = Date.now();
		if (now - this.lastFrame < 250) {
			clearTimeout(this.frameTimer);
			this.frameTimer = setTimeout(() => this.onFrame({ ...e, sessionId: -1 }), 260);
			return;
		}
		this.lastFrame = now;
		this.framesSent = (this.framesSent ?? 0) + 1;
		this.send({ ev: 'frame', png: e.data });
	}
	// A renderer that does not answer within a few seconds is reported, and again while it stays so.
	watch() {
		const tick = async () => {
			if (this.closed || this.env.closed) return;
			// Not while a navigation waits on the application: the old document may not answer then.
			if (!this.crashed && this.contextId && !this.navigating && this.waiting.size === 0) {
				const answered = await Promise.race([
					this.cdp.send('Runtime.evaluate', { expression: '1', contextId: this.contextId }).then(() => true, () => true),
					new Promise((r) => setTimeout(() => r(false), 5000)),
				]);
				if (!answered && !this.closed) {
					note(this.id, 'render process unresponsive');
					this.send({ ev: 'processFailed', kind: 'render-unresponsive' });
				}
			}
			this.watchTimer = setTimeout(tick, 1000);
		};
		this.watchTimer = setTimeout(tick, 1000);
	}
	onNavigated(frame, type) {
		if (frame.parentId) return;
		if (type === 'BackForwardCacheRestore') return;
		this.url = toApp(frame.url);
		this.crashed = false;
		this.send({ ev: 'source', url: this.url });
		this.send({ ev: 'contentLoading', nid: this.navigationId, error: false });
	}
	flush() {
		const queued = this.queued;
		this.queued = [];
		for (const json of queued) this.deliver(json);
	}
	deliver(json) {
		if (this.navigating) return this.queued.push(json);
		const contextId = this.contextId;
		// Into the document of this moment only: one that is replaced meanwhile never gets it.
		this.cdp.send('Runtime.evaluate', { expression: `window.chrome?.webview?.__deliver(${json})`, contextId }).catch(() => {});
	}
	onBinding(e) {
		if (e.executionContextId !== this.contextId) return; // only the top document's bridge
		if (e.name === '__standinPost') {
			this.send({ ev: 'message', source: this.url, json: appOrigins(e.payload) });
		} else if (e.name === '__standinOpen') {
			this.requestWindow(JSON.parse(e.payload)).catch((err) => log('window', err.message));
		}
	}
	async requestWindow({ url, user }) {
		const decision = await this.ask({ ev: 'newWindow', url: toApp(url), user });
		note(this.id, 'new window', { url: toApp(url), handled: decision.handled });
		if (!decision.handled) {
			// Not taken by the application: the runtime opens a window of its own.
			const popup = await this.env.context.newPage();
			await popup.goto(url).catch(() => {});
		}
	}
	async onRequest(e) {
		const cdp = this.cdp;
		const url = toApp(e.request.url);
		const isApp = url !== e.request.url;
		if (e.resourceType === 'Document' && !this.closed) {
			const frame = e.frameId !== this.mainFrame;
			if (!frame) this.navigationId = this.nextId;
			const decision = await this.ask({ ev: 'navigating', url, frame, user: false, redirect: Boolean(e.redirectedRequestId) });
			note(this.id, frame ? 'frame navigation' : 'navigation', { url, cancelled: decision.cancel });
			if (decision.cancel) {
				if (!frame) this.send({ ev: 'navigationCompleted', nid: this.navigationId, ok: false, status: 14 });
				return cdp.send('Fetch.failRequest', { requestId: e.requestId, errorReason: 'Aborted' }).catch(() => {});
			}
			if (!frame) this.navigating = true;
		}
		const asked = this.filters.some((f) => f.test(url));
		if (!asked) {
			if (isApp) return cdp.send('Fetch.failRequest', { requestId: e.requestId, errorReason: 'Failed' }).catch(() => {});
			return cdp.send('Fetch.continueRequest', { requestId: e.requestId }).catch(() => {});
		}
		const answer = await this.ask({ ev: 'request', url, method: e.request.method, headers: e.request.headers, type: e.resourceType });
		const response = answer.response;
		if (!response) {
			if (isApp) return cdp.send('Fetch.failRequest', { requestId: e.requestId, errorReason: 'Failed' }).catch(() => {});
			return cdp.send('Fetch.continueRequest', { requestId: e.requestId }).catch(() => {});
		}
		note(this.id, 'served', { url, status: response.status });
		await cdp
			.send('Fetch.fulfillRequest', {
				requestId: e.requestId,
				responseCode: response.status,
				...(response.reason ? { responsePhrase: response.reason } : {}),
				responseHeaders: response.headers.map(([name, value]) => ({ name, value })),
				body: response.body,
			})
			.catch((err) => log('fulfil', url, err.message));
	}
	async handle(m) {
		const cdp = this.cdp;
		switch (m.op) {
			case 'navigate':
				return cdp.send('Page.navigate', { url: await toBrowser(m.url) }).catch(() => {});
			case 'reload':
				return cdp.send('Page.reload').catch(() => {});
			case 'stop':
				return cdp.send('Page.stopLoading').catch(() => {});
			case 'post':
				return this.deliver(m.json);
			case 'navigation':
				return this.settle(m.nid, m);
			case 'respond':
				return this.settle(m.rid, m);
			case 'newWindow':
				return this.settle(m.wid, m);
			case 'filters':
				this.filters = m.patterns.map(wildcard);
				return;
			case 'settings':
				this.settings = m.settings;
				return;
			case 'bounds':
				note(this.id, 'bounds', { bounds: m.bounds, zoom: m.zoom });
				return this.resize(m.bounds, m.zoom);
			case 'visible':
				this.visible = m.value;
				note(this.id, m.value ? 'shown' : 'hidden');
				return this.paint(m.value);
			case 'focus':
				this.focused = true;
				note(this.id, 'focus', { reason: m.reason });
				return cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true }).catch(() => {});
			case 'blur':
				this.focused = false;
				return;
			case 'parentMoved':
				this.parentMoves++;
				return;
			case 'mouse':
				return cdp
					.send('Input.dispatchMouseEvent', {
						type: m.type, x: m.x / this.zoom, y: m.y / this.zoom, button: m.button, clickCount: m.clicks,
						modifiers: m.modifiers, buttons: m.button === 'left' && m.type !== 'mouseReleased' ? 1 : 0,
						...(m.type === 'mouseWheel' ? { deltaX: 0, deltaY: m.deltaY } : {}),
					})
					.catch(() => {});
			case 'key':
				if (m.type === 'char') return cdp.send('Input.insertText', { text: m.text }).catch(() => {});
				return cdp.send('Input.dispatchKeyEvent', { type: m.type, windowsVirtualKeyCode: m.code, modifiers: m.modifiers }).catch(() => {});
			case 'close':
				this.closed = true;
				clearTimeout(this.watchTimer);
				note(this.id, 'closed');
				for (const resolve of this.waiting.values()) resolve({});
				return this.page.close().catch(() => {});
			default:
				log('unknown op', m.op);
		}
	}
}

async function onLine(env, m) {
	if (m.op === 'hello') {
		note(0, 'hello', { version: m.version });
		try {
			await env.hello(m);
			return env.answer(m.seq, { ok: true });
		} catch (err) {
			log('hello failed', err.message);
			return env.answer(m.seq, { ok: false, error: err.message });
		}
	}
	if (m.op === 'view') {
		if (holdViews) await new Promise((r) => released.push(r));
		const view = new View(env, nextView++);
		await view.start(m.bounds);
		env.views.set(view.id, view);
		views.set(view.id, view);
		note(view.id, 'view', { bounds: m.bounds });
		env.answer(m.seq, { view: view.id });
		// Frames drawn before the loader had its view were not shown: the latest one again, after.
		if (view.lastData) view.send({ ev: 'frame', png: view.lastData });
		return;
	}
	const view = env.views.get(m.view);
	if (!view) return m.seq ? env.answer(m.seq, {}) : undefined;
	if (m.op === 'addScript') {
		const { identifier } = await view.cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: m.source });
		note(view.id, 'script added');
		return env.answer(m.seq, { id: identifier });
	}
	if (m.op === 'removeScript') return view.cdp.send('Page.removeScriptToEvaluateOnNewDocument', { identifier: m.id }).catch(() => {});
	if (m.op === 'executeScript') {
		const r = await view.cdp.send('Runtime.evaluate', { expression: m.source, returnByValue: true, contextId: view.contextId }).catch(() => null);
		return env.answer(m.seq, r && !r.exceptionDetails ? { json: JSON.stringify(r.result.value ?? null) } : {});
	}
	return view.handle(m);
}

const viewServer = net.createServer((socket) => {
	note(0, 'loader connected');
	const env = new Environment(socket);
	let buffer = '';
	let chain = Promise.resolve();
	socket.setNoDelay(true);
	socket.on('data', (data) => {
		buffer += data.toString('utf8');
		for (let end; (end = buffer.indexOf('\n')) >= 0; ) {
			const line = buffer.slice(0, end);
			buffer = buffer.slice(end + 1);
			let m;
			try {
				m = JSON.parse(line);
			} catch {
				continue;
			}
			// Answers to the host's own questions go straight through; the rest in order.
			if (['navigation', 'respond', 'newWindow'].includes(m.op)) onLine(env, m);
			else chain = chain.then(() => onLine(env, m)).catch((err) => log('op', m.op, err.message));
		}
	});
	socket.on('close', () => {
		note(0, 'loader disconnected');
		env.close();
	});
	socket.on('error', () => {});
});

// ---- the tests' side ----
const elements = new Map();
let nextElement = 1;
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const latestView = () => [...views.values()].filter((v) => !v.closed && !v.env.closed).pop();

async function evaluate(view, expression) {
	const r = await view.cdp.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true, contextId: view.contextId });
	if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
	return r.result.value ?? null;
}

async function control(method, url, body) {
	const parts = url.pathname.split('/').filter(Boolean);
	if (url.pathname === '/status') return { value: { ready: true } };
	if (url.pathname === '/standin/state') {
		return {
			value: {
				views: [...views.values()].map((v) => ({
					id: v.id, url: v.url, bounds: v.bounds, zoom: v.zoom, visible: v.visible, focused: v.focused, settings: v.settings,
					parentMoves: v.parentMoves, frames: v.framesSent ?? 0, closed: v.closed || v.env.closed,
				})),
				history,
			},
		};
	}
	if (url.pathname === '/standin/release') {
		holdViews = false;
		for (const r of released.splice(0)) r();
		return { value: null };
	}
	if (parts[0] === 'standin') {
		const view = latestView();
		if (!view) return { status: 404, value: { error: 'no view' } };
		if (parts[1] === 'crash') await view.cdp.send('Page.crash').catch(() => {});
		else if (parts[1] === 'hang') view.cdp.send('Runtime.evaluate', { expression: `{const end = Date.now() + ${Number(url.searchParams.get('seconds') || 10) * 1000}; while (Date.now() < end);}`, contextId: view.contextId }).catch(() => {});
		else if (parts[1] === 'kill-browser') view.env.killBrowser();
		else return { status: 404, value: { error: 'unknown' } };
		return { value: null };
	}
	if (parts[0] !== 'session') return { status: 404, value: { error: 'unknown command' } };
	if (method === 'POST' && parts.length === 1) {
		// The view the launcher made last; a test asks for it once the window is up.
		const end = Date.now() + 120_000;
		while (!latestView()?.contextId && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
		const view = latestView();
		return view ? { value: { sessionId: `view-${view.id}` } } : { status: 500, value: { error: 'no view was made' } };
	}
	const view = views.get(Number(parts[1]?.replace('view-', '')));
	if (method === 'DELETE' && parts.length === 2) return { value: null };
	if (!view || view.closed) return { status: 404, value: { error: 'invalid session id' } };
	const command = parts.slice(2).join('/');
	if (command === 'url') return { value: view.url };
	if (command === 'screenshot') return { value: (await view.page.screenshot()).toString('base64') };
	if (command === 'execute/async' || command === 'execute/sync') {
		const args = body.args ?? [];
		try {
			// Addresses as the application names them, as the Linux view reports them to its tests.
			const value = await evaluate(
				view,
				command === 'execute/async'
					? `new Promise((done) => { (function () { ${body.script}\n}).apply(null, [...${JSON.stringify(args)}, done]); })`
					: `(function () { ${body.script}\n}).apply(null, ${JSON.stringify(args)})`,
			);
			return { value: value === undefined ? null : JSON.parse(appOrigins(JSON.stringify(value ?? null))) };
		} catch (err) {
			return { status: 500, value: { error: 'javascript error', message: err.message } };
		}
	}
	if (command === 'element') {
		const found = await evaluate(view, `document.querySelector(${JSON.stringify(body.value)}) !== null`).catch(() => false);
		if (!found) return { status: 404, value: { error: 'no such element' } };
		const id = `e${nextElement++}`;
		elements.set(id, body.value);
		return { value: { [ELEMENT]: id } };
	}
	const [, id, action] = command.split('/');
	const selector = elements.get(id);
	if (!selector) return { status: 404, value: { error: 'no such element' } };
	const locator = view.page.locator(selector).first();
	if (action === 'click') await locator.click({ timeout: 30_000 });
	else if (action === 'value') {
		await locator.focus({ timeout: 30_000 });
		await view.page.keyboard.type(body.text ?? '');
	} else return { status: 404, value: { error: 'unknown command' } };
	return { value: null };
}

const controlServer = http.createServer((req, res) => {
	let text = '';
	req.on('data', (d) => (text += d));
	req.on('end', async () => {
		let out;
		try {
			out = await control(req.method, new URL(req.url, 'http://x'), text ? JSON.parse(text) : {});
		} catch (err) {
			out = { status: 500, value: { error: 'unknown error', message: err.message } };
		}
		res.writeHead(out.status ?? 200, { 'Content-Type': 'application/json' });
		res.end(JSON.stringify({ value: out.value }));
	});
});

await new Promise((r) => viewServer.listen(0, '127.0.0.1', r));
await new Promise((r) => controlServer.listen(0, '127.0.0.1', r));
writeFileSync(option('--ports', '/dev/stdout'), `${viewServer.address().port} ${controlServer.address().port}\n`);
log('listening', viewServer.address().port, controlServer.address().port);
const stop = async () => {
	for (const v of views.values()) await v.env.close();
	process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
