// The page's check mode in a browser engine: the checked-in histories drawn by the page's own
// threads must give the lines of the checked-in files, served isolated (workers) or not (one
// thread), and the canvas must hold the module's last picture as RGBA; ?verify, with the same
// parameters, must find every frame of the histories beside the page identical. With every
// thread the page has, the check and a benchmark asked for while a live frame is being drawn
// must wait for it and give the same lines.
//
//   node page_check_test.mjs ENGINE SITE ROOT [QUERY] [--no-isolation] [--jsc-shared-memory]
// QUERY is added to the page's address after ?check (e.g. "&walk=portable", "&threads=3").
import { readFileSync } from 'node:fs';
import { openSession } from '../../tools/web/session.mjs';
import { histories } from '../support/frame_histories.mjs';
import { browserOptions, checkThreads, expectedThreads, threadsSeen, workersListed } from './browser_options.mjs';
import { expect, finish, guarded } from '../support/report.mjs';

const options = browserOptions(process.argv.slice(2),
    'node page_check_test.mjs ENGINE SITE ROOT [QUERY] [--no-isolation] [--jsc-shared-memory]');
const [site, root, extra = ''] = options.positional;
const query = new URLSearchParams(extra);
const name = `check ${extra || 'default'}, ${options.label}`;

// The canvas read back, its colours turned into the module's output words (blue, green, red,
// top byte 0: the top byte is 0 in scenes 0 and 1) and hashed as the frame line hashes them;
// also whether every alpha is 255.
const canvasAsOutputWords = async () => {
    const canvas = document.getElementById('screen');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const words = new Uint8Array(data.length);
    let opaque = true;
    for (let i = 0; i < data.length; i += 4) {
        words[i] = data[i + 2];
        words[i + 1] = data[i + 1];
        words[i + 2] = data[i];
        opaque &&= data[i + 3] === 255;
    }
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', words));
    return { opaque, sha256: Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('') };
};

// Put into the live page before its scripts: while window.holdFrame is set, the page thread's
// calls for its frame's jobs answer "waiting" without taking any, so that the frame stays in
// flight and the page yields to its event loop; window.heldCalls counts them.
const HOLD_FRAME_PRELUDE = `
window.holdFrame = false;
window.heldCalls = 0;
const instantiate = WebAssembly.instantiate;
WebAssembly.instantiate = async function (...args) {
    const made = await instantiate.apply(WebAssembly, args);
    const instance = made instanceof WebAssembly.Instance ? made : made.instance;
    const exports = { ...instance.exports };
    const step = exports.holbrix_frame_step;
    exports.holbrix_frame_step = () => {
        if (window.holdFrame) {
            window.heldCalls++;
            return -2;
        }
        return step();
    };
    return made instanceof WebAssembly.Instance ? { exports } : { module: made.module, instance: { exports } };
};`;

// In the live page: holds a frame in flight, asks for the check of `runs` and a short benchmark
// meanwhile, lets the frame go on, and gives the check's lines and the page's state.
const checkDuringLiveFrame = async (runs) => {
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    window.holdFrame = true;
    while (window.heldCalls === 0) {
        await pause(1);
    }
    const lines = window.holbrix.check(runs);
    const bench = window.holbrix.bench({ frames: 3 });
    await pause(200);
    const held = window.heldCalls;
    window.holdFrame = false;
    const results = await Promise.allSettled([lines, bench]);
    return { held, results: results.map((result) => result.status === 'fulfilled' ? result.value : String(result.reason)) };
};

let session = null;
await guarded(async () => {
    session = await openSession({ engine: options.engine, site, isolation: options.isolation, env: options.env, query: `?check${extra}` });
    console.log(`${name}: ${session.version}`);
    const state = await session.waitForStart();
    expect(state !== 'failed', `the page failed: ${await session.pageState()}`);
    const seen = await session.evaluate(threadsSeen);
    expect(seen.isolated === options.isolation && seen.crossOriginIsolated === options.isolation,
        `isolated ${seen.isolated}, crossOriginIsolated ${seen.crossOriginIsolated}, served ${options.isolation ? 'with' : 'without'} the headers`);
    expect(seen.simd === (query.get('walk') !== 'portable'), `simd ${seen.simd} with ${extra || 'no parameters'}`);
    const expected = expectedThreads({
        ...options, processors: seen.processors, maxThreads: seen.maxThreads, asked: query.has('threads') ? Number(query.get('threads')) : Infinity,
    });
    if (!checkThreads(expect, seen, expected, await workersListed(session, expected.threads - 1))) {
        console.log('the workers are not counted: the driver lists none and the page gives no holbrix.workers');
    }

    let last = '';
    for (const history of histories(root)) {
        const lines = await session.evaluate((runs) => window.holbrix.check(runs), history.runs);
        const got = lines.join('\n') + '\n';
        const wanted = readFileSync(history.expected, 'utf8');
        if (expect(got === wanted, `lines differ from ${history.expected}:\n--- expected\n${wanted}--- got\n${got}`)) {
            console.log(`${lines.length} lines equal ${history.expected}`);
        }
        last = lines[lines.length - 1];
    }
    // The canvas shows the last frame drawn: its colours are that frame's output words.
    const [, scene, output] = last.match(/ scene (\d+) .* output ([0-9a-f]{64})$/);
    expect(scene !== '2', `the last frame checked is in scene 2, whose top bytes the canvas cannot show: ${last}`);
    const canvas = await session.evaluate(canvasAsOutputWords);
    expect(canvas.opaque, 'the canvas has pixels whose alpha is not 255');
    expect(canvas.sha256 === output, `the canvas's colours hash to ${canvas.sha256}, not the frame's output ${output}: ${last}`);
    expect((await session.evaluate(() => window.holbrix.state)) !== 'failed', `the page failed: ${await session.pageState()}`);

    // The check and a benchmark asked for during a live frame, with every thread the page has.
    if (extra === '' && expected.threads > 1) {
        await session.navigate('', { prelude: HOLD_FRAME_PRELUDE });
        await session.waitFor('the live run', () => window.holbrix?.counters.frames > 5, 60000);
        for (const history of histories(root)) {
            const { held, results: [lines, bench] } = await session.evaluate(checkDuringLiveFrame, history.runs);
            const got = Array.isArray(lines) ? lines.join('\n') + '\n' : lines;
            const wanted = readFileSync(history.expected, 'utf8');
            expect(held > 1, `the live frame was not held (${held} calls)`);
            expect(got === wanted, `during a live frame, lines differ from ${history.expected}:\n--- expected\n${wanted}--- got\n${got}`);
            expect(Array.isArray(bench) && bench.length > 0, `the benchmark during a live frame gave ${JSON.stringify(bench)}`);
        }
        expect((await session.evaluate(() => window.holbrix.state)) === 'ended', `after the check: ${await session.pageState()}`);
        console.log('the check and the benchmark during a live frame gave the same lines');
    }

    // ?verify, as a person would check a browser: the same histories, from the page's folder.
    await session.navigate(`?verify${extra}`);
    const verdict = await session.waitFor('?verify finishing', () => window.holbrix?.verify?.line, 120000);
    expect(verdict === 'verify: 14 of 14 frames identical', `?verify said "${verdict}"`);
}, async () => session && session.close());
finish(name);
