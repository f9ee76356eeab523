// Makes the page cross-origin isolated on a host that sends no isolation headers: registers
// isolation_worker.js, which adds them to the page's own files, and loads the page once more
// through it.

const WORKER_URL = new URL('isolation_worker.js', import.meta.url);
const SCOPE = new URL('./', import.meta.url);
const RELOAD_MARK = 'holbrix.isolationReload';
// A document that started this soon after the mark is the reload's own (it starts as the
// reload is asked for): it does not reload again, unless it is a person's reload (a hard one
// bypasses the worker), which may go through the worker again up to MAX_RELOADS in a row. A
// mark may outlive the document that should clear it, so its age is what counts, not its
// presence.
const RELOAD_WINDOW_MS = 2000;
const MAX_RELOADS = 2;
const REGISTER_TIMEOUT_MS = 10000;

const isOurs = (worker) => worker?.scriptURL === WORKER_URL.href;
// Where service workers are refused, merely reading navigator.serviceWorker may throw.
function serviceWorkers() {
    try {
        return globalThis.navigator?.serviceWorker ?? null;
    } catch {
        return null;
    }
}
// Read once, now: clients.claim() may make this document controlled later, by a worker that
// did not serve its headers.
const servedByWorker = isOurs(serviceWorkers()?.controller);
const documentStart = Date.now() - performance.now();

function result(reason, detail = '') {
    return { isolated: reason === null, reloading: false, reason, detail };
}

// When this tab last reloaded for isolation (at: 0, never) and how many times in a row, or
// null without session storage.
function reloadMark() {
    try {
        const [at, count] = String(sessionStorage.getItem(RELOAD_MARK) ?? '').split(' ').map(Number);
        return { at: at || 0, count: count || 1 };
    } catch {
        return null;
    }
}

function markReload(count) {
    try {
        sessionStorage.setItem(RELOAD_MARK, `${Date.now()} ${count}`);
        return true;
    } catch {
        return false;
    }
}

// Whether this document came of a reload (the browser's button or keys, hard or not), not of
// the page's own load through the worker (a new navigation).
function cameOfReload() {
    try {
        const entry = performance.getEntriesByType?.('navigation')?.[0];
        return entry ? entry.type === 'reload' : performance.navigation?.type === 1;
    } catch {
        return false;
    }
}

// Resolves once this folder's worker is active. register() itself is not waited for: it may
// settle late or never while the page is busy, where `ready` settles in milliseconds. A worker
// of a wider folder may have the page already; ours then takes it over (clients.claim()).
function workerActive(container) {
    return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`not active within ${REGISTER_TIMEOUT_MS / 1000} s`)),
            REGISTER_TIMEOUT_MS);
        const done = () => {
            clearTimeout(timer);
            resolve();
        };
        container.register(WORKER_URL, { scope: SCOPE.href }).catch(reject);
        container.ready.then((registration) => registration.scope === SCOPE.href && done());
        container.addEventListener('controllerchange', () => isOurs(container.controller) && done());
    });
}

// { isolated, reloading, reason, detail }: why the page is not isolated (reason null when it
// is; 'insecure', 'serviceWorker', 'bypassed' or 'isolation': the page's texts name each), and
// a sentence more where there is one (what the browser said). While `reloading` the page is
// already being replaced: it says so and starts nothing.
// Never throws: whatever the browser does, the page goes on, on one thread at worst.
export async function isolatePage() {
    try {
        return await tryIsolation();
    } catch (error) {
        return result('serviceWorker', `The browser said: ${error?.name || 'Error'}: ${sentenceEnd(error?.message || error)}`);
    }
}

// What the browser said, ending as one sentence.
const sentenceEnd = (text) => `${String(text).replace(/[.!?]+$/, '')}.`;

const NO_SESSION_STORAGE = 'It has no session storage to keep it from reloading without end.';

async function tryIsolation() {
    if (globalThis.crossOriginIsolated === true) {
        return result(null);
    }
    if (typeof globalThis.crossOriginIsolated !== 'boolean') {
        return result('isolation', 'This browser predates cross-origin isolation.');
    }
    // Plain http from an address other than localhost: neither isolation nor service workers
    // are offered there.
    if (globalThis.isSecureContext === false) {
        return result('insecure');
    }
    const container = serviceWorkers();
    if (!container) {
        return result('serviceWorker'); // the reason's own text says it all
    }
    // Our worker already active, yet this document not isolated: the load went past it (a hard
    // reload), or the worker took the document over after a load that went past it (a hard
    // reload during the first visit's load). Loaded once more, the page goes through it.
    const bypassed = isOurs((await container.getRegistration(SCOPE.href))?.active);
    const mark = reloadMark();
    if (mark === null) {
        return result('serviceWorker', NO_SESSION_STORAGE);
    }
    const recent = Math.abs(documentStart - mark.at) < RELOAD_WINDOW_MS;
    if (recent && !(cameOfReload() && mark.count < MAX_RELOADS)) {
        // The page's own reload, and still not isolated: no more reloads.
        if (servedByWorker) {
            return result('isolation', 'Its service worker served it, yet without the isolation headers.');
        }
        return bypassed ? result('bypassed')
            : result('isolation', 'It reloaded a moment ago, and its service worker still did not serve it.');
    }
    if (!bypassed) {
        try {
            await workerActive(container);
        } catch (error) {
            return result('isolation', `Its service worker could not start: ${sentenceEnd(error?.message || error)}`);
        }
    }
    if (!markReload(recent ? mark.count + 1 : 1)) {
        return result('serviceWorker', NO_SESSION_STORAGE);
    }
    loadAgain();
    return { isolated: false, reloading: true, reason: null, detail: '' };
}

// A new load of this address, through the worker. Not location.reload(): after a hard reload
// Chromium never carried one out. An address with a fragment would only scroll: reloaded.
function loadAgain() {
    if (location.hash) {
        location.reload();
    } else {
        location.replace(location.href);
    }
}
