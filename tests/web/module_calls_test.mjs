// The module's exports called out of turn, and the frame jobs when a worker cannot start.
//
//   node module_calls_test.mjs SITE
// Every call out of turn must change nothing and answer its own misuse code, which the page's
// checked() turns into the demo's failure with the code's reason. Where a worker's script does
// not load or its instance does not start, the frame jobs end the others and draw on the page's
// thread alone, saying why, those frames give the checked-in lines, and a worker's failure
// heard after that is not reported. close() ends every worker.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { startNodeWorker } from './node_web_worker.mjs';
import { expect, finish } from '../support/report.mjs';
import { sha256hex } from '../support/sha256_hex.mjs';

const [site] = process.argv.slice(2);
if (!site) {
    console.error('usage: node module_calls_test.mjs SITE');
    process.exit(2);
}
const siteUrl = pathToFileURL(`${site}/`);
const { MODULE_PORTABLE, MISUSE_REASONS, checked, compileModule, createMemory, frameLine, instantiate, startRun } =
    await import(new URL('holbrix_module.js', siteUrl));
const { MISUSE_CODES, APP_STATE_ACTIVE, APP_STATE_BACKGROUND, APP_STATE_SUSPENDED } =
    await import(new URL('build_facts.js', siteUrl));
const { createFrameJobs } = await import(new URL('frame_jobs.js', siteUrl));
const { DemoFailure } = await import(new URL('demo_failure.js', siteUrl));

// The codes by the names of web/module/misuse_codes.h, as the build's facts give them.
const { MISUSE_NO_RUN: NO_RUN, MISUSE_FRAME_IN_FLIGHT: FRAME_IN_FLIGHT, MISUSE_NO_FRAME: NO_FRAME,
    MISUSE_WORKER_INDEX: WORKER_INDEX, MISUSE_SESSION: SESSION, MISUSE_STATE: STATE } = MISUSE_CODES;
// Every code is its own and has a reason of its own.
{
    const codes = Object.values(MISUSE_CODES);
    expect(codes.length > 0 && codes.every((code) => Number.isInteger(code) && code < 0) && new Set(codes).size === codes.length,
        `the misuse codes are not distinct negative numbers: ${JSON.stringify(MISUSE_CODES)}`);
    const reasons = Object.keys(MISUSE_CODES).map((name) => MISUSE_REASONS[name]);
    expect(reasons.every((reason) => typeof reason === 'string' && reason !== '') && new Set(reasons).size === reasons.length,
        `not every misuse code has a reason of its own: ${JSON.stringify(MISUSE_REASONS)}`);
}

const module = await compileModule(MODULE_PORTABLE);

// Each case: the state it is called in, the call and its answer.
const cases = [
    { state: 'new', call: (e) => e.holbrix_prepare_frame(10000n), answer: NO_RUN },
    { state: 'new', call: (e) => e.holbrix_start_frame(10000n), answer: NO_RUN },
    { state: 'new', call: (e) => e.holbrix_frame_step(), answer: NO_FRAME },
    { state: 'new', call: (e) => e.holbrix_draw_bands(), answer: NO_FRAME },
    { state: 'new', call: (e) => e.holbrix_enter_worker(-1), answer: WORKER_INDEX },
    { state: 'new', call: (e) => e.holbrix_enter_worker(e.holbrix_max_workers()), answer: WORKER_INDEX },
    { state: 'new', call: (e) => e.holbrix_open_frame_jobs(e.holbrix_max_workers() + 1), answer: WORKER_INDEX },
    { state: 'new', call: (e) => e.holbrix_open_frame_jobs(-1), answer: WORKER_INDEX },
    { state: 'new', call: (e) => e.holbrix_frame_wait_ms(-1, 0n), answer: STATE },
    { state: 'new', call: (e) => e.holbrix_frame_wait_ms(APP_STATE_SUSPENDED + 1, 0n), answer: STATE },
    { state: 'started', call: (e) => e.holbrix_frame_step(), answer: NO_FRAME },
    { state: 'started', call: (e) => e.holbrix_draw_bands(), answer: NO_FRAME },
    { state: 'started', call: (e) => e.holbrix_serve_frames(1, 0), answer: WORKER_INDEX },
    { state: 'started', call: (e) => e.holbrix_serve_frames(e.holbrix_open_frame_jobs(1) + 1, 0), answer: SESSION },
    { state: 'in flight', call: (e) => e.holbrix_start(), answer: FRAME_IN_FLIGHT },
    { state: 'in flight', call: (e) => e.holbrix_start_frame(10000n), answer: FRAME_IN_FLIGHT },
    { state: 'in flight', call: (e) => e.holbrix_prepare_frame(10000n), answer: FRAME_IN_FLIGHT },
    { state: 'in flight', call: (e) => e.holbrix_draw_bands(), answer: FRAME_IN_FLIGHT },
    { state: 'in flight', call: (e) => e.holbrix_open_frame_jobs(0), answer: FRAME_IN_FLIGHT },
];

