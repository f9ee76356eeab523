// The page's service worker under Node: which requests it answers, and what it makes of the
// server's responses (headers added, redirects, status 0), with fetch and its scope stood in.
//
//   node isolation_worker_test.mjs SITE
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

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

let failures = 0;
function expect(ok, message) {
    if (!ok) {
        failures++;
        console.log(`FAIL: ${message}`);
    }
    return ok;
}

// A response as fetch gives it, with the fields no constructor sets (status 0, redirected, url).
function served(body, init, fields = {}) {
    const response = new Response(body, init);
    for (const [name, value] of Object.entries(fields)) {
        Object.defineProperty(response, name, { value });
    }
    return response;
}

// The worker in a context of its own: its listeners, and what it did with one fetch event.
function loadWorker(answer) {
    const listeners = {};
    const calls = [];
    const self = {
        registration: { scope: SCOPE },
        clients: { claim: () => { calls.push('claim'); return Promise.resolve(); } },
        skipWaiting: () => { calls.push('skipWaiting'); return Promise.resolve(); },
        addEventListener: (type, listener) => { listeners[type] = listener; },
    };
    const fetched = [];
    const fetch = async (request) => {
        fetched.push(request);
        return answer();
    };
    vm.runInNewContext(script, { self, fetch, Response, Headers, URL });
    return { listeners, calls, fetched };
}

// { worker, response }: the worker's answer (null when it gave none, what it threw if it failed).
async function dispatchFetch(request, answer) {
    const worker = loadWorker(answer);
    let responded = null;
    worker.listeners.fetch({ request, respondWith: (promise) => { responded = promise; } });
    return { worker, response: responded && await responded.catch((error) => error) };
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

console.log(`isolation worker: ${failures ? `${failures} checks failed` : 'all checks passed'}`);
process.exit(failures ? 1 : 0);
