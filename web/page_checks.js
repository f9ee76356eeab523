// What the page runs instead of the demo: the frame check (?verify, window.holbrix.check), the
// frame times of each scene and the one-thread walks (window.holbrix.bench, benchOneThread).
import { MODULE_PORTABLE, MODULE_SIMD128, compileModule, demoFacts, webCryptoSha256Hex } from './holbrix_module.js';
import { checkRuns, compareLines } from './frame_check.js';
import { HISTORY_FOLDER, loadHistories } from './frame_histories.js';
import { oneThreadTimes, prepareUntilScene } from './walk_bench.js';
import { instantiateOnPage } from './demo_loader.js';

// The lines of `runs`, each listed frame drawn with the page's threads onto its canvas.
export function checkOnPage({ exports, memory, presenter }, runs) {
    return checkRuns({ exports, memory, draw: () => presenter.present(), sha256hex: webCryptoSha256Hex }, runs);
}

// The histories beside the page, checked with its threads: the comparison of every frame.
export async function verifyOnPage(demo) {
    const readText = async (name) => {
        const response = await fetch(new URL(`${HISTORY_FOLDER}/${name}`, import.meta.url));
        if (!response.ok) {
            throw new Error(`${HISTORY_FOLDER}/${name}: ${response.status} ${response.statusText}`);
        }
        return response.text();
    };
    const got = [];
    const expected = [];
    for (const history of await loadHistories(readText)) {
        got.push(...await checkOnPage(demo, history.runs));
        expected.push(...history.expected);
    }
    return compareLines(got, expected);
}

function percentile(sorted, fraction) {
    const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil(fraction * sorted.length) - 1));
    return sorted[index];
}

function median(sorted) {
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The median of each part of `frames` (present_frame.js's lastParts, and what else was added).
function medianParts(frames) {
    const names = frames.length > 0 ? Object.keys(frames[0]) : [];
    return Object.fromEntries(names.map((name) => [name, median(frames.map((frame) => frame[name]).sort((a, b) => a - b))]));
}

// For each scene, `frames` frames of `step` us from the scene's start, each timed from its
// first band to the canvas: [{ scene, medianMs, p90Ms, threads, parts }] with the median of
// each part of a frame.
export async function benchScenes({ exports, presenter, threads }, { frames = 300, step = 10000 } = {}) {
    const results = [];
    for (let scene = 0; scene < demoFacts(exports).sceneCount; scene++) {
        prepareUntilScene(exports, scene, BigInt(step));
        const times = [];
        const parts = [];
        for (let k = 0; k < frames; k++) {
            if (k > 0) {
                exports.holbrix_prepare_frame(BigInt(step));
            }
            times.push(await presenter.present());
            parts.push(presenter.lastParts());
            // Lets the browser take the canvas now and then, as it does between live frames.
            if (k % 30 === 29) {
                await new Promise((resolve) => setTimeout(resolve, 0));
            }
        }
        times.sort((a, b) => a - b);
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
