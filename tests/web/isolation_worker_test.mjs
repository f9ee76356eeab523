// The page's service worker under Node: which requests it answers, and what it makes of the
// server's responses (headers added, redirects, status 0), with fetch and its scope stood in; and
// the build's kept files (the build's worker, as the site folder has it), with the browser's
// Cache Storage and clients stood in: kept whole or not at all, served with the host gone,
// replaced as a whole by a new build, an older build's files kept for its documents still open.
//
//   node isolation_worker_test.mjs SITE
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { expect, finish } from '../support/report.mjs';

const [site] = process.argv.slice(2);
if (!site) {
    console.error('usage: node isolation_worker_test.mjs SITE');
    process.exit(2);
}
const script = readFileSync(`${site}/isolation_worker.js`, 'utf8');
const SCOPE = 'http://127.0.0.1:8000/some/path/';
const ISOLATION = {
    'cross-origin-opener-policy': 'same-origin',
    'cross-origin-embedder-policy': 'require-corp',
    'cross-origin-resource-policy': 'same-origin',
};

// A response as fetch gives it, with the fields no constructor sets (status 0, redirected, url).
function served(body, init, fields = {}) {
    const response = new Response(body, init);
    for (const [name, value] of Object.entries(fields)) {
        Object.defineProperty(response, name, { value });
    }
    return response;
}

// The browser's Cache Storage of one origin, in memory: addAll fetches every request through
// the worker's fetch and keeps all of them or, when one fails, none.
function cacheStorage(fetchOf) {
    const caches = new Map(); // name -> Map(url -> { body, status, headers })
    const urlOf = (request) => (typeof request === 'string' ? request : request.url);
    const cacheObject = (entries) => ({
        async addAll(requests) {
            const fetched = [];
            for (const request of requests) {
                const response = await fetchOf()(request);
                if (!response.ok) {
                    throw new TypeError(`${urlOf(request)}: ${response.status}`);
                }
                fetched.push([urlOf(request), { body: await response.text(), status: response.status, headers: [...response.headers] }]);
            }
            for (const [url, entry] of fetched) {
                entries.set(url, entry);
            }
        },
        async match(request) {
            const entry = entries.get(urlOf(request));
            return entry && new Response(entry.body, { status: entry.status, headers: entry.headers });
        },
    });
    return {
        names: () => [...caches.keys()],
        entries: (name) => caches.get(name),
        api: {
            open: async (name) => {
                if (!caches.has(name)) {
                    caches.set(name, new Map());
                }
                return cacheObject(caches.get(name));
            },
            has: async (name) => caches.has(name),
            delete: async (name) => caches.delete(name),
            keys: async () => [...caches.keys()],
        },
    };
}

// The worker in a context of its own: its listeners, and what it did with one fetch event.
// `storage` (cacheStorage) and `openClients` ([{ id, type, messages }]) stand for the origin's.
function loadWorker(answer, { text = script, storage = null, openClients = [] } = {}) {
    const listeners = {};
    const calls = [];
    const self = {
        registration: { scope: SCOPE },
        clients: {
            claim: () => { calls.push('claim'); return Promise.resolve(); },
            matchAll: async ({ type } = {}) => openClients.filter((client) => !type || client.type === type)
                .map((client) => ({ ...client, postMessage: (message) => client.messages.push(message) })),
        },
        skipWaiting: () => { calls.push('skipWaiting'); return Promise.resolve(); },
        addEventListener: (type, listener) => { listeners[type] = listener; },
    };
    const fetched = [];
    const fetch = async (request) => {
        fetched.push(request);
        return answer(request);
    };
    const globals = { self, fetch, Response, Headers, URL, Request };
    if (storage) {
        globals.caches = storage.api;
    }
    vm.runInNewContext(text, globals);
    return { listeners, calls, fetched };
}

