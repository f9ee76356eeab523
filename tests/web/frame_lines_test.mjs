// The web module's frame lines under Node, drawn by the page's own frame call.
//
//   node frame_lines_test.mjs SITE MODULE none|all
// SITE is the site folder (build/web/site), MODULE one of its two modules; with no workers the
// page's thread does every job, with all of them every worker the module has room for shares
// them with it, running the page's frame_worker.js, as the page has them. Each checked-in
// history (SITE/histories) is run as render-frames runs it and its lines must be the lines of
// the file the native builds compare with. After each frame the frame jobs' words must show
// every job done once and every worker out of the frame, the rows must have been handed on in
// order down to the last, the workers must run on stacks of their own, and the canvas image
// must be the output's colour words as RGBA with alpha 255. At the end the memory's estimate
// must have held what it counts.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { expect, fail, finish } from '../support/report.mjs';
import { sha256hex } from '../support/sha256_hex.mjs';
import { startNodeWorker } from './node_web_worker.mjs';
import { frameJobsFaults, memoryEstimateFaults, readFrameJobs } from './frame_jobs_words.mjs';

const [site, moduleName, workers] = process.argv.slice(2);
if (!site || !['none', 'all'].includes(workers)) {
    console.error('usage: node frame_lines_test.mjs SITE MODULE none|all');
    process.exit(2);
}

const siteUrl = pathToFileURL(`${site}/`);
const { compileModule, createMemory, demoFacts, instantiate, memoryView, startRun } =
    await import(new URL('holbrix_module.js', siteUrl));
const buildFacts = await import(new URL('build_facts.js', siteUrl));
const { STACK_BYTES, CANVAS_WIDTH, CANVAS_HEIGHT } = buildFacts;
const { createFrameJobs } = await import(new URL('frame_jobs.js', siteUrl));
const { checkRuns } = await import(new URL('frame_check.js', siteUrl));
const { HISTORY_FOLDER, loadHistories } = await import(new URL('frame_histories.js', siteUrl));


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

// Each worker on its own stack, none on the page thread's (the lowest one, below all data).
function checkStacks(addresses) {
    const sorted = [...addresses].sort((a, b) => a - b);
    for (let i = 0; i < sorted.length; i++) {
        if (sorted[i] < STACK_BYTES || (i > 0 && sorted[i] - sorted[i - 1] < STACK_BYTES)) {
            fail(`the workers' stacks are not apart: ${sorted.join(', ')} (${STACK_BYTES} bytes each, the page's first)`);
            return;
        }
    }
}

const module = await compileModule(moduleName);
const memory = createMemory();
const exports = await instantiate(module, memory);
const facts = demoFacts(exports);
// The build's canvas size, which the browser sessions size their windows by, is the module's.
if (CANVAS_WIDTH !== facts.outputWidth || CANVAS_HEIGHT !== facts.outputHeight) {
    fail(`build_facts.js gives a canvas of ${CANVAS_WIDTH}x${CANVAS_HEIGHT}, the module ${facts.outputWidth}x${facts.outputHeight}`);
}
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
    if (frameJobs.workers !== workerCount) {
        fail(`${frameJobs.workers} of ${workerCount} workers started: ${frameJobs.workerFailure}`);
    }
    const readText = (name) => readFileSync(new URL(`${HISTORY_FOLDER}/${name}`, siteUrl), 'utf8');
    for (const history of await loadHistories(readText)) {
        const draw = async (elapsed, k) => {
            const handedOn = [];
            const quit = await frameJobs.drawFrame(elapsed, (first, end) => handedOn.push(`${first}-${end}`));
            const rows = handedOn.map((range) => range.split('-').map(Number));
            const inOrder = rows.every(([first, end], i) => first === (i ? rows[i - 1][1] : 0) && end > first);
            if (!inOrder || rows.at(-1)?.[1] !== facts.outputHeight) {
                fail(`frame ${k}: the rows were handed on as ${handedOn.join(' ')}, not in order down to ${facts.outputHeight}`);
            }
            for (const fault of frameJobsFaults(readFrameJobs(exports, memory, buildFacts), workerCount)) {
                fail(`frame ${k}: ${fault}`);
            }
            checkRgba(exports, memory, facts, k);
            const ending = exports.holbrix_scene() === facts.sceneCount - 1 && exports.holbrix_clock() > facts.demoEnd;
            if (quit !== ending) {
                fail(`frame ${k}: its steps answered quit ${quit} at clock ${exports.holbrix_clock()}`);
            }
            return quit;
        };
        const lines = await checkRuns({ exports, memory, draw, sha256hex }, history.runs);
        if (expect(lines.join('\n') === history.expected.join('\n'),
            `lines differ from ${history.name}:\n--- expected\n${history.expected.join('\n')}\n--- got\n${lines.join('\n')}`)) {
            console.log(`${lines.length} lines equal ${history.name}`);
        }
    }
    checkStacks(readFrameJobs(exports, memory, buildFacts)['test.workerStacks'].slice(0, workerCount));
    // The histories ran through every scene change, the heap's highest point.
    for (const fault of memoryEstimateFaults(exports, memory, buildFacts)) {
        fail(fault);
    }
} catch (error) {
    fail(error.stack ?? String(error));
} finally {
    frameJobs?.close();
}
finish(`${moduleName}, ${workerCount ? `${workerCount} workers` : 'one thread'}`);
