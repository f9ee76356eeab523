// What can go wrong, caused from outside the page in a browser engine: each failure that stops
// the demo gives its own message on the page (#message, window.holbrix.message) and the state
// 'failed', never a blank page: one text per cause, saying what the visitor can do. A missing or
// refused SIMD module leaves the page running its portable module with a notice line; workers
// that cannot start leave it running on its own thread with a notice naming the cause. The
// server answers in the files' place, and a script put into the page before its own takes
// browser features away or makes the module misbehave: the same in every engine.
//
//   node page_failures_test.mjs ENGINE SITE [--jsc-shared-memory]
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { openSession } from '../../tools/web/session.mjs';
import { browserOptions } from './browser_options.mjs';
import { expect, finish, guarded } from '../support/report.mjs';

const options = browserOptions(process.argv.slice(2), 'node page_failures_test.mjs ENGINE SITE [--jsc-shared-memory]');
const [site] = options.positional;

// Answers requests whose path ends in `suffix` with `answer` (a 404 unless given).
const answer = (suffix, reply = { status: 404, type: 'text/plain', body: 'not found' }) =>
    (pathname) => (pathname.endsWith(suffix) ? reply : null);

// `needsWorkers`: the failure is met only where the page starts workers; `oneThread`: the page
// runs on, on its own thread, instead of failing.
const MEMORY_TEXT = /refused the memory the demo needs \(about \d+ MB\)/;
// Not found: the file and the server's status named, no reload offered as the mend.
const NOT_FOUND = /^(?!.*Reload the page).*no file holbrix\.wasm, the demo's module \(it answered HTTP 404[^)]*\)/;
// Damaged: the file named, to be uploaded again, a reload no help.
const DAMAGED = /^(?!.*Reload the page).*module holbrix\.wasm came from the server damaged.*A reload does not help: the file must be uploaded again/;
// An internal error: said so, how to report it, and the detail.
const INTERNAL = (detail) => new RegExp(`^The demo stopped on an internal error.*report it.*\\(.*${detail}.*\\)$`);
const wasmAnswer = (body) => ({ status: 200, type: 'application/wasm', body });
const portableBytes = readFileSync(path.join(site, 'holbrix.wasm'));
// The page's own instance with some of its exports replaced (the workers' are their own).
const exportsReplaced = (replacements) => 'const realInstantiate = WebAssembly.instantiate; ' +
    'WebAssembly.instantiate = async function (...args) { const made = await realInstantiate.apply(WebAssembly, args); ' +
    `const replaced = ${replacements}; ` +
    'const exports = Object.assign({}, made.exports ?? made.instance.exports, replaced); ' +
    'return made.exports ? { exports } : { module: made.module, instance: { exports } }; };';
const cases = [
    { name: 'no WebAssembly', prelude: 'delete globalThis.WebAssembly;', message: /WebAssembly/ },
    { name: 'the SIMD module missing (404)', simdFallback: true, answers: answer('/holbrix-simd128.wasm'), notice: /holbrix-simd128\.wasm: HTTP 404/ },
    {
        name: 'the SIMD module damaged', simdFallback: true,
        answers: answer('/holbrix-simd128.wasm', wasmAnswer(portableBytes.subarray(0, 200))), notice: /holbrix-simd128\.wasm: CompileError/,
    },
    { name: 'the portable module missing (404)', query: '?walk=portable', answers: answer('/holbrix.wasm'), message: NOT_FOUND },
    { name: 'every module missing (404)', answers: answer('.wasm'), message: NOT_FOUND },
    {
        name: 'the module refused (500)', query: '?walk=portable',
        answers: answer('/holbrix.wasm', { status: 500, type: 'text/plain', body: 'broken' }),
        message: /^The server would not give the demo's module holbrix\.wasm \(it answered HTTP 500[^)]*\)\. Reload the page to try again/,
    },
    { name: 'the module not a module', answers: answer('.wasm', wasmAnswer('not a module')), message: DAMAGED },
    { name: 'the module cut short', query: '?walk=portable', answers: answer('/holbrix.wasm', wasmAnswer(portableBytes.subarray(0, portableBytes.length >> 1))), message: DAMAGED },
    {
        name: 'WebAssembly.Memory throwing',
        prelude: "WebAssembly.Memory = function Memory() { throw new RangeError('WebAssembly.Memory(): could not allocate memory'); };",
        message: MEMORY_TEXT,
    },
    {
        name: 'a misuse code from the module', prelude: exportsReplaced('{ holbrix_start_frame: () => -102 }'),
        message: INTERNAL('holbrix_start_frame: a frame is still being drawn'),
    },
    {
        name: 'a trap in the module', prelude: exportsReplaced("{ holbrix_start_frame: () => { throw new WebAssembly.RuntimeError('unreachable'); } }"),
        message: INTERNAL('RuntimeError: unreachable'),
    },
    {
        name: 'an exception after the load', prelude: exportsReplaced("{ holbrix_memory_bytes: () => { throw new TypeError('not foreseen'); } }"),
        message: INTERNAL('TypeError: not foreseen'),
    },
    { name: 'the worker script missing (404)', needsWorkers: true, oneThread: true, answers: answer('/frame_worker.js'), notice: /worker \d: \S/ },
    {
        name: 'the Worker constructor throwing', needsWorkers: true, oneThread: true,
        prelude: "globalThis.Worker = function Worker() { throw new Error('workers are switched off'); };",
        notice: /workers are switched off/,
    },
    {
        name: 'a worker failing on its first message', needsWorkers: true, oneThread: true,
        answers: answer('/frame_worker.js', {
            status: 200, type: 'text/javascript',
            body: "self.onmessage = () => { throw new Error('this worker breaks'); };",
        }),
        notice: /this worker breaks/,
    },
];