// The worker's answer to one request: null when it gave none, what it threw if it failed.
async function answerOf(worker, request, { clientId = '', resultingClientId = '' } = {}) {
    let responded = null;
    const pending = [];
    worker.listeners.fetch({ request, clientId, resultingClientId, respondWith: (promise) => { responded = promise; },
        waitUntil: (promise) => pending.push(promise) });
    const response = responded && await responded.catch((error) => error);
    await Promise.all(pending);
    return response;
}

// { worker, response }: a new worker's answer to one request.
async function dispatchFetch(request, answer) {
    const worker = loadWorker(answer);
    return { worker, response: await answerOf(worker, request) };
}

const get = (path, more = {}) => ({ method: 'GET', url: new URL(path, SCOPE).href, cache: 'default', mode: 'cors', ...more });

// Requests the worker must leave alone: the browser then fetches them itself, untouched.
const untouched = [
    ['a file beside its folder', get('../neighbour.txt')],
    ['a folder whose name starts like its own', get('../pathology/file.txt')],
    ['the host\'s root', get('/')],
    ['another origin', get('http://127.0.0.2:8000/some/path/index.html')],
    ['a HEAD inside its folder', { ...get('index.html'), method: 'HEAD' }],
    ['a POST inside its folder', { ...get('index.html'), method: 'POST' }],
    ['only-if-cached without same-origin', get('index.html', { cache: 'only-if-cached', mode: 'no-cors' })],
];
for (const [name, request] of untouched) {
    const { worker, response } = await dispatchFetch(request, () => served('x', { status: 200 }));
    expect(response === null && worker.fetched.length === 0, `${name} (${request.method} ${request.url}): answered by the worker`);
}

// Its own files: the server's answer with the isolation headers set over whatever it sent.
const own = [
    ['the page', get(''), 200, 'OK', 'text/html'],
    ['the page with a query', get('?threads=3&check'), 200, 'OK', 'text/html'],
    ['a module', get('page_main.js', { mode: 'same-origin' }), 200, 'OK', 'text/javascript'],
    // A module worker's own script, as the page starts it: a worker of an isolated page must
    // come with the isolation headers itself, or the browser refuses it.
    ['a module worker\'s script', get('frame_worker.js?worker=3', { mode: 'same-origin', credentials: 'same-origin', destination: 'worker' }),
        200, 'OK', 'text/javascript'],
    ['a file in a sub-folder', get('deeper/file.txt'), 200, 'OK', 'text/plain'],
    ['a missing file', get('missing.js'), 404, 'Not Found', 'text/plain'],
];
for (const [name, request, status, statusText, type] of own) {
    const { worker, response } = await dispatchFetch(request, () => served(`body of ${name}`, {
        status, statusText,
        headers: { 'Content-Type': type, 'X-Served-By': 'server', 'Cross-Origin-Embedder-Policy': 'unsafe-none' },
    }));
    if (!expect(response !== null, `${name}: not answered by the worker`)) {
        continue;
    }
    expect(worker.fetched.length === 1 && worker.fetched[0] === request, `${name}: not fetched once as asked`);
    expect(response.status === status && response.statusText === statusText,
        `${name}: status ${response.status} ${response.statusText}, not ${status} ${statusText}`);
    expect(response.headers.get('content-type') === type && response.headers.get('x-served-by') === 'server',
        `${name}: the server's headers lost: ${[...response.headers]}`);
    for (const [header, value] of Object.entries(ISOLATION)) {
        expect(response.headers.get(header) === value, `${name}: ${header} is ${response.headers.get(header)}, not ${value}`);
    }
    const body = await response.text();
    expect(body === `body of ${name}`, `${name}: the body became "${body}"`);
}

