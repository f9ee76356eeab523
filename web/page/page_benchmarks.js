// The page's benchmarks: the frame times of each scene with the page's threads
// (window.holbrix.bench) and the one-thread walks of both modules (benchOneThread).
import { MODULE_PORTABLE, MODULE_SIMD128, compileModule, demoFacts } from './holbrix_module.js';
import { oneThreadTimes, prepareUntilScene } from './walk_bench.js';
import { instantiateOnPage } from './demo_loader.js';
import { drawAndPresent } from './page_frame.js';
import { median, medianParts, percentile } from './frame_statistics.js';

// For each scene, the `frames` frames of `step` us after the scene's first, each drawn and put on the canvas as the live run does and
// timed from its start to the canvas: [{ scene, medianMs, p90Ms, threads, parts }] with the
// median of each part of a frame (drawAndPresent's).
export async function benchScenes(demo, { frames = 300, step = 10000 } = {}) {
    const { exports, threads } = demo;
    const results = [];
    for (let scene = 0; scene < demoFacts(exports).sceneCount; scene++) {
        prepareUntilScene(exports, scene, step);
        const times = [];
        const parts = [];
        for (let k = 0; k < frames; k++) {
            const { frameMs, quit, ...frameParts } = await drawAndPresent(demo, step);
            times.push(frameMs);
            parts.push(frameParts);
            // Lets the browser take the canvas now and then, as it does between live frames.
            if (k % 30 === 29) {
                await new Promise((resolve) => setTimeout(resolve, 0));
            }
        }
        results.push({ scene, medianMs: median(times), p90Ms: percentile(times, 0.9), threads, parts: medianParts(parts) });
    }
    return results;
}

// Each module draws this long before it is timed, so that its optimised code is in place.
const WARM_UP_MS = 1500;

async function oneThreadOfModule(name, repeats) {
    const { exports } = await instantiateOnPage(await compileModule(name));
    return oneThreadTimes(exports, { repeats, warmUpMs: WARM_UP_MS, pause: () => new Promise((resolve) => setTimeout(resolve, 0)) });
}

// [{ scene, simdMs, portableMs }]; simdMs is null where the browser has no WebAssembly SIMD.
export async function benchOneThread({ simdAvailable }, { repeats = 5 } = {}) {
    const portable = await oneThreadOfModule(MODULE_PORTABLE, repeats);
    const simd = simdAvailable ? await oneThreadOfModule(MODULE_SIMD128, repeats) : null;
    return portable.map((portableMs, scene) => ({ scene, simdMs: simd ? simd[scene] : null, portableMs }));
}
