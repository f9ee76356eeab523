// The page's own benchmarks in headless browser engines, in the lines scripts/bench --web prints.
//
//   node bench.mjs [--browser chromium|firefox|webkit|all] SITE [REPEATS]
// Opens the page in its check mode (the demo does not run) in each engine (default Chromium)
// and prints for each scene
//   web scene S frame-ms median M p90 P threads T
// (300 frames of 10 ms from the scene's start, each from its first band to the canvas),
//   web scene S one-thread-ms simd F portable P ratio R
// (32 bands of one frame on the page's thread alone, best of REPEATS runs, default 5; simd and
// ratio are "missing" where the engine has no WebAssembly SIMD) and, where the page tells,
//   web memory-bytes B
// With more than one engine each line names its engine after "web" ("web firefox scene 0 ...").
import { ENGINES, openSession } from './session.mjs';

function usage() {
    console.error(`usage: node bench.mjs [--browser ${ENGINES.join('|')}|all] SITE [REPEATS]`);
    process.exit(2);
}

const args = process.argv.slice(2);
let browser = 'chromium';
if (args[0] === '--browser') {
    browser = args[1];
    args.splice(0, 2);
}
const engines = browser === 'all' ? ENGINES : [browser];
const [site, repeatText = '5'] = args;
const repeats = Number(repeatText);
if (!ENGINES.includes(engines[0]) || !site || !Number.isInteger(repeats) || repeats < 1 || args.length > 2) {
    usage();
}

const fixed = (ms) => (typeof ms === 'number' ? ms.toFixed(2) : 'missing');

async function bench(engine, prefix) {
    const session = await openSession({ engine, site, query: '?check' });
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
        await bench(engine, engines.length > 1 ? `web ${engine}` : 'web');
    } catch (error) {
        console.error(`bench ${engine}: ${error.message}`);
        status = 1;
    }
}
process.exit(status);
