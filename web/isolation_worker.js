// The page's service worker: re-serves the page's own files with the headers that make it
// cross-origin isolated, for hosts that cannot send them, and keeps the build's files so that the
// page opens and runs with its host out of reach (the host first, the kept files when it cannot
// be reached). Registered by page_isolation.js.

// Written into the site's copy by the build (cmake/StampSite.cmake): the build's name, a digest
// of its files, and the files it keeps, relative to this folder. Empty in the sources: nothing is kept.
const BUILD = '';
const KEPT_FILES = [];

const ISOLATION_HEADERS = {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
};

// One build's kept files are one cache, named by the folder and the build: sites in other folders
// of the host keep theirs apart.
const CACHE_PREFIX = `holbrix ${self.registration.scope} `;
const OWN_CACHE = CACHE_PREFIX + BUILD;
// Sent with the worker's own fetches of the files it keeps, so that a host's log tells them
// from the page's loads.
const KEEPING_HEADER = 'Holbrix-Keeping';

// Where each open document of this folder came from: the host (HOST), or, when the host could
// not be reached, the kept files (OWN_CACHE). A document's later requests go the same way, so
// that a page never runs a module of another build. Documents met by no one here (after this
// worker was stopped and started again) go to the host first and to the kept files when it
// cannot be reached.
const HOST = 'host';
const documentSources = new Map();

// The build's files, fetched anew (past the browser's cache, which may hold an older build's) and
// kept in one step: the cache holds all of them or, if one fails, none. Keeping is a convenience:
// when it fails the worker still starts, and isolation works as without it.
async function keepFiles() {
    if (!BUILD) {
        return;
    }
    const requests = KEPT_FILES.map((name) => new Request(new URL(name, self.registration.scope),
        { cache: 'no-cache', headers: { [KEEPING_HEADER]: BUILD } }));
    try {
        const cache = await caches.open(OWN_CACHE);
        await cache.addAll(requests);
    } catch {
        await caches.delete(OWN_CACHE).catch(() => {});
    }
}

// Drops the kept files of every other build of this folder: a new build replaces them whole.
async function dropOldBuilds() {
    for (const name of await caches.keys()) {
        if (name.startsWith(CACHE_PREFIX) && name !== OWN_CACHE) {
            await caches.delete(name);
        }
    }
}

// Forgets the documents that are closed.
async function forgetClosedDocuments() {
    const open = new Set((await self.clients.matchAll({ includeUncontrolled: true })).map((client) => client.id));
    for (const id of documentSources.keys()) {
        if (!open.has(id)) {
            documentSources.delete(id);
        }
    }
}

// Tells the open pages which build now serves this folder: a page of another build says that a
// reload gives the newer version.
async function announceBuild() {
    for (const client of await self.clients.matchAll({ type: 'window', includeUncontrolled: true })) {
        client.postMessage({ holbrixBuild: BUILD });
    }
}

// A new version takes over the open pages at once; they reload themselves when they need it.
// The kept files never stand in the way of isolation: where the browser refuses them storage,
// the worker goes on without.
const ignoringFailure = () => {};
self.addEventListener('install', (event) => event.waitUntil(keepFiles().catch(ignoringFailure).then(() => self.skipWaiting())));
self.addEventListener('activate', (event) => event.waitUntil((async () => {
    await dropOldBuilds().catch(ignoringFailure);
    await self.clients.claim();
    await announceBuild().catch(ignoringFailure);
})()));

// A controlled page's every request comes here, whatever its address: only the GETs inside the
// worker's own folder are its business, the rest goes on as if there were no worker.
function isOwnRequest(request) {
    return request.method === 'GET' && request.url.startsWith(self.registration.scope) &&
        // fetch() refuses this pairing (sent by developer tools): leave it to the browser.
        !(request.cache === 'only-if-cached' && request.mode !== 'same-origin');
}

// The kept copy of a request, or undefined. A page's address is the page whatever its
// parameters, and the folder's own address is its index.html; a module worker's script is kept
// without the parameters the page gives it.
async function keptResponse(request) {
    if (!BUILD || !(await caches.has(OWN_CACHE))) {
        return undefined;
    }
    const cache = await caches.open(OWN_CACHE);
    const url = new URL(request.url);
    url.search = '';
    url.hash = '';
    if (request.mode === 'navigate' && url.pathname.endsWith('/')) {
        url.pathname += 'index.html';
    }
    return cache.match(url.href);
}

// From the host, or from the kept files when the host cannot be reached (its answers, errors
// included, stand as they are); whichever gave it, in `source`.
async function hostOrKept(request, source) {
    try {
        const response = await fetch(request);
        source.from = HOST;
        return response;
    } catch (error) {
        const kept = await keptResponse(request).catch(() => undefined);
        if (!kept) {
            throw error;
        }
        source.from = OWN_CACHE;
        return kept;
    }
}

async function withIsolation(response) {
    // Status 0 (a navigation's redirect, unfollowed; an opaque answer from elsewhere) cannot be
    // rebuilt: passed on as it is. The browser follows the redirect, back through here.
    if (response.status === 0) {
        return response;
    }
    // A followed redirect rebuilt as it is would keep the first address, and a module worker
    // would resolve its imports against it: send the browser to where it ended instead.
    if (response.redirected) {
        return Response.redirect(response.url, 307);
    }
    const headers = new Headers(response.headers);
    for (const [name, value] of Object.entries(ISOLATION_HEADERS)) {
        headers.set(name, value);
    }
    return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

// A document from the host, or kept; its later requests from where it came.
async function answer(event) {
    const { request } = event;
    const source = { from: null };
    if (request.mode === 'navigate') {
        event.waitUntil(forgetClosedDocuments().catch(ignoringFailure));
        const response = await hostOrKept(request, source);
        if (event.resultingClientId) {
            documentSources.set(event.resultingClientId, source.from);
        }
        return withIsolation(response);
    }
    const from = documentSources.get(event.clientId);
    // A dedicated worker's own requests go where its page's do.
    if (from && request.destination === 'worker' && event.resultingClientId) {
        documentSources.set(event.resultingClientId, from);
    }
    if (from === HOST) {
        return withIsolation(await fetch(request));
    }
    if (from === OWN_CACHE) {
        const kept = await keptResponse(request).catch(() => undefined);
        return withIsolation(kept ?? await fetch(request));
    }
    return withIsolation(await hostOrKept(request, source));
}

self.addEventListener('fetch', (event) => {
    if (isOwnRequest(event.request)) {
        event.respondWith(answer(event));
    }
});