// A fresh memory and instance in `state`: 'new' (nothing built), 'started' (a run, frame jobs
// without workers), 'in flight' (a frame started and not finished).
async function instanceIn(state) {
    const memory = createMemory();
    const exports = await instantiate(module, memory);
    if (state !== 'new') {
        startRun(exports);
        exports.holbrix_open_frame_jobs(0);
    }
    if (state === 'in flight') {
        exports.holbrix_start_frame(10000n);
        exports.holbrix_frame_step();
    }
    return { memory, exports };
}

for (const test of cases) {
    const { memory, exports } = await instanceIn(test.state);
    const name = `${test.state}: ${test.call.toString().replace(/^\(e\) => e\./, '')}`;
    const before = await frameLine(exports, memory, 0, sha256hex);
    const answer = test.call(exports);
    expect(answer === test.answer, `${name} answered ${answer}, not ${test.answer}`);
    expect(await frameLine(exports, memory, 0, sha256hex) === before, `${name} changed the run`);
    let thrown = null;
    try {
        checked('holbrix_call', answer);
    } catch (error) {
        thrown = error;
    }
    expect(thrown instanceof DemoFailure && thrown.kind === 'internal' && /^holbrix_call: \w/.test(thrown.message),
        `${name}: checked() gave ${thrown ? `${thrown.name} ${thrown.kind}: ${thrown.message}` : 'nothing'}`);
}
// The in-flight frame still finishes after the calls out of turn.
{
    const { exports } = await instanceIn('in flight');
    exports.holbrix_start();
    let answer = 0;
    for (let calls = 0; calls < 100000 && answer !== -1; calls++) {
        answer = exports.holbrix_frame_step();
    }
    expect(answer === -1, `a frame in flight did not finish after a call out of turn: ${answer}`);
}

// The whole milliseconds still to wait, as the Windows application waits them: the elapsed time
// counts in whole milliseconds, and an interval equal to it waits none.
{
    const { exports } = await instanceIn('new');
    const waits = [
        [APP_STATE_ACTIVE, 0n, 10], [APP_STATE_ACTIVE, 4000n, 6], [APP_STATE_ACTIVE, 9999n, 1],
        [APP_STATE_ACTIVE, 10000n, 0], [APP_STATE_ACTIVE, 2n ** 40n, 0],
        [APP_STATE_BACKGROUND, 100000n, 150], [APP_STATE_BACKGROUND, 249999n, 1], [APP_STATE_BACKGROUND, 250000n, 0],
        [APP_STATE_SUSPENDED, 1000n, 999],
    ];
    for (const [state, elapsed, wait] of waits) {
        const answer = exports.holbrix_frame_wait_ms(state, elapsed);
        expect(answer === wait, `state ${state}, ${elapsed} us after the last frame: waits ${answer} ms, not ${wait}`);
    }
}

// Every worker a case made must be ended once the page is done with it: a Node worker's thread
// exits, a stand-in is terminated, within END_BOUND_MS.
const END_BOUND_MS = 5000;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function workersLeft(made) {
    const left = await Promise.all(made.map(async (worker, index) => {
        if (!worker.exited) {
            return worker.terminated ? null : index;
        }
        return Promise.race([worker.exited.then(() => null), pause(END_BOUND_MS).then(() => index)]);
    }));
    return left.filter((index) => index !== null);
}

// A stand-in for a Web Worker: answers ready to its start when `ready`, and fails when the test
// calls fail(), through whatever handlers the page has left on it, as an engine may deliver an
// event it queued before terminate().
function standInWorker({ ready }) {
    const worker = {
        onmessage: null, onerror: null, onmessageerror: null, terminated: false,
        postMessage: () => ready && setTimeout(() => worker.onmessage?.({ data: { ready: true } })),
        terminate: () => { worker.terminated = true; },
        fail: (text) => {
            worker.onmessage?.({ data: { error: text } });
            worker.onerror?.({ message: text, preventDefault: () => {} });
        },
    };
    return worker;
}

const realWorker = () => startNodeWorker(new URL('frame_worker.js', siteUrl).href);

// A new run's memory and instance.
async function newRun() {
    const memory = createMemory();
    const exports = await instantiate(module, memory);
    startRun(exports);
    return { memory, exports };
}

