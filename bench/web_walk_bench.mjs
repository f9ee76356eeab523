// One thread's 32 bands under Node: the SIMD module's walk against the portable module's, per scene.
//
//   node bench/web_walk_bench.mjs SITE [REPEATS]
// SITE is the web build's site folder (build/web/site). For each scene, a module runs the
// timeline in 10 ms frames from the start to the scene's first frame (prepared, not drawn),
// then draws that frame's 32 bands on this thread REPEATS times (default 20). Each module
// runs in a Node process of its own: with both in one process, either was measured up to
// 1.7 times slower than alone, depending on the order they were made in. The two take turns,
// three rounds each, so that both meet the same load of the machine; the best time of each
// is printed, with the SIMD walk's speed-up:
//   web scene S one-thread-ms simd F portable P ratio R
import { execFileSync } from 'node:child_process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const STEP_MICROSECONDS = 10000n;
const SCENE_COUNT = 3;
const ROUNDS = 3;

// One module on a memory of its own, started afresh, its first frame prepared.
async function startModule(loader, name) {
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

// The child's part: one module's best time per scene, printed as JSON.
async function measureModule(site, name, repeats) {
    const loader = await import(pathToFileURL(`${site}/holbrix_module.js`).href);
    const exports = await startModule(loader, name);
    const best = [];
    for (let scene = 0; scene < SCENE_COUNT; scene++) {
        if (!reachScene(exports, scene)) {
            throw new Error(`the demo ended before scene ${scene}`);
        }
        timeBands(exports); // a first run compiles the code paths and warms the caches
        let ms = Infinity;
        for (let run = 0; run < repeats; run++) {
            ms = Math.min(ms, timeBands(exports));
        }
        best.push(ms);
    }
    console.log(JSON.stringify(best));
}

const args = process.argv.slice(2);
if (args[0] === '--module') {
    await measureModule(args[1], args[2], Number(args[3]));
} else {
    const [site, repeatText = '20'] = args;
    const repeats = Number(repeatText);
    if (!site || !Number.isInteger(repeats) || repeats < 1) {
        console.error('usage: node web_walk_bench.mjs SITE [REPEATS]');
        process.exit(2);
    }
    const { MODULE_SIMD128, MODULE_PORTABLE } = await import(pathToFileURL(`${site}/holbrix_module.js`).href);
    const script = fileURLToPath(import.meta.url);
    const best = { [MODULE_SIMD128]: [Infinity, Infinity, Infinity], [MODULE_PORTABLE]: [Infinity, Infinity, Infinity] };
    for (let round = 1; round <= ROUNDS; round++) {
        for (const name of [MODULE_SIMD128, MODULE_PORTABLE]) {
            const output = execFileSync(process.execPath, [script, '--module', site, name, String(repeats)], {
                encoding: 'utf8',
                stdio: ['ignore', 'pipe', 'inherit'],
            });
            JSON.parse(output).forEach((ms, scene) => {
                best[name][scene] = Math.min(best[name][scene], ms);
            });
        }
        console.error(`round ${round} of ${ROUNDS} done`);
    }
    for (let scene = 0; scene < SCENE_COUNT; scene++) {
        const simdMs = best[MODULE_SIMD128][scene];
        const portableMs = best[MODULE_PORTABLE][scene];
        console.log(`web scene ${scene} one-thread-ms simd ${simdMs.toFixed(2)} portable ${portableMs.toFixed(2)} ` +
            `ratio ${(portableMs / simdMs).toFixed(2)}`);
    }
}
