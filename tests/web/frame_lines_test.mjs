// The web module's frame lines under Node, drawn by the page's own frame jobs.
//
//   node frame_lines_test.mjs SITE MODULE none|all
// SITE is the site folder (build/web/site), MODULE one of its two modules; with no workers the
// page's thread does every job, with all of them every worker the module has room for shares
// them with it, running the
// page's frame_worker.js: bands and strips on every thread, as the page has them. Each checked-in
// history (SITE/histories) is run as render-frames runs it and its lines must equal the file the
// native builds compare with. After each frame the frame jobs' control words must show every
// job done and every worker out of the frame, the workers must run on stacks of their own, and
// the canvas image must be the output's colour words as RGBA with alpha 255.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { startNodeWorker } from './node_web_worker.mjs';

const [site, moduleName, workers] = process.argv.slice(2);
if (!site || !['none', 'all'].includes(workers)) {
    console.error('usage: node frame_lines_test.mjs SITE MODULE none|all');
    process.exit(2);
}

const siteUrl = pathToFileURL(`${site}/`);
const { compileModule, createMemory, demoFacts, instantiate, memoryView, startRun } =
    await import(new URL('holbrix_module.js', siteUrl));
const { createFrameJobs } = await import(new URL('frame_jobs.js', siteUrl));
const { checkRuns, compareLines } = await import(new URL('frame_check.js', siteUrl));
const { HISTORY_FOLDER, loadHistories } = await import(new URL('frame_histories.js', siteUrl));

const sha256hex = (bytes) => createHash('sha256').update(bytes).digest('hex');
let failures = 0;
function fail(message) {
    console.log(`FAIL: ${message}`);
    failures++;
}

// The canvas's bytes as JavaScript would make them from the colour words.
function checkRgba(exports, memory, facts, k) {
    const words = memoryView(memory, exports.holbrix_output_pixels(), facts.outputBytes);
    const rgba = memoryView(memory, exports.holbrix_rgba_pixels(), facts.outputBytes);
    for (let i = 0; i < words.length; i += 4) {
        if (rgba[i] !== words[i + 2] || rgba[i + 1] !== words[i + 1] || rgba[i + 2] !== words[i] || rgba[i + 3] !== 255) {
            const pixel = i / 4;
            fail(`frame ${k}: canvas pixel ${pixel % facts.outputWidth},${Math.floor(pixel / facts.outputWidth)} is ` +
                `${Array.from(rgba.subarray(i, i + 4))}, from colour bytes ${Array.from(words.subarray(i, i + 4))}`);
            return;
        }
    }
}

// After a frame: every band part, band and strip done, every worker counted out of the frame,
// none failed.
function checkWords(frameJobs, facts, k) {
    const words = frameJobs.words();
    if (!words) {
        return;
    }
    const expected = {
        BANDS_DONE: facts.bandCount * frameJobs.bandParts, BANDS_DRAWN: (2 ** facts.bandCount - 1) | 0, PARTS_DRAWN: frameJobs.bandParts,
        STRIPS_DONE: facts.stripCount, OUT: frameJobs.workers, FAILED: 0, STOP: 0,
    };
    for (const [name, value] of Object.entries(expected)) {
        if (words[name] !== value) {
            fail(`frame ${k}: control word ${name} is ${words[name]}, not ${value} (${JSON.stringify(words)})`);
        }
    }
}

// Each worker on its own stack, none on the page thread's (the lowest one, below all data).
function checkStacks(frameJobs, exports) {
    const stackSize = exports.holbrix_worker_stack_size();
    const page = exports.holbrix_stack_address();
    const addresses = [...frameJobs.stackAddresses].sort((a, b) => a - b);
    for (let i = 0; i < addresses.length; i++) {
        if (addresses[i] < page + stackSize / 2 || (i > 0 && addresses[i] - addresses[i - 1] < stackSize)) {
            fail(`the workers' stacks are not apart: ${addresses.join(', ')} (the page's at ${page}, ${stackSize} bytes each)`);
            return;
        }
    }
}

const module = await compileModule(moduleName);
const memory = createMemory();
const exports = await instantiate(module, memory);
const facts = demoFacts(exports);
const workerCount = workers === 'all' ? facts.maxWorkers : 0;
// The workers' instances come after the page thread's first start: they must find its world.
startRun(exports);
let frameJobs = null;
try {
    frameJobs = await createFrameJobs({
        module, memory, exports, count: workerCount,
        startWorker: () => startNodeWorker(new URL('frame_worker.js', siteUrl).href),
        onLateFailure: (error) => fail(`a worker failed: ${error.message}`),
    });
    checkStacks(frameJobs, exports);
    const readText = (name) => readFileSync(new URL(`${HISTORY_FOLDER}/${name}`, siteUrl), 'utf8');
    for (const history of await loadHistories(readText)) {
        const draw = async (k, quit) => {
            const handedOn = [];
            await frameJobs.drawFrame((strip) => handedOn.push(strip));
            if (handedOn.join() !== Array.from({ length: facts.stripCount }, (_, strip) => strip).join()) {
                fail(`frame ${k}: the strips were handed on as ${handedOn.join()}`);
            }
            checkWords(frameJobs, facts, k);
            checkRgba(exports, memory, facts, k);
            const ending = exports.holbrix_scene() === facts.sceneCount - 1 && exports.holbrix_clock() > facts.demoEnd;
            if (quit !== (ending ? 1 : 0)) {
                fail(`frame ${k}: preparing it gave ${quit} at clock ${exports.holbrix_clock()}`);
            }
        };
        const lines = await checkRuns({ exports, memory, draw, sha256hex }, history.runs);
        const result = compareLines(lines, history.expected);
        if (result.firstDifference !== null) {
            fail(`lines differ from ${history.name} (${result.line}):\n--- expected\n${history.expected.join('\n')}\n--- got\n${lines.join('\n')}`);
        } else {
            console.log(`${lines.length} lines equal ${history.name}`);
        }
    }
} catch (error) {
    fail(error.stack ?? String(error));
} finally {
    frameJobs?.close();
}
console.log(`${moduleName}, ${workerCount ? `${workerCount} workers` : 'one thread'}: ` +
    (failures ? `${failures} failure(s)` : 'all passed'));
process.exit(failures ? 1 : 0);