const seenMessages = new Map();
let session = null;
await guarded(async () => {
    for (const test of cases) {
        if (test.needsWorkers && !options.sharedMemory) {
            console.log(`${test.name}: not met here (no shared memory, no workers)`);
            continue;
        }
        const load = { answers: test.answers, prelude: test.prelude };
        if (!session) {
            session = await openSession({ engine: options.engine, site, env: options.env, query: test.query || '', ...load });
            console.log(`failures, ${options.label}: ${session.version}`);
        } else {
            await session.navigate(test.query || '', load);
        }
        const state = await session.waitFor(`${test.name}: the page failing`,
            () => window.holbrix && ['failed', 'active', 'ended'].includes(window.holbrix.state) &&
                (window.holbrix.state === 'failed' || window.holbrix.counters.frames > 3) && window.holbrix.state, 60000);
        if (test.simdFallback) {
            const page = await session.evaluate(() => ({ ...window.holbrix, counters: { ...window.holbrix.counters } }));
            const shown = await session.evaluate(() => document.getElementById('notice-text').textContent);
            console.log(`${test.name}: ${page.state}, SIMD ${page.simd}: ${page.notice}`);
            expect(page.state === 'active' && !page.simd && page.counters.frames > 3,
                `${test.name}: not running the portable module: ${await session.pageState()}`);
            expect(/SIMD build of the demo could not be used/.test(shown) && /portable build/.test(shown) && test.notice.test(shown),
                `${test.name}: the notice "${shown}" does not say the portable build runs, and why (${test.notice})`);
            continue;
        }
        if (test.oneThread) {
            const page = await session.evaluate(() => ({ ...window.holbrix, counters: { ...window.holbrix.counters } }));
            console.log(`${test.name}: ${page.state}, ${page.threads} thread(s): ${page.notice}`);
            expect(page.state === 'active' && page.threads === 1 && page.threadReason === 'worker' && page.counters.frames > 3,
                `${test.name}: not drawing on one thread: ${await session.pageState()}`);
            expect(/worker threads could not start/.test(page.notice) && test.notice.test(page.notice),
                `${test.name}: the notice "${page.notice}" does not name the cause ${test.notice}`);
            continue;
        }
        const shown = await session.evaluate(() => {
            const box = document.getElementById('message');
            return { hidden: box.hidden, text: box.textContent, role: box.getAttribute('role'), visible: box.getBoundingClientRect().width > 0 };
        });
        const message = await session.evaluate(() => window.holbrix.message);
        console.log(`${test.name}: ${message}`);
        expect(state === 'failed', `${test.name}: state ${state}, not 'failed': ${await session.pageState()}`);
        expect(test.message.test(message), `${test.name}: the message "${message}" does not match ${test.message}`);
        expect(!shown.hidden && shown.visible && shown.role === 'alert' && shown.text.includes(message.split(' (')[0]),
            `${test.name}: #message ${shown.hidden ? 'hidden' : 'shown'} (${shown.role}): "${shown.text}"`);
        expect((await session.evaluate(() => document.getElementById('again').hidden)) === true, `${test.name}: the run's button is offered`);
        seenMessages.set(test.message.source.slice(0, 40), [...(seenMessages.get(test.message.source.slice(0, 40)) || []), message]);
    }
}, async () => session && session.close());
// The kinds of failure are told apart: no two kinds share a message.
const kinds = [...seenMessages.values()].map((messages) => messages[0].split(' (')[0]);
expect(new Set(kinds).size === kinds.length, `the failures' messages are not told apart: ${kinds.join(' | ')}`);
finish(`failures, ${options.label}`);
