// The page on a host that sends no isolation headers: its service worker makes it
// cross-origin isolated after one reload, from a sub-folder of the host, on the first visit
// and every later one, and leaves everything outside that folder alone; a hard reload goes
// through it again; where it cannot, the page runs on one thread, says why and what would give
// it every thread, and never reloads more than once. Opened as a file it says it needs a
// server. Chromium and Firefox in tabs of one browser (hard reloads, the cases below, an
// address that is not a secure context); WebKitGTK through its driver, a first visit and a
// second. Page loads are counted on the server's side.
//
//   node page_isolation_test.mjs ENGINE [--jsc-shared-memory] SITE
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { startServer } from '../../tools/web/serve.mjs';
import { launchChromiumBrowser } from '../../tools/web/engines/chromium.mjs';
import { launchFirefoxBrowser } from '../../tools/web/engines/firefox.mjs';
import { launchWebKit } from '../../tools/web/engines/webkit.mjs';
import { browserOptions } from './browser_options.mjs';
import { expect, finish, guarded } from '../support/report.mjs';

const USAGE = 'node page_isolation_test.mjs ENGINE [--jsc-shared-memory] SITE';
const options = browserOptions(process.argv.slice(2), USAGE);
const { engine } = options;
const label = options.sharedWithoutIsolation ? `${engine} with JavaScriptCore's shared memory` : engine;
const [site] = options.positional;
if (!site || !options.isolation) {
    console.error(`usage: ${USAGE}`);
    process.exit(2);
}
// The check mode starts the threads but draws nothing until asked: the test stays light.
const QUERY = '?check';
const VIEWPORT = { width: 1024, height: 576, deviceScaleFactor: 1 };
// A name Chromium resolves to this machine: an address that is not a secure context.
const INSECURE_HOST = 'holbrix.test';
// The page's texts: the reload's notice, the one-thread reasons, the file message.
await import(pathToFileURL(path.resolve(site, 'page_texts.js')));
const TEXTS = globalThis.HOLBRIX_TEXTS;

// A worker that takes every page of its folder and never adds the headers.
const PASS_THROUGH_WORKER = `
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (event) => event.respondWith(fetch(event.request)));
`;
const REGISTER_PAGE = `<!doctype html><meta charset="utf-8"><title>wider worker</title>
<script>navigator.serviceWorker.register('wide_worker.js');</script>`;

// The host's folders: the site in several sub-folders, one with a worker that does nothing,
// one without its worker; files beside them that the worker must not touch.
async function makeHost() {
    const root = await fs.mkdtemp(path.join(os.tmpdir(), 'holbrix-isolation-'));
    for (const folder of ['some/path', 'broken/path', 'missing/path', 'wide/path']) {
        await fs.cp(site, path.join(root, folder), { recursive: true });
    }
    await fs.writeFile(path.join(root, 'broken/path/isolation_worker.js'), PASS_THROUGH_WORKER);
    await fs.rm(path.join(root, 'missing/path/isolation_worker.js'));
    await fs.writeFile(path.join(root, 'wide/wide_worker.js'), PASS_THROUGH_WORKER);
    await fs.writeFile(path.join(root, 'wide/register.html'), REGISTER_PAGE);
    await fs.writeFile(path.join(root, 'some/neighbour.txt'), 'beside the page\n');
    await fs.mkdir(path.join(root, 'some/pathology'));
    await fs.writeFile(path.join(root, 'some/pathology/file.txt'), 'a folder named like the page\'s\n');
    return root;
}

// Chromium or Firefox, driven by puppeteer-core: its tabs are what this test opens and counts.
function launch() {
    if (engine === 'chromium') {
        return launchChromiumBrowser({ viewport: VIEWPORT, env: options.env,
            args: [`--host-resolver-rules=MAP ${INSECURE_HOST} 127.0.0.1`] });
    }
    return launchFirefoxBrowser({ viewport: VIEWPORT, env: options.env });
}

