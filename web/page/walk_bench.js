// One thread's walk, timed: the 32 bands of each scene's first frame of 10 ms steps, best of
// `repeats`, on an instance of one module started afresh. The page's benchOneThread and
// bench/web_walk_bench.mjs both time it here.
import { checked, demoFacts, prepareFrame, startRun } from './holbrix_module.js';

const STEP_MICROSECONDS = 10000;

// Prepares frames from a new start until the first frame of the scene, which is left prepared
// for drawing.
export function prepareUntilScene(exports, scene, step = STEP_MICROSECONDS) {
    startRun(exports);
    do {
        if (prepareFrame(exports, step)) {
            throw new Error(`the demo ended before scene ${scene}`);
        }
    } while (exports.holbrix_scene() < scene);
    if (exports.holbrix_scene() !== scene) {
        throw new Error(`scene ${scene} never began`);
    }
}

// The prepared frame's bands once on this thread, in milliseconds.
function timeBands(exports) {
    const started = performance.now();
    checked('holbrix_draw_bands', exports.holbrix_draw_bands());
    return performance.now() - started;
}

// The best milliseconds of each scene's bands. `warmUpMs`: how long the module draws before it
// is timed (an engine first runs a new module from a quick compile and swaps in its optimised
// code later, on threads of its own); `pause()` lets that code arrive between draws.
export async function oneThreadTimes(exports, { repeats, warmUpMs = 0, pause = async () => {} }) {
    prepareUntilScene(exports, 0);
    for (const start = performance.now(); performance.now() - start < warmUpMs;) {
        timeBands(exports);
        await pause();
    }
    const best = [];
    for (let scene = 0; scene < demoFacts(exports).sceneCount; scene++) {
        prepareUntilScene(exports, scene);
        timeBands(exports); // a first run compiles the code paths and warms the caches
        let ms = Infinity;
        for (let run = 0; run < repeats; run++) {
            ms = Math.min(ms, timeBands(exports));
        }
        best.push(ms);
    }
    return best;
}

// The benchmark's line for one scene; a walk the browser cannot run prints as missing.
export function oneThreadLine(scene, simdMs, portableMs, engine = '') {
    const ms = (value) => (value === null || value === undefined ? 'missing' : value.toFixed(2));
    const ratio = simdMs ? (portableMs / simdMs).toFixed(2) : 'missing';
    return `web${engine ? ` ${engine}` : ''} scene ${scene} one-thread-ms simd ${ms(simdMs)} portable ${ms(portableMs)} ratio ${ratio}`;
}
