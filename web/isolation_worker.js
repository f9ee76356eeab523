// The page's service worker: re-serves the page's own files with the headers that make it
// cross-origin isolated, for hosts that cannot send them. Registered by page_isolation.js.

const ISOLATION_HEADERS = {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
};

// A new version takes over the open pages at once; they reload themselves when they need it.
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

// A controlled page's every request comes here, whatever its address: only the GETs inside the
// worker's own folder are its business, the rest goes on as if there were no worker.
function isOwnRequest(request) {
    return request.method === 'GET' && request.url.startsWith(self.registration.scope) &&
        // fetch() refuses this pairing (sent by developer tools): leave it to the browser.
        !(request.cache === 'only-if-cached' && request.mode !== 'same-origin');
}

async function withIsolation(request) {
    const response = await fetch(request);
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

self.addEventListener('fetch', (event) => {
    if (isOwnRequest(event.request)) {
        event.respondWith(withIsolation(event.request));
    }
});