// A hard reload of `page` (Ctrl+Shift+R): past the service worker.
async function hardReload(page) {
    if (engine === 'chromium') {
        const cdp = await page.createCDPSession();
        await cdp.send('Page.reload', { ignoreCache: true });
        await cdp.detach().catch(() => {});
    } else {
        await page.evaluate(() => location.reload(true));
    }
}

// The page's read-out as one line of JSON, for messages.
const pageState = (page) => page.evaluate(() => JSON.stringify(window.holbrix ?? 'no window.holbrix'));

// WebKitGTK's driver as a tab: its one page, loaded anew by goto.
function webkitTab(driver) {
    return {
        evaluate: (fn, ...args) => driver.evaluate(fn, args),
        goto: (address) => driver.navigate(address),
    };
}

// A server of its own (a fresh origin: no worker, no storage) that logs every request's path.
async function serve(root, isolation) {
    const { server, address } = await startServer({ root, isolation });
    const requests = [];
    // The worker's own fetches of the files it keeps for offline use are not the page's.
    server.on('request', (request) => request.headers['holbrix-keeping'] ||
        requests.push({ method: request.method, url: request.url, at: Date.now() }));
    const close = () => new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
    });
    // The loads of the page in `folder` ('some/path/'), as the server saw them.
    const loads = (folder) => requests.filter((request) => request.method === 'GET' &&
        ['', 'index.html'].some((name) => request.url.split('?')[0] === `/${folder}${name}`));
    return { address, requests, loads, close };
}

// In the page: what it shows, once it has started in a document of `since` or later.
function readStart(since) {
    const h = window.holbrix;
    return h && h.state !== 'loading' && performance.timeOrigin >= since && {
        state: h.state, threads: h.threads, notice: h.notice, threadReason: h.threadReason,
        isolated: self.crossOriginIsolated, processors: navigator.hardwareConcurrency, maxThreads: h.maxThreads,
    };
}