// The frame jobs of `count` workers, each started by startWorker(index) and kept in `made`;
// `heard.late` is the late failure they report, if any.
async function recordedFrameJobs({ memory, exports }, count, startWorker) {
    const made = [];
    const heard = { late: null };
    const frameJobs = await createFrameJobs({
        module, memory, exports, count, onLateFailure: (error) => { heard.late = error; },
        startWorker: (index) => {
            const worker = startWorker(index);
            made.push(worker);
            return worker;
        },
    });
    return { frameJobs, made, heard };
}

// Workers that cannot start: the page's thread alone, the reason kept, every worker ended, and
// a failure heard after that ignored.
const firstLine = readFileSync(new URL('histories/threaded_frames_expected.txt', siteUrl), 'utf8').split('\n')[0];
const firstElapsed = Number(readFileSync(new URL('histories/threaded_frames.us', siteUrl), 'utf8').split('\n')[0]);
const breakers = [
    { name: 'a script that is not there', startWorker: () => startNodeWorker(new URL('no_such_worker.js', siteUrl).href) },
    {
        name: 'a worker past the module\'s last',
        startWorker: (index) => {
            const worker = realWorker();
            const post = worker.postMessage;
            worker.postMessage = (message) => post({ ...message, workerIndex: index + 100 });
            return worker;
        },
    },
    { name: 'a Worker constructor that throws', startWorker: () => { throw new Error('workers are switched off'); } },
    {
        name: 'one script not there beside workers that start',
        startWorker: (index) => (index === 1 ? startNodeWorker(new URL('no_such_worker.js', siteUrl).href) : realWorker()),
    },
    {
        name: 'a second failure after the fallback',
        startWorker: (index) => {
            const worker = standInWorker({ ready: index !== 0 });
            if (index === 0) {
                setTimeout(() => worker.fail('its instance did not start'));
            }
            return worker;
        },
        afterStart: (made) => made.slice(1).forEach((worker) => worker.fail('a failure after the fallback')),
    },
];
for (const breaker of breakers) {
    const { memory, exports } = await newRun();
    const { frameJobs, made, heard } = await recordedFrameJobs({ memory, exports }, 3, breaker.startWorker);
    try {
        expect(frameJobs.threads === 1 && frameJobs.workers === 0, `${breaker.name}: ${frameJobs.threads} threads`);
        expect(/^worker \d: \S/.test(frameJobs.workerFailure || ''), `${breaker.name}: the reason is "${frameJobs.workerFailure}"`);
        const left = await workersLeft(made);
        expect(left.length === 0, `${breaker.name}: workers ${left} of ${made.length} not ended after the failed start`);
        breaker.afterStart?.(made);
        await frameJobs.drawFrame(firstElapsed);
        const line = await frameLine(exports, memory, 1, sha256hex);
        expect(line === firstLine, `${breaker.name}: the first frame on one thread is\n${line}\nnot\n${firstLine}`);
        expect(heard.late === null, `${breaker.name}: a late failure was reported: ${heard.late?.message}`);
        console.log(`${breaker.name}: one thread (${frameJobs.workerFailure})`);
    } finally {
        frameJobs.close();
    }
}

// close() ends every worker of a session that started, and what they say after it is not heard.
{
    const { memory, exports } = await newRun();
    const { frameJobs, made, heard } = await recordedFrameJobs({ memory, exports }, 3, realWorker);
    expect(frameJobs.workers === 3, `close(): ${frameJobs.workers} of 3 workers started: ${frameJobs.workerFailure}`);
    await frameJobs.drawFrame(firstElapsed);
    const line = await frameLine(exports, memory, 1, sha256hex);
    expect(line === firstLine, `close(): the first frame on four threads is\n${line}\nnot\n${firstLine}`);
    frameJobs.close();
    const left = await workersLeft(made);
    expect(left.length === 0, `close(): workers ${left} of ${made.length} still running ${END_BOUND_MS / 1000} s after it`);

    const closed = await recordedFrameJobs({ memory, exports }, 2, () => standInWorker({ ready: true }));
    expect(closed.frameJobs.workers === 2, `close(): ${closed.frameJobs.workers} of 2 stand-ins started`);
    closed.frameJobs.close();
    closed.made.forEach((worker) => worker.fail('a failure after the close'));
    expect(closed.made.every((worker) => worker.terminated), 'close(): a stand-in was not terminated');
    const late = heard.late || closed.heard.late;
    expect(late === null, `close(): a failure after it was reported: ${late?.message}`);
    console.log('close(): every worker ended');
}
finish('module calls');
