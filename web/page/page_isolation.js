// Makes the page cross-origin isolated on a host that sends no isolation headers: registers
// isolation_worker.js, which adds them to the page's own files, and loads the page once more
// through it.

const WORKER_URL = new URL('isolation_worker.js', import.meta.url);
const SCOPE = new URL('./', import.meta.url);
const RELOAD_MARK = 'holbrix.isolationReload';
// A document that started this soon after the mark is the reload's own (it starts as the
// reload is asked for): it does not reload again. A mark may outlive the document that should
// clear it, so its age is what counts, not its presence; a window this short leaves a person's
// own reload, seconds later, free to go through the worker again.
const RELOAD_WINDOW_MS = 2000;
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

// When this tab last reloaded for isolation (0: never), or null without session storage.
function reloadMark() {
    try {
        return Number(sessionStorage.getItem(RELOAD_MARK)) || 0;
    } catch {
        return null;
    }
}

function markReload() {
    try {
        sessionStorage.setItem(RELOAD_MARK, String(Date.now()));
        return true;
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
// what the browser said. While `reloading` the page is already being replaced: it says so and
// starts nothing.
// Never throws: whatever the browser does, the page goes on, on one thread at worst.
export async function isolatePage() {
    try {
        return await tryIsolation();
    } catch (error) {
        return result('serviceWorker', `${error?.name || 'Error'}: ${error?.message || error}`);
    }
}

async function tryIsolation() {
    if (globalThis.crossOriginIsolated === true) {
        return result(null);
    }
    if (typeof globalThis.crossOriginIsolated !== 'boolean') {
        return result('isolation', 'this browser predates cross-origin isolation');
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
    if (servedByWorker) {
        return result('isolation', 'not even served by its service worker, with the isolation headers');
    }
    // Our worker already active, yet this document not served by it: the load went past it
    // (a hard reload). Loaded once more, the page goes through it.
    const bypassed = isOurs((await container.getRegistration(SCOPE.href))?.active);
    const markedAt = reloadMark();
    if (markedAt === null) {
        return result('serviceWorker', 'no session storage to keep the page from reloading forever');
    }
    if (Math.abs(documentStart - markedAt) < RELOAD_WINDOW_MS) {
        return bypassed ? result('bypassed')
            : result('isolation', 'it reloaded a moment ago and its service worker still did not serve it');
    }
    if (!bypassed) {
        try {
            await workerActive(container);
        } catch (error) {
            return result('isolation', `its service worker could not start: ${error?.message || error}`);
        }
    }
    if (!markReload()) {
        return result('serviceWorker', 'no session storage to keep the page from reloading forever');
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
