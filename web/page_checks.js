// The page's check and benchmarks: the frame tool's lines of given histories, drawn with the
// page's own threads onto its canvas, and the frame times of each scene.
import { frameLine, webCryptoSha256Hex, MODULE_PORTABLE, MODULE_SIMD128, compileModule } from './holbrix_module.js';
import { instantiateOnPage } from './demo_loader.js';

const SCENES = 3;

function startRun(exports) {
    const result = exports.holbrix_start();
    if (result !== 0) {
        throw new Error(`holbrix_start failed with code ${result}`);
    }
}

// The microseconds of frame k (1-based) of a run: { elapsed: [us...] } or { step: us, frames: N }.
function runLength(run) {
    if (Array.isArray(run.elapsed)) {
        return run.elapsed.length;
    }
    if (Number.isInteger(run.step) && run.step >= 0 && Number.isInteger(run.frames)) {
        return run.frames;
    }
    throw new Error('a run needs elapsed: [microseconds...] or step and frames');
}

function elapsedOf(run, k) {
    return BigInt(Array.isArray(run.elapsed) ? run.elapsed[k - 1] : run.step);
}

// For each run, from holbrix_start: every frame prepared, the frames in `dump` drawn (bands on
// every thread, upsample, canvas) and their lines, as the frame tool prints them.
export async function checkRuns({ exports, memory, drawer }, runs) {
    const lines = [];
    for (const run of runs) {
        const frames = runLength(run);
        const dump = [...new Set(run.dump || [])].sort((a, b) => a - b);
        startRun(exports);
        let next = 0;
        for (let k = 1; k <= frames && next < dump.length; k++) {
            exports.holbrix_prepare_frame(elapsedOf(run, k));
            if (k !== dump[next]) {
                continue;
            }
            next++;
            await drawer.draw();
            lines.push(await frameLine(exports, memory, k, webCryptoSha256Hex));
        }
    }
    return lines;
}

function percentile(sorted, fraction) {
    const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil(fraction * sorted.length) - 1));
    return sorted[index];
}

function median(sorted) {
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Prepares frames of `step` us from a new run up to the first frame of scene `scene`, which
// is left prepared for drawing; the frames before it are never drawn.
function prepareUntilScene(exports, scene, step) {
    startRun(exports);
    const limit = 100000000 / Math.max(1, step); // well past the 50 s end
    for (let k = 0; k < limit; k++) {
        exports.holbrix_prepare_frame(BigInt(step));
        if (exports.holbrix_scene() === scene) {
            return;
        }
    }
    throw new Error(`scene ${scene} never began`);
}

// For each scene, `frames` frames of `step` us from the scene's start, each timed from its
// first band to the canvas: [{ scene, medianMs, p90Ms, threads }].
export async function benchScenes({ exports, drawer, threads }, { frames = 300, step = 10000 } = {}) {
    const results = [];
    for (let scene = 0; scene < SCENES; scene++) {
        prepareUntilScene(exports, scene, step);
        const times = [];
        for (let k = 0; k < frames; k++) {
            if (k > 0) {
                exports.holbrix_prepare_frame(BigInt(step));
            }
            times.push(await drawer.draw());
            // Lets the browser take the canvas now and then, as it does between live frames.
            if (k % 30 === 29) {
                await new Promise((resolve) => setTimeout(resolve, 0));
            }
        }
        times.sort((a, b) => a - b);
        results.push({ scene, medianMs: median(times), p90Ms: percentile(times, 0.9), threads });
    }
    return results;
}

// The engine first runs a new module's code from a quick compile and swaps in its optimised
// code later, on threads of its own: a module timed at once runs part of its walk unoptimised
// (up to 1.7 times slower, more so for the first module of a page). So each module draws for
// this long before it is timed.
const WARM_UP_MS = 1500;

function drawBands(exports) {
    const bands = exports.holbrix_band_count();
    for (let band = 0; band < bands; band++) {
        exports.holbrix_render_band(band);
    }
}

// The milliseconds of each scene's first frame's 32 bands on this thread alone, best of
// `repeats`, with an instance of one module on a memory of its own.
async function oneThreadTimes(name, repeats) {
    const module = await compileModule(name);
    const { exports } = await instantiateOnPage(module);
    prepareUntilScene(exports, 0, 10000);
    for (const start = performance.now(); performance.now() - start < WARM_UP_MS;) {
        drawBands(exports);
        await new Promise((resolve) => setTimeout(resolve, 0)); // lets the optimised code arrive
    }
    const times = [];
    for (let scene = 0; scene < SCENES; scene++) {
        prepareUntilScene(exports, scene, 10000);
        let best = Infinity;
        for (let repeat = 0; repeat < repeats; repeat++) {
            const start = performance.now();
            drawBands(exports);
            best = Math.min(best, performance.now() - start);
        }
        times.push(best);
    }
    return times;
}

// [{ scene, simdMs, portableMs }]; simdMs is null where the browser has no WebAssembly SIMD.
export async function benchOneThread({ simdAvailable }, { repeats = 5 } = {}) {
    const portable = await oneThreadTimes(MODULE_PORTABLE, repeats);
    const simd = simdAvailable ? await oneThreadTimes(MODULE_SIMD128, repeats) : null;
    return portable.map((portableMs, scene) => ({ scene, simdMs: simd ? simd[scene] : null, portableMs }));
}
