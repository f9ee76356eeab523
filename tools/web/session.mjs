// One page of the site in a browser engine (Chromium, Firefox or WebKitGTK), served by the
// project's own server: one way to load it, run code in it, press keys, take screenshots and
// end every process it started.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { startServer } from './serve.mjs';
import { launchChromium } from './engines/chromium.mjs';
import { launchFirefox } from './engines/firefox.mjs';
import { launchWebKit } from './engines/webkit.mjs';

const LAUNCHERS = { chromium: launchChromium, firefox: launchFirefox, webkit: launchWebKit };
export const ENGINES = Object.keys(LAUNCHERS);

// What an evaluation meets while a document is being replaced: try again.
const BETWEEN_DOCUMENTS = /Execution context was destroyed|Cannot find context|Inspected target navigated|no such frame|context.*(discarded|destroyed)/i;
// What WebKitGTK's driver answers when the page gave an evaluation no answer it could read (seen
// once on a loaded machine, just after a navigation): a wait asks again; a page that has truly
// stopped answering ends the wait at its bound, or the session.
const NO_READABLE_ANSWER = /Could not parse script result/;

// The page's canvas size, as the build wrote it beside the page: the viewport unless one is given.
async function canvasSize(site) {
    const { CANVAS_WIDTH, CANVAS_HEIGHT } = await import(pathToFileURL(path.join(site, 'build_facts.js')).href);
    return { width: CANVAS_WIDTH, height: CANVAS_HEIGHT, deviceScaleFactor: 1 };
}

// A page served without the isolation headers would make itself isolated through its service
// worker: a session without isolation hides service workers from it, as a browser without
// them would, unless it asks for them.
const WITHOUT_SERVICE_WORKERS = "Object.defineProperty(Navigator.prototype, 'serviceWorker', " +
    '{ get() { return undefined; }, configurable: true });';

// The server's hook: `overrides.answers(pathname)` ({ status, type, body } or nothing) answers in
// the server's place, and `overrides.prelude` (script text) goes into the page before its own
// scripts: the same way of breaking the page from outside in every engine.
function answerInstead(site, overrides) {
    return async (pathname) => {
        const answer = overrides.answers ? overrides.answers(pathname) : null;
        if (answer || !overrides.prelude || (pathname !== '/' && pathname !== '/index.html')) {
            return answer;
        }
        const page = await readFile(path.join(site, 'index.html'), 'utf8');
        const withPrelude = page.replace(/<meta charset[^>]*>/i, (meta) => `${meta}\n<script>${overrides.prelude}</script>`);
        return { status: 200, type: 'text/html; charset=utf-8', body: withPrelude };
    };
}

// The sessions still open, ended when the process is told to stop (a test's timeout).
const open = new Set();
let signalsHandled = false;
function endOnSignals() {
    if (signalsHandled) {
        return;
    }
    signalsHandled = true;
    for (const [signal, number] of [['SIGINT', 2], ['SIGTERM', 15], ['SIGHUP', 1]]) {
        process.on(signal, async () => {
            const closing = Promise.all([...open].map((session) => session.close().catch(() => {})));
            await Promise.race([closing, new Promise((resolve) => setTimeout(resolve, 10000))]);
            process.exit(128 + number);
        });
    }
}

// Serves `site` on 127.0.0.1 (with the isolation headers unless `isolation` is false), starts
// `engine` with a page of `viewport` (default: the page's canvas size) and `env` added to the
// browser's environment, and loads the page with `query` ('?check') added to its address;
// `answers` and `prelude` break it from outside (see answerInstead); without isolation the page
// has no service workers unless `serviceWorkers` is true. Gives the session:
//   engine, version, address
//   evaluate(fn, ...args)                 fn's value in the page (a promise is awaited)
//   waitFor(what, fn, timeoutMs, ...args) polls fn until truthy; fails with the page's state
//   pageState()                           window.holbrix's read-out as one line of JSON
//   waitForStart(timeoutMs)               the state once the page left 'loading'
//   key(name)                             'Escape', 'f', 'o'
//   click(selector), screenshot(file)
//   tap(x, y)                             a touch (Chromium, a viewport with hasTouch)
//   setWindowState(state)                 'focused', 'unfocused' (shown) or 'hidden'
//   workerCount()                         the page's Web Workers, or null where not listed
//   navigate(query, { answers, prelude }) loads the page anew
//   close()                               ends the browser, its driver and the server
export async function openSession({
    engine = 'chromium', site, isolation = true, serviceWorkers = isolation, query = '', viewport = null, env = {},
    answers = null, prelude = '',
}) {
    const launch = LAUNCHERS[engine];
    if (!launch) {
        throw new Error(`no engine "${engine}" (${ENGINES.join(', ')})`);
    }
    endOnSignals();
    const size = viewport || await canvasSize(site);
    const overrides = { answers, prelude };
    const { server, address } = await startServer({ root: site, isolation, answer: answerInstead(site, overrides) });
    let driver = null;
    let closed = null;
    const session = {
        engine,
        address,
        close() {
            closed ||= (async () => {
                open.delete(session);
                if (driver) {
                    await driver.close();
                }
                const stopped = new Promise((resolve) => server.close(resolve));
                server.closeAllConnections?.();
                await stopped;
            })();
            return closed;
        },
    };
    open.add(session);
    try {
        driver = await launch({ viewport: size, env });
        const evaluate = (fn, ...args) => driver.evaluate(fn, args);
        const pageState = () => evaluate(() => {
            const h = window.holbrix;
            if (!h) {
                return 'no window.holbrix';
            }
            return JSON.stringify({
                state: h.state, message: h.message, notice: h.notice, threads: h.threads, threadReason: h.threadReason,
                simd: h.simd, isolated: h.isolated, counters: h.counters,
            });
        });
        async function waitFor(what, condition, timeoutMs, ...args) {
            const deadline = Date.now() + timeoutMs;
            for (;;) {
                const value = await evaluate(condition, ...args).catch((error) => {
                    if (BETWEEN_DOCUMENTS.test(error.message) || NO_READABLE_ANSWER.test(error.message)) {
                        return undefined;
                    }
                    throw error;
                });
                if (value) {
                    return value;
                }
                if (Date.now() > deadline) {
                    const state = await pageState().catch((error) => `(unreadable: ${error.message})`);
                    throw new Error(`${what}: not within ${timeoutMs / 1000} s; the page: ${state}`);
                }
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
        }
        Object.assign(session, {
            version: driver.version,
            evaluate,
            waitFor,
            pageState,
            waitForStart: (timeoutMs = 60000) => waitFor('the page starting', () => {
                const h = window.holbrix;
                return h && h.state !== 'loading' ? h.state : null;
            }, timeoutMs),
            key: (name) => driver.key(name),
            click: (selector) => driver.click(selector),
            tap: (x, y) => driver.tap(x, y),
            screenshot: (file) => driver.screenshot(file),
            setWindowState: (state) => driver.setWindowState(state),
            workerCount: () => driver.workerCount(),
            async navigate(nextQuery, next = {}) {
                overrides.answers = next.answers || null;
                overrides.prelude = (serviceWorkers ? '' : WITHOUT_SERVICE_WORKERS) + (next.prelude || '');
                await driver.navigate(address + nextQuery);
            },
        });
        await session.navigate(query, { answers, prelude });
        return session;
    } catch (error) {
        await session.close();
        throw error;
    }
}
