// The page's own benchmarks in headless Chromium, in the lines scripts/bench --web prints.
//
//   node bench.mjs SITE [REPEATS]
// Opens the page in its check mode (the demo does not run) and prints for each scene
//   web scene S frame-ms median M p90 P threads T
// (300 frames of 10 ms from the scene's start, each from its first band to the canvas) and
//   web scene S one-thread-ms simd F portable P ratio R
// (32 bands of one frame on the page's thread alone, best of REPEATS runs, default 5).
import { pageState, waitForStart } from './chromium.mjs';
import { openSession } from './session.mjs';

const [site, repeatText = '5'] = process.argv.slice(2);
const repeats = Number(repeatText);
if (!site || !Number.isInteger(repeats) || repeats < 1 || process.argv.length > 4) {
    console.error('usage: node bench.mjs SITE [REPEATS]');
    process.exit(2);
}

const fixed = (ms) => ms.toFixed(2);
let session = null;
let status = 0;
try {
    session = await openSession({ site, query: '?check' });
    const { page } = session;
    const state = await waitForStart(page);
    if (state === 'failed') {
        throw new Error(`the page failed: ${await pageState(page)}`);
    }
    const info = await page.evaluate(() => ({
        threads: window.holbrix.threads, simd: window.holbrix.simd, isolated: window.holbrix.isolated,
        cores: navigator.hardwareConcurrency, agent: navigator.userAgent,
    }));
    const browser = (info.agent.match(/(?:Headless)?Chrome\/[0-9.]+/) || [info.agent])[0];
    console.log(`web: ${browser}, ${info.cores} processors, ${info.threads} threads, ` +
        `${info.isolated ? 'cross-origin isolated' : 'not isolated'}, ${info.simd ? 'SIMD module' : 'portable module'}`);
    // The one-thread walks first: after the frames of the eight threads, the portable module's
    // fresh instance ran a third slower (the SIMD one did not), which would overstate the ratio.
    const oneThread = await page.evaluate((count) => window.holbrix.benchOneThread({ repeats: count }), repeats);
    const frames = await page.evaluate(() => window.holbrix.bench({ frames: 300, step: 10000 }));
    for (const row of frames) {
        console.log(`web scene ${row.scene} frame-ms median ${fixed(row.medianMs)} p90 ${fixed(row.p90Ms)} threads ${row.threads}`);
    }
    for (const row of oneThread) {
        console.log(`web scene ${row.scene} one-thread-ms simd ${fixed(row.simdMs)} portable ${fixed(row.portableMs)} ` +
            `ratio ${(row.portableMs / row.simdMs).toFixed(2)}`);
    }
} catch (error) {
    console.error(`bench: ${error.message}`);
    status = 1;
} finally {
    if (session) {
        await session.close();
    }
}
process.exit(status);
