// One thread's 32 bands under Node: the SIMD module's walk against the portable module's, per scene.
//
//   node bench/web_walk_bench.mjs SITE [REPEATS]
// SITE is the web build's site folder (build/web/site). For each scene, a module runs the
// timeline in 10 ms frames from the start to the scene's first frame (prepared, not drawn),
// then draws that frame's bands on this thread REPEATS times (default 20), as the page's own
// one-thread benchmark does (the site's walk_bench.js). Each module
// runs in a Node process of its own: with both in one process, either was measured up to
// 1.7 times slower than alone, depending on the order they were made in. The two take turns,
// three rounds each, so that both meet the same load of the machine; the best time of each
// is printed, with the SIMD walk's speed-up:
//   web scene S one-thread-ms simd F portable P ratio R
import { execFileSync } from 'node:child_process';
import { fileURLToPath, pathToFileURL } from 'node:url';

const ROUNDS = 3;

// The child's part: one module's best time per scene, on a memory of its own, printed as JSON.
async function measureModule(site, name, repeats) {
    const loader = await import(pathToFileURL(`${site}/holbrix_module.js`).href);
    const { oneThreadTimes } = await import(pathToFileURL(`${site}/walk_bench.js`).href);
    const exports = await loader.instantiate(await loader.compileModule(name), loader.createMemory());
    console.log(JSON.stringify(await oneThreadTimes(exports, { repeats })));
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
    const { oneThreadLine } = await import(pathToFileURL(`${site}/walk_bench.js`).href);
    const script = fileURLToPath(import.meta.url);
    const best = {};
    for (let round = 1; round <= ROUNDS; round++) {
        for (const name of [MODULE_SIMD128, MODULE_PORTABLE]) {
            const output = execFileSync(process.execPath, [script, '--module', site, name, String(repeats)], {
                encoding: 'utf8',
                stdio: ['ignore', 'pipe', 'inherit'],
            });
            best[name] = JSON.parse(output).map((ms, scene) => Math.min(ms, best[name]?.[scene] ?? Infinity));
        }
        console.error(`round ${round} of ${ROUNDS} done`);
    }
    best[MODULE_PORTABLE].forEach((portableMs, scene) => console.log(oneThreadLine(scene, best[MODULE_SIMD128][scene], portableMs)));
}