// Responses that cannot or must not be rebuilt.
{
    const opaque = served(null, { status: 200 }, { status: 0, type: 'opaqueredirect' });
    const { response } = await dispatchFetch(get('', { mode: 'navigate' }), () => opaque);
    expect(response === opaque, `a navigation's unfollowed redirect (status 0): gave ${response}, not it as it came`);
}
{
    const target = new URL('elsewhere/frame_worker.js', SCOPE).href;
    const { response } = await dispatchFetch(get('frame_worker.js'),
        () => served('worker', { status: 200 }, { redirected: true, url: target }));
    expect(response.status === 307 && response.headers.get('location') === target,
        `a followed redirect: ${response.status} to ${response.headers.get('location')}, not 307 to ${target}`);
}
{
    const failure = new TypeError('network down');
    const { response } = await dispatchFetch(get('page_main.js'), () => { throw failure; });
    expect(response === failure, `a network failure: gave ${response}, not the fetch's error`);
}

// A new version takes over at once: it skips waiting and claims the open pages.
{
    const worker = loadWorker(() => served('x'));
    worker.listeners.install({ waitUntil: (promise) => promise });
    let claimed = null;
    worker.listeners.activate({ waitUntil: (promise) => { claimed = promise; } });
    await claimed;
    expect(worker.calls.join() === 'skipWaiting,claim', `install and activate called ${worker.calls.join() || 'nothing'}`);
}

