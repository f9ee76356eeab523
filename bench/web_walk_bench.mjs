// One thread's 32 bands under Node: the SIMD module's walk against the portable module's, per scene.
//
//   node bench/web_walk_bench.mjs SITE [REPEATS]
// SITE is the web build's site folder (build/web/site). For each scene, both modules run the
// timeline in 10 ms frames from the start to the scene's first frame (prepared, not drawn),
// then draw that frame's 32 bands on this thread REPEATS times (default 20), in turn; the best
// time of each is printed, with the SIMD walk's speed-up:
//   web scene S one-thread-ms simd F portable P ratio R
import { pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const [site, repeatText = '20'] = process.argv.slice(2);
const repeats = Number(repeatText);
if (!site || !Number.isInteger(repeats) || repeats < 1) {
    console.error('usage: node web_walk_bench.mjs SITE [REPEATS]');
    process.exit(2);
}

const loader = await import(pathToFileURL(`${site}/holbrix_module.js`).href);
const STEP_MICROSECONDS = 10000n;
const SCENE_COUNT = 3;

// One module on a memory of its own, started afresh, its first frame prepared.
async function startModule(name) {
    const memory = loader.createMemory();
    const exports = await loader.instantiate(await loader.compileModule(name), memory);
    if (exports.holbrix_start() !== 0) {
        throw new Error(`${name}: holbrix_start failed`);
    }
    exports.holbrix_prepare_frame(STEP_MICROSECONDS);
    return exports;
}

// Prepares frames until the scene's first one; false if the demo ends first.
function reachScene(exports, scene) {
    while (exports.holbrix_scene() < scene) {
        if (exports.holbrix_prepare_frame(STEP_MICROSECONDS) === 1) {
            return false;
        }
    }
    return exports.holbrix_scene() === scene;
}

// The prepared frame's bands once, in milliseconds.
function timeBands(exports) {
    const count = exports.holbrix_band_count();
    const started = performance.now();
    for (let band = 0; band < count; band++) {
        exports.holbrix_render_band(band);
    }
    return performance.now() - started;
}

// The best times of both modules, their runs taken in turn so that both meet the same
// load of the machine.
function bestOfBoth(simd, portable) {
    timeBands(simd); // a first run compiles the code paths and warms the caches
    timeBands(portable);
    let simdMs = Infinity;
    let portableMs = Infinity;
    for (let run = 0; run < repeats; run++) {
        simdMs = Math.min(simdMs, timeBands(simd));
        portableMs = Math.min(portableMs, timeBands(portable));
    }
    return { simdMs, portableMs };
}

const simd = await startModule(loader.MODULE_SIMD128);
const portable = await startModule(loader.MODULE_PORTABLE);
for (let scene = 0; scene < SCENE_COUNT; scene++) {
    if (!reachScene(simd, scene) || !reachScene(portable, scene)) {
        console.error(`the demo ended before scene ${scene}`);
        process.exit(1);
    }
    const { simdMs, portableMs } = bestOfBoth(simd, portable);
    console.log(`web scene ${scene} one-thread-ms simd ${simdMs.toFixed(2)} portable ${portableMs.toFixed(2)} ` +
        `ratio ${(portableMs / simdMs).toFixed(2)}`);
}
