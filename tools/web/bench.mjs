// The page's own benchmarks in headless browser engines, in the lines scripts/bench --web prints.
//
//   node bench.mjs [--browser chromium|firefox|webkit|all] SITE [REPEATS]
// Opens the page in its check mode (the demo does not run) in each engine (default Chromium)
// and prints for each scene
//   web scene S frame-ms median M p90 P threads T
// (the 300 frames of 10 ms after the scene's first, each from its start to the canvas),
//   web scene S one-thread-ms simd F portable P ratio R
// (the bands of one frame on the page's thread alone, best of REPEATS runs, default 5; simd and
// ratio are "missing" where the engine has no WebAssembly SIMD), where the page tells,
//   web memory-bytes B
// (its WebAssembly memory after the start-up), and from the live page, paced, with the focus,
// over LIVE_SECONDS, its frames (start to canvas) and the median of each of their parts:
//   web live frame-ms median M p90 P frames N
//   web live parts-ms draw A copy B put C
// (draw: the frame's steps, bands and strips on every thread with the copies of its rows into
// the canvas image; copy: those copies alone; put: putImageData).
// With more than one engine each line names its engine after "web" ("web firefox scene 0 ...").
// --webkit-shared-memory gives WebKitGTK's JavaScriptCore shared memory for pages, as Safari
// gives an isolated page (as installed it has none, and the page runs on one thread).
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { ENGINES, openSession } from './session.mjs';

function usage() {
    console.error(`usage: node bench.mjs [--browser ${ENGINES.join('|')}|all] [--webkit-shared-memory] SITE [REPEATS]`);
    process.exit(2);
}

const LIVE_SECONDS = 10;
// The live run's first frames come while the engine still optimises the module: left out.
const LIVE_WARM_UP_SECONDS = 2;

const args = process.argv.slice(2);
let browser = 'chromium';
let webkitEnv = {};
for (;;) {
    if (args[0] === '--browser') {
        browser = args[1];
        args.splice(0, 2);
    } else if (args[0] === '--webkit-shared-memory') {
        webkitEnv = { JSC_useSharedArrayBuffer: '1' };
        args.shift();
    } else {
        break;
    }
}
const engines = browser === 'all' ? ENGINES : [browser];
const [site, repeatText = '5'] = args;
const repeats = Number(repeatText);
if (!ENGINES.includes(engines[0]) || !site || !Number.isInteger(repeats) || repeats < 1 || args.length > 2) {
    usage();
}

const { median, percentile } = await import(pathToFileURL(path.join(path.resolve(site), 'frame_statistics.js')).href);
const fixed = (ms) => (typeof ms === 'number' ? ms.toFixed(2) : 'missing');

// The live page, paced with the focus, for LIVE_SECONDS after its warm-up.
async function benchLive(engine, prefix) {
    const session = await openSession({ engine, site, env: engine === 'webkit' ? webkitEnv : {} });
    try {
        if ((await session.waitForStart()) === 'failed') {
            throw new Error(`the live page failed: ${await session.pageState()}`);
        }
        const pause = (seconds) => new Promise((resolve) => setTimeout(resolve, seconds * 1000));
        await pause(LIVE_WARM_UP_SECONDS);
        await session.evaluate(() => window.holbrix.takeFrameLog());
        await pause(LIVE_SECONDS);
        const log = await session.evaluate(() => window.holbrix.takeFrameLog());
        if (log.length === 0) {
            throw new Error(`no live frames in ${LIVE_SECONDS} s: ${await session.pageState()}`);
        }
        const part = (name) => fixed(median(log.map((frame) => frame[name])));
        const frameMs = log.map((frame) => frame.frameMs);
        console.log(`${prefix} live frame-ms median ${fixed(median(frameMs))} p90 ${fixed(percentile(frameMs, 0.9))} frames ${log.length}`);
        console.log(`${prefix} live parts-ms draw ${part('drawMs')} copy ${part('copyMs')} put ${part('putMs')}`);
    } finally {
        await session.close();
    }
}

async function bench(engine, prefix) {
    const session = await openSession({ engine, site, query: '?check', env: engine === 'webkit' ? webkitEnv : {} });
    try {
        const state = await session.waitForStart();
        if (state === 'failed') {
            throw new Error(`the page failed: ${await session.pageState()}`);
        }
        const info = await session.evaluate(() => ({
            threads: window.holbrix.threads, simd: window.holbrix.simd, isolated: window.holbrix.isolated,
            memoryBytes: window.holbrix.memoryBytes, cores: navigator.hardwareConcurrency,
        }));
        console.log(`${prefix}: ${session.version}, ${info.cores} processors, ${info.threads} threads, ` +
            `${info.isolated ? 'cross-origin isolated' : 'not isolated'}, ${info.simd ? 'SIMD module' : 'portable module'}`);
        // The one-thread walks first: after the frames of the eight threads, the portable module's
        // fresh instance ran a third slower (the SIMD one did not), which would overstate the ratio.
        const oneThread = await session.evaluate((count) => window.holbrix.benchOneThread({ repeats: count }), repeats);
        const frames = await session.evaluate(() => window.holbrix.bench({ frames: 300, step: 10000 }));
        for (const row of frames) {
            console.log(`${prefix} scene ${row.scene} frame-ms median ${fixed(row.medianMs)} p90 ${fixed(row.p90Ms)} threads ${row.threads}`);
        }
        for (const row of oneThread) {
            const ratio = typeof row.simdMs === 'number' ? (row.portableMs / row.simdMs).toFixed(2) : 'missing';
            console.log(`${prefix} scene ${row.scene} one-thread-ms simd ${fixed(row.simdMs)} portable ${fixed(row.portableMs)} ratio ${ratio}`);
        }
        if (typeof info.memoryBytes === 'number') {
            console.log(`${prefix} memory-bytes ${info.memoryBytes}`);
        }
    } finally {
        await session.close();
    }
}

let status = 0;
for (const engine of engines) {
    try {
        const prefix = engines.length > 1 ? `web ${engine}` : 'web';
        await bench(engine, prefix);
        await benchLive(engine, prefix);
    } catch (error) {
        console.error(`bench ${engine}: ${error.message}`);
        status = 1;
    }
}
process.exit(status);