// What the page shows once it has started, or throws with the page's state; navigations in
// between (the page reloading itself) are waited through, a few more than one reload are not.
// Only a document started after `since` (ms since 1970) counts.
async function started(page, what, server, folder, since = 0) {
    const deadline = Date.now() + 30000;
    let lastError = null;
    for (;;) {
        const loads = server.loads(folder).filter((load) => load.at >= since).length;
        if (loads > 3) {
            throw new Error(`${what}: reloading without end (${loads} loads so far)`);
        }
        const seen = await page.evaluate(readStart, since).catch((error) => {
            lastError = error;
            return null;
        });
        if (seen) {
            return seen;
        }
        if (Date.now() > deadline) {
            const state = await pageState(page).catch((error) => `unreadable: ${error.message}`);
            throw new Error(`${what}: not started within 30 s (${state}; last error: ${lastError?.message})`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Opens `address` in a new tab; the page's own reload may cut the driver's navigation short.
async function visit(browser, address, before) {
    lastAddress = address;
    const page = await browser.newPage();
    if (before) {
        await before(page);
    }
    await page.goto(address, { waitUntil: 'domcontentloaded', timeout: 30000 }).catch(() => {});
    return page;
}

// What the page's notice said, each change sent to the server (a document lives too briefly
// for the driver to read it before it reloads).
async function reportNotices(page) {
    await page.evaluateOnNewDocument(() => {
        let said = null;
        new MutationObserver(() => {
            const text = document.getElementById('notice-text')?.textContent ?? null;
            if (text && text !== said) {
                said = text;
                navigator.sendBeacon(`/notice-said?${encodeURIComponent(text)}`);
            }
        }).observe(document, { subtree: true, childList: true, characterData: true });
    });
}

// Waits `ms` and says whether the page was loaded again meanwhile: a reload loop would be.
async function loadsAfter(server, folder, ms) {
    const before = server.loads(folder).length;
    await new Promise((resolve) => setTimeout(resolve, ms));
    return server.loads(folder).length - before;
}

// The page's fetches of `requests` ({ url, method, and fetch's other options }): [{ url, method, status, isolation }], the
// last the names of the cross-origin headers received.
async function fetchedHeaders(page, requests) {
    return page.evaluate(async (requests) => Promise.all(requests.map(async ({ url, ...init }) => {
        const response = await fetch(url, init);
        const { method } = init;
        const isolation = [...response.headers.keys()].filter((name) => name.startsWith('cross-origin-'));
        return { url, method, status: response.status, isolation };
    })), requests);
}

function expectOneThread(name, seen, reason) {
    expect(seen.state !== 'failed' && !seen.isolated && seen.threads === 1 && seen.threadReason === reason,
        `${name}: ${seen.threads} threads (${seen.threadReason}), isolated ${seen.isolated}, state ${seen.state}: ` +
        `not one thread for ${reason}`);
    const wanted = TEXTS.oneThread[reason];
    expect(seen.notice.startsWith(wanted), `${name}: the notice "${seen.notice}" does not begin "${wanted}"`);
    expectWholeSentences(name, seen.notice);
}

// A notice of whole sentences, none a fragment in brackets; scripts/web named only where the
// page comes from this machine, whose visitor can run it.
function expectWholeSentences(name, notice) {
    expect(/[.!?…]$/.test(notice) && !/[.!?…] *\(|\.\./.test(notice), `${name}: the notice "${notice}" is not whole sentences`);
    const here = /^(127\.0\.0\.1|localhost)$/.test(new URL(notice && lastAddress).hostname);
    expect(here || !/scripts\/web/.test(notice), `${name}: the notice tells a visitor of another host to run scripts/web: "${notice}"`);
}
let lastAddress = 'http://127.0.0.1/';

function expectAllThreads(name, seen) {
    const threads = Math.min(seen.maxThreads, seen.processors);
    expect(seen.isolated && seen.threads === threads && seen.notice === '' && seen.state !== 'failed',
        `${name}: isolated ${seen.isolated}, ${seen.threads} threads (not ${threads}), state ${seen.state}, ` +
        `notice "${seen.notice}"`);
}

// Isolated, with every thread the engine's memory allows: WebKitGTK as installed shares none.
function expectIsolated(name, seen) {
    if (options.sharedMemory) {
        expectAllThreads(name, seen);
    } else {
        expect(seen.isolated, `${name}: not isolated (${seen.notice})`);
        expect(seen.threads === 1 && seen.threadReason === 'sharedMemory' && seen.notice.startsWith(TEXTS.oneThread.sharedMemory),
            `${name}: ${seen.threads} threads (${seen.threadReason}), notice "${seen.notice}": not one for want of shared memory`);
    }
}

// Opened as a file: the file message, in every engine, and no demo started.
async function expectFileMessage(tab) {
    await tab.goto(pathToFileURL(path.join(site, 'index.html')).href).catch(() => {});
    const readMessage = () => {
        const box = document.getElementById('message');
        return box && !box.hidden && document.readyState === 'complete' ? { text: box.textContent, holbrix: 'holbrix' in window } : null;
    };
    // A loaded machine of two processors has seen WebKitGTK take over 10 s to show it.
    let seen = null;
    for (const deadline = Date.now() + 30000; !seen && Date.now() < deadline;) {
        seen = await tab.evaluate(readMessage).catch(() => null);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    expect(seen?.text === TEXTS.failure.file && !seen.holbrix,
        `opened as a file the page says "${seen?.text}"${seen?.holbrix ? ' and started' : ''}, not "${TEXTS.failure.file}"`);
}

const root = await makeHost();
let browser = null;
let webkit = null;
const servers = [];
async function plainHost(isolation = false) {
    const server = await serve(root, isolation);
    servers.push(server);
    return server;
}

// The first visit as the server saw it: one reload, nothing of the demo loaded before it, no
// more loads after it, one worker registered, for the page's folder.
async function expectOneReload(tab, host) {
    const loads = host.loads('some/path/');
    expect(loads.length === 2, `the first visit: ${loads.length} page loads, not 2 (one reload)`);
    const early = host.requests.filter((request) => request.at < loads.at(-1).at && /\.wasm$|frame_worker/.test(request.url));
    expect(early.length === 0, `the document that reloaded started the demo: ${early.map((request) => request.url)}`);
    expect(await loadsAfter(host, 'some/path/', 500) === 0, 'the page went on reloading');
    const scopes = await tab.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).map((r) => r.scope));
    expect(scopes.join() === host.address + 'some/path/', `the workers registered: ${scopes}, not the page's folder`);
    return loads;
}

// Everything outside the folder, and all but GET, comes from the server untouched; inside
// it, a worker's script as a module worker asks for it gets the headers too.
async function expectHeadersKeptToFolder(tab) {
    const headers = await fetchedHeaders(tab, [
        { url: 'page_isolation.js', method: 'GET' },
        { url: 'frame_worker.js', method: 'GET', mode: 'same-origin', credentials: 'same-origin' },
        { url: '../neighbour.txt', method: 'GET' },
        { url: '../pathology/file.txt', method: 'GET' },
        { url: 'page_isolation.js', method: 'HEAD' },
    ]);
    for (const { url, method, status, isolation } of headers) {
        const inside = method === 'GET' && !url.startsWith('../');
        expect(status === 200 && isolation.length === (inside ? 3 : 0),
            `${method} ${url}: status ${status}, headers ${isolation.join(', ') || 'none'} (${inside ? 'all three' : 'none'} wanted)`);
    }
}

// WebKitGTK: each driver session a new profile, so its first load a first visit.
async function webkitVisits() {
    webkit = await launchWebKit({ viewport: VIEWPORT, env: options.env });
    const tab = webkitTab(webkit);
    const host = await plainHost();
    await tab.goto(host.address + 'some/path/' + QUERY).catch(() => {});
    const seen = await started(tab, 'the first visit', host, 'some/path/');
    expectIsolated('the first visit', seen);
    const loads = await expectOneReload(tab, host);
    await expectHeadersKeptToFolder(tab);
    console.log(`${label}, first visit: ${loads.length} loads, ${seen.threads} threads; ${seen.notice || 'no notice'}`);
    const secondAt = Date.now();
    await tab.goto(host.address + 'some/path/' + QUERY).catch(() => {});
    expectIsolated('the second visit', await started(tab, 'the second visit', host, 'some/path/', secondAt));
    const secondLoads = host.loads('some/path/').filter((load) => load.at >= secondAt).length;
    expect(secondLoads === 1, `the second visit: ${secondLoads} loads, not 1`);
    await expectFileMessage(tab);
}

await guarded(async () => {
    if (engine === 'webkit') {
        await webkitVisits();
        return;
    }
    browser = await launch();

    // The first visit: registered, reloaded once (saying so, starting nothing), then isolated.
    const host = await plainHost();
    const first = await visit(browser, host.address + 'some/path/' + QUERY, reportNotices);
    const seen = await started(first, 'the first visit', host, 'some/path/');
    const runningAfter = Date.now() - host.loads('some/path/')[0].at;
    expectAllThreads('the first visit', seen);
    const notices = host.requests.filter((request) => request.url.startsWith('/notice-said?'))
        .map((request) => decodeURIComponent(request.url.split('?')[1]));
    expect(notices[0] === TEXTS.reloading, `before its reload the page said ${JSON.stringify(notices)}, not "${TEXTS.reloading}"`);
    const loads = await expectOneReload(first, host);
    const reloadedAfter = loads.length > 1 ? loads[1].at - loads[0].at : NaN;
    console.log(`${label}, first visit: ${loads.length} loads, the second ${reloadedAfter} ms after the first; ` +
        `${seen.threads} threads, running ${runningAfter} ms after the first (as polled)`);

    await expectHeadersKeptToFolder(first);

    // A hard reload bypasses the worker: the page, registered but not served by it, loads
    // itself once more through it, and runs on every thread. As a person would: the first
    // visit's page, reloaded once the reload guard's window is past.
    await new Promise((resolve) => setTimeout(resolve, 2500));
    const hardAt = Date.now();
    await hardReload(first);
    const hard = await started(first, 'after a hard reload', host, 'some/path/', hardAt);
    const hardLoads = host.loads('some/path/').filter((load) => load.at >= hardAt).length;
    expectAllThreads('after a hard reload', hard);
    expect(hardLoads === 2, `a hard reload: ${hardLoads} loads, not 2`);
    console.log(`${label}, hard reload: ${hardLoads} loads, ${hard.threads} threads, ${hard.state}`);
    await first.close();

    // A hard reload at any moment of a first visit ends on every thread: during the first
    // load (before the page's own reload), and within the reload guard's window after it.
    for (const moment of ['during the first load', 'within the reload guard\'s window']) {
        const server = await plainHost();
        const address = server.address + 'some/path/' + QUERY;
        lastAddress = address;
        const page = await browser.newPage();
        const going = page.goto(address, { waitUntil: 'domcontentloaded', timeout: 30000 }).catch(() => {});
        if (moment === 'during the first load') {
            // The first document in place (not the tab's empty one), not yet started.
            for (const deadline = Date.now() + 10000; Date.now() < deadline;) {
                const here = await page.evaluate((wanted) => location.href === wanted && window.holbrix?.state !== 'ended', address).catch(() => false);
                if (here) {
                    break;
                }
                await new Promise((resolve) => setTimeout(resolve, 5));
            }
        } else {
            await going;
            await started(page, `the first visit before a hard reload ${moment}`, server, 'some/path/');
        }
        const at = Date.now();
        const before = server.loads('some/path/');
        for (const deadline = Date.now() + 10000; ;) {
            const done = await hardReload(page).then(() => true, (error) => {
                if (Date.now() > deadline) {
                    throw error;
                }
                return false;
            });
            if (done) {
                break;
            }
        }
        const seen = await started(page, `after a hard reload ${moment}`, server, 'some/path/', at);
        const loads = server.loads('some/path/').filter((load) => load.at >= at).length;
        console.log(`${label}, a hard reload ${moment} (${before.length} loads before it, ` +
            `${before.length ? at - before.at(-1).at : '-'} ms after the last): ${loads} loads after it, ${seen.threads} threads; ${seen.notice || 'no notice'}`);
        expectAllThreads(`after a hard reload ${moment}`, seen);
        expect(loads <= 3, `a hard reload ${moment}: ${loads} loads after it`);
        await going;
        await page.close();
    }

    // The second visit is isolated from its first load.
    const secondAt = Date.now();
    const second = await visit(browser, host.address + 'some/path/' + QUERY);
    expectAllThreads('the second visit', await started(second, 'the second visit', host, 'some/path/', secondAt));
    const secondLoads = host.loads('some/path/').filter((load) => load.at >= secondAt).length;
    expect(secondLoads === 1, `the second visit: ${secondLoads} loads, not 1`);
    await second.close();

    const fileTab = await browser.newPage();
    await expectFileMessage(fileTab);
    await fileTab.close();

    // The cases that end on one thread, or need more than the plain path.
    const cases = [
        {
            name: 'served with the headers',
            isolation: true, folder: 'some/path/', loads: 1, registrations: 0,
            check: async (page, seen) => expectAllThreads('served with the headers', seen),
        },
        {
            name: 'a worker that never adds the headers',
            folder: 'broken/path/', loads: 2, oneThread: 'isolation',
        },
        {
            name: 'no service workers',
            folder: 'some/path/', loads: 1, oneThread: 'serviceWorker',
            before: (page) => page.evaluateOnNewDocument(() => { delete Navigator.prototype.serviceWorker; }),
        },
        {
            name: 'service workers refused when asked for',
            folder: 'some/path/', loads: 1, oneThread: 'serviceWorker',
            before: (page) => page.evaluateOnNewDocument(() => {
                Object.defineProperty(Navigator.prototype, 'serviceWorker', {
                    get() { throw new DOMException('The operation is insecure.', 'SecurityError'); },
                });
            }),
        },
        {
            name: 'no session storage',
            folder: 'some/path/', loads: 1, oneThread: 'serviceWorker', notice: /session storage/,
            before: (page) => page.evaluateOnNewDocument(() => {
                Object.defineProperty(window, 'sessionStorage', {
                    get() { throw new DOMException('The operation is insecure.', 'SecurityError'); },
                });
            }),
        },
        {
            name: 'a browser that predates isolation',
            folder: 'some/path/', loads: 1, oneThread: 'isolation', registrations: 0,
            before: (page) => page.evaluateOnNewDocument(() => { delete window.crossOriginIsolated; }),
        },
        {
            // Registered and active, yet never asked (as with developer tools' "bypass"): the
            // reload guard alone keeps the page from reloading forever.
            name: 'the worker bypassed',
            engines: ['chromium'], folder: 'some/path/', loads: 2, oneThread: 'bypassed',
            before: (page) => page.setBypassServiceWorker(true),
        },
        {
            // Plain http from a name that is not this machine's: no secure context.
            name: 'an address that is not a secure context',
            engines: ['chromium'], folder: 'some/path/', loads: 1, oneThread: 'insecure',
            address: (server) => server.address.replace('127.0.0.1', INSECURE_HOST),
            check: async (page) => expect(await page.evaluate(() => isSecureContext) === false,
                'the insecure address is a secure context: the case tries nothing'),
        },
        {
            name: 'the worker\'s script missing',
            folder: 'missing/path/', loads: 1, oneThread: 'isolation', notice: /could not start/,
        },
        {
            // A worker of a wider folder has the page first: the page's own takes it over.
            name: 'a wider folder\'s worker in charge',
            folder: 'wide/path/', loads: 2,
            before: async (page, server) => {
                await page.goto(server.address + 'wide/register.html');
                await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
            },
            check: async (page, seen) => expectAllThreads('a wider folder\'s worker in charge', seen),
        },
    ];
    for (const test of cases.filter((test) => !test.engines || test.engines.includes(engine))) {
        await guarded(async () => {
            const server = await plainHost(test.isolation);
            const address = test.address ? test.address(server) : server.address;
            const page = await visit(browser, address + test.folder + QUERY, test.before && ((page) => test.before(page, server)));
            const seen = await started(page, test.name, server, test.folder);
            const count = server.loads(test.folder).length;
            expect(count === test.loads, `${test.name}: ${count} page loads, not ${test.loads}`);
            if (test.oneThread) {
                expectOneThread(test.name, seen, test.oneThread);
            }
            if (seen.notice) {
                expectWholeSentences(test.name, seen.notice);
            }
            if (test.notice) {
                expect(test.notice.test(seen.notice), `${test.name}: the notice "${seen.notice}" does not match ${test.notice}`);
            }
            if (test.registrations !== undefined) {
                const count = await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length);
                expect(count === test.registrations, `${test.name}: ${count} service workers registered, not ${test.registrations}`);
            }
            if (test.check) {
                await test.check(page, seen);
            }
            if (test.loads > 1) {
                expect(await loadsAfter(server, test.folder, 500) === 0, `${test.name}: the page went on reloading`);
            }
            console.log(`${test.name}: ${count} loads, ${seen.threads} threads; ${seen.notice || 'no notice'}`);
            await page.close();
        });
    }
}, async () => {
    if (browser) {
        await browser.close().catch(() => browser.process()?.kill('SIGKILL'));
    }
    await webkit?.close();
    await Promise.all(servers.map((server) => server.close()));
    await fs.rm(root, { recursive: true, force: true });
});
finish(`isolation in ${label}`);