// The kept files. The site's worker names its build and its files; another build is the same
// worker with another name, serving other files.
const BUILD_LINE = /^const BUILD = '([0-9a-f]+)';$/m;
const KEPT_LINE = /^const KEPT_FILES = (\[.*\]);$/m;
if (expect(BUILD_LINE.test(script) && KEPT_LINE.test(script), 'the site\'s worker names no build or no kept files')) {
    const build = BUILD_LINE.exec(script)[1];
    const kept = JSON.parse(KEPT_LINE.exec(script)[1].replace(/'/g, '"'));
    expect(['index.html', 'page_main.js', 'holbrix.wasm', 'holbrix-simd128.wasm', 'frame_worker.js', 'manifest.webmanifest',
        'icon-192.png', 'icon-512.png', 'site_build.js', 'histories/threaded_frames.us'].every((name) => kept.includes(name)) &&
        !kept.includes('isolation_worker.js') && !kept.includes('package.json'),
    `the kept files: ${kept.join(' ')}`);
    const NEW_BUILD = 'f'.repeat(16) === build ? 'e'.repeat(16) : 'f'.repeat(16);
    const newScript = script.replace(BUILD_LINE, `const BUILD = '${NEW_BUILD}';`);
    // The host: each file's body names the build it serves, until it is stopped.
    const host = { build: 'old', up: true, refuse: null };
    const serve = (request) => {
        if (!host.up) {
            throw new TypeError('Failed to fetch');
        }
        const name = request.url.slice(SCOPE.length).split('?')[0] || 'index.html';
        if (name === host.refuse) {
            return served('not found', { status: 404 });
        }
        return served(`${host.build} ${name}`, { status: 200, headers: { 'Content-Type': 'text/plain' } });
    };
    let worker = null;
    const storage = cacheStorage(() => (request) => worker.fetchFor(request));
    const openClients = [];
    // Installs and activates one version, as the browser does on a visit.
    const installAndActivate = async (text) => {
        const next = loadWorker(serve, { text, storage, openClients });
        next.fetchFor = (request) => { next.fetched.push(request); return serve(request); };
        worker = next;
        const installing = [];
        next.listeners.install({ waitUntil: (promise) => installing.push(promise) });
        await Promise.all(installing);
        const activating = [];
        next.listeners.activate({ waitUntil: (promise) => activating.push(promise) });
        await Promise.all(activating);
        return next;
    };
    const bodyOf = async (response) => (response instanceof Response ? response.text() : `no response (${response})`);
    const own = `holbrix ${SCOPE} `;
    const page = (query = '') => get(query, { mode: 'navigate' });

    // A file the host cannot give: nothing is kept, and the worker starts all the same.
    host.refuse = 'holbrix.wasm';
    let first = await installAndActivate(script);
    expect(storage.names().length === 0, `a failed fetch left kept files: ${storage.names()}`);
    expect(first.calls.includes('skipWaiting') && first.calls.includes('claim'), `without kept files: ${first.calls.join()}`);
    host.refuse = null;

    // Kept whole, fetched past the browser's cache and marked as the worker's own.
    first = await installAndActivate(script);
    expect(storage.names().join() === own + build && storage.entries(own + build).size === kept.length,
        `kept: ${storage.names()} (${storage.entries(own + build)?.size} files for ${kept.length})`);
    expect(first.fetched.length === kept.length && first.fetched.every((request) => request.cache === 'no-cache' &&
        request.headers.get('holbrix-keeping') === build),
    'the kept files were not all fetched anew, marked as kept');

    // While the host answers, it gives everything, its errors too.
    openClients.push({ id: 'online', type: 'window', messages: [] }, { id: 'offline', type: 'window', messages: [] },
        { id: 'offline-worker', type: 'worker', messages: [] });
    host.build = 'live';
    expect(await bodyOf(await answerOf(first, page(), { resultingClientId: 'online' })) === 'live index.html',
        'the page while the host answers');
    host.refuse = 'page_main.js';
    const missing = await answerOf(first, get('page_main.js'), { clientId: 'online' });
    expect(missing.status === 404, `a file the host does not have: ${missing.status}, not its 404`);
    host.refuse = null;

    // The host stopped: the page and its modules, the worker's script with its parameters, from
    // the kept files, with the isolation headers.
    host.up = false;
    const offline = await answerOf(first, page('?threads=3'), { resultingClientId: 'offline' });
    const offlineBody = await bodyOf(offline);
    expect(offlineBody === 'old index.html' && offline.headers.get('cross-origin-embedder-policy') === 'require-corp',
        `the page with the host stopped: ${offlineBody}`);
    for (const [name, clientId] of [['page_main.js', 'offline'], ['frame_worker.js?worker=3', 'offline'], ['holbrix.wasm', 'a worker']]) {
        const body = await bodyOf(await answerOf(first, get(name), { clientId }));
        expect(body === `old ${name.split('?')[0]}`, `${name} with the host stopped: ${body}`);
    }
    // A page from the host is never given a kept module, nor a kept page a host's one.
    const mixed = await answerOf(first, get('page_main.js'), { clientId: 'online' });
    expect(mixed instanceof Error, `a module of the host's page with the host stopped: ${await bodyOf(mixed)}`);
    const workerScript = get('frame_worker.js?worker=1', { destination: 'worker' });
    await answerOf(first, workerScript, { clientId: 'offline', resultingClientId: 'offline-worker' });
    host.up = true;
    expect(await bodyOf(await answerOf(first, get('page_main.js'), { clientId: 'offline' })) === 'old page_main.js',
        'the kept page was given the host\'s module once the host was back');
    expect(await bodyOf(await answerOf(first, get('holbrix_module.js'), { clientId: 'offline-worker' })) === 'old holbrix_module.js',
        'the kept page\'s worker was given the host\'s module once the host was back');

    // A new build: its files kept whole, the old build's dropped, the open pages told.
    host.build = 'new';
    await installAndActivate(newScript);
    expect(storage.names().join() === own + NEW_BUILD, `kept after the new build: ${storage.names()}`);
    expect(openClients.every((client) => client.type !== 'window' || client.messages.some((message) => message.holbrixBuild === NEW_BUILD)),
        `the open page was not told of the new build: ${JSON.stringify(openClients[0].messages)}`);
    host.up = false;
    for (const name of ['', 'page_main.js', 'holbrix.wasm']) {
        const body = await bodyOf(await answerOf(worker, name ? get(name) : page(), { clientId: 'after', resultingClientId: 'after' }));
        expect(body === `new ${name || 'index.html'}`, `${name || 'the page'} offline after the new build: ${body}`);
    }
}

finish('isolation worker');
