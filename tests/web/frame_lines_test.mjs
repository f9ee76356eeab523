// The web module's frame lines under Node: the checked-in histories, on one thread or on workers.
//
//   node frame_lines_test.mjs SITE MODULE WORKERS ROOT
// SITE is the site folder (build/web/site), MODULE one of its two modules, WORKERS 0 (the page's
// thread draws every band) or the number of worker threads that draw them instead, ROOT the
// source tree; the output image is then finished in strips, as the page does. Each history is run as render-frames runs it, every run from holbrix_start, and
// its lines must equal the checked-in file the native builds compare with. The canvas image of
// each listed frame must be the output's colour words as RGBA with alpha 255.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { histories, runElapsed, runFrames } from '../support/frame_histories.mjs';
import { BandCrew } from './band_crew.mjs';

const [site, moduleName, workerText, root] = process.argv.slice(2);
const workerCount = Number(workerText);
if (!root || !Number.isInteger(workerCount) || workerCount < 0) {
    console.error('usage: node frame_lines_test.mjs SITE MODULE WORKERS ROOT');
    process.exit(2);
}

const DEMO_END = 50 * 65536;
const sha256hex = (bytes) => createHash('sha256').update(bytes).digest('hex');
let failures = 0;
function fail(message) {
    console.log(`FAIL: ${message}`);
    failures++;
}

// The canvas's bytes as JavaScript would make them from the colour words.
function checkRgba(loader, exports, memory, k) {
    const words = loader.memoryBytes(memory, exports.holbrix_output_pixels(), loader.OUTPUT_BYTES);
    const rgba = loader.memoryBytes(memory, exports.holbrix_rgba_pixels(), loader.OUTPUT_BYTES);
    for (let i = 0; i < words.length; i += 4) {
        if (rgba[i] !== words[i + 2] || rgba[i + 1] !== words[i + 1] || rgba[i + 2] !== words[i] || rgba[i + 3] !== 255) {
            const pixel = i / 4;
            fail(`frame ${k}: canvas pixel ${pixel % loader.OUTPUT_WIDTH},${Math.floor(pixel / loader.OUTPUT_WIDTH)} is ` +
                `${Array.from(rgba.subarray(i, i + 4))}, from colour bytes ${Array.from(words.subarray(i, i + 4))}`);
            return;
        }
    }
}

async function runHistory(loader, exports, memory, crew, history) {
    const lines = [];
    for (const run of history.runs) {
        const result = exports.holbrix_start();
        if (result !== 0) {
            fail(`holbrix_start gave ${result}`);
            return;
        }
        let nextDump = 0;
        for (let frame = 1; frame <= runFrames(run) && nextDump < run.dump.length; frame++) {
            const quit = exports.holbrix_prepare_frame(BigInt(runElapsed(run, frame)));
            if (frame !== run.dump[nextDump]) {
                continue;
            }
            nextDump++;
            if (crew) {
                crew.draw(exports.holbrix_band_count());
            } else {
                for (let band = 0; band < exports.holbrix_band_count(); band++) {
                    exports.holbrix_render_band(band);
                }
            }
            for (let strip = 0; strip < exports.holbrix_strip_count(); strip++) {
                exports.holbrix_finish_strip(strip);
            }
            checkRgba(loader, exports, memory, frame);
            const ending = exports.holbrix_scene() === 2 && exports.holbrix_clock() > DEMO_END;
            if (quit !== (ending ? 1 : 0)) {
                fail(`frame ${frame}: holbrix_prepare_frame gave ${quit} at clock ${exports.holbrix_clock()}`);
            }
            lines.push(await loader.frameLine(exports, memory, frame, sha256hex));
        }
    }
    const got = lines.join('\n') + '\n';
    const expected = readFileSync(history.expected, 'utf8');
    if (got !== expected) {
        fail(`lines differ from ${history.expected}:\n--- expected\n${expected}--- got\n${got}`);
    } else {
        console.log(`${lines.length} lines equal ${history.expected}`);
    }
}

const loaderUrl = pathToFileURL(`${site}/holbrix_module.js`).href;
const loader = await import(loaderUrl);
const module = await loader.compileModule(moduleName);
const memory = loader.createMemory();
const exports = await loader.instantiate(module, memory);
if (workerCount > exports.holbrix_max_workers()) {
    console.error(`at most ${exports.holbrix_max_workers()} workers`);
    process.exit(2);
}
// The workers' instances come after the page thread's first start: they must find its world.
if (exports.holbrix_start() !== 0) {
    fail('the first holbrix_start failed');
}
let crew = null;
try {
    crew = workerCount > 0 ? await BandCrew.start(loaderUrl, module, memory, workerCount) : null;
    for (const history of histories(root)) {
        await runHistory(loader, exports, memory, crew, history);
    }
    if (crew) {
        console.log(`bands drawn by each worker: ${crew.totals().join(' ')}`);
    }
} catch (error) {
    fail(error.stack ?? String(error));
} finally {
    if (crew) {
        await crew.stop();
    }
}
console.log(`${moduleName}, ${workerCount ? `${workerCount} workers` : 'one thread'}: ` +
    (failures ? `${failures} failure(s)` : 'all passed'));
process.exit(failures ? 1 : 0);
