// What can go wrong, caused from outside the page in Chromium: each gives its own message on
// the page (#message, window.holbrix.message) and the state 'failed', never a blank page.
//
//   node page_failures_test.mjs SITE
import { pageState, waitInPage } from '../../tools/web/chromium.mjs';
import { openSession } from '../../tools/web/session.mjs';
import { expect, finish, guarded } from './report.mjs';

const [site] = process.argv.slice(2);

// Answers requests whose path ends in `suffix` with `answer` (a 404 unless given).
function intercept(suffix, answer = { status: 404, contentType: 'text/plain', body: 'not found' }) {
    return async (page) => {
        await page.setRequestInterception(true);
        page.on('request', (request) => {
            if (new URL(request.url()).pathname.endsWith(suffix)) {
                request.respond({ headers: { 'Cross-Origin-Resource-Policy': 'same-origin' }, ...answer });
            } else {
                request.continue();
            }
        });
    };
}
// Runs `script` in the page before its own scripts (workers keep the real globals).
const beforeScripts = (script) => async (page) => page.evaluateOnNewDocument(script);

const cases = [
    {
        name: 'no WebAssembly',
        before: beforeScripts(() => { delete globalThis.WebAssembly; }),
        message: /WebAssembly/,
    },
    {
        name: 'the SIMD module missing (404)',
        before: intercept('/holbrix-simd128.wasm'),
        message: /module could not be loaded/,
    },
    {
        name: 'the portable module missing (404)',
        query: '?walk=portable',
        before: intercept('/holbrix.wasm'),
        message: /module could not be loaded/,
    },
    {
        name: 'the module not a module',
        before: intercept('.wasm', { status: 200, contentType: 'application/wasm', body: 'not a module' }),
        message: /module could not be loaded/,
    },
    {
        name: 'WebAssembly.Memory throwing',
        before: beforeScripts(() => {
            WebAssembly.Memory = function Memory() {
                throw new RangeError('WebAssembly.Memory(): could not allocate memory');
            };
        }),
        message: /refused the memory/,
    },
    {
        name: 'the worker script missing (404)',
        before: intercept('/frame_worker.js'),
        message: /worker/i,
    },
    {
        name: 'the Worker constructor throwing',
        before: beforeScripts(() => {
            globalThis.Worker = function Worker() {
                throw new Error('workers are switched off');
            };
        }),
        message: /worker/i,
    },
    {
        name: 'a worker failing on its first message',
        before: intercept('/frame_worker.js', {
            status: 200, contentType: 'text/javascript',
            body: "self.onmessage = () => { throw new Error('this worker breaks'); };",
        }),
        message: /worker/i,
    },
];

const seenMessages = new Map();
for (const test of cases) {
    let session = null;
    await guarded(async () => {
        session = await openSession({ site, query: test.query || '', before: test.before });
        const { page } = session;
        const state = await waitInPage(page, `${test.name}: the page failing`,
            () => window.holbrix && ['failed', 'running', 'ended'].includes(window.holbrix.state) &&
                (window.holbrix.state === 'failed' || window.holbrix.counters.frames > 3) && window.holbrix.state, 60000);
        const shown = await page.$eval('#message', (box) => ({ hidden: box.hidden, text: box.textContent,
            role: box.getAttribute('role'), visible: box.getBoundingClientRect().width > 0 }));
        const message = await page.evaluate(() => window.holbrix.message);
        console.log(`${test.name}: ${message}`);
        expect(state === 'failed', `${test.name}: state ${state}, not 'failed': ${await pageState(page)}`);
        expect(test.message.test(message), `${test.name}: the message "${message}" does not match ${test.message}`);
        expect(!shown.hidden && shown.visible && shown.role === 'alert' && shown.text.includes(message.split(' (')[0]),
            `${test.name}: #message ${shown.hidden ? 'hidden' : 'shown'} (${shown.role}): "${shown.text}"`);
        seenMessages.set(test.message.source, [...(seenMessages.get(test.message.source) || []), message]);
    }, async () => session && session.close());
}
// The kinds of failure are told apart: no two kinds share a message.
const kinds = [...seenMessages.values()].map((messages) => messages[0].split(' (')[0]);
expect(new Set(kinds).size === kinds.length, `the failures' messages are not told apart: ${kinds.join(' | ')}`);
finish('failures');
