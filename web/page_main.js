// The page's start: loads the demo, paces its frames, and answers keys, the check and the
// benchmarks (window.holbrix).
import { holbrix, showNotice, fail, onFailure, MESSAGES, describe } from './page_status.js';
import { loadDemo, LoadFailure } from './demo_loader.js';
import { createFrameDrawer } from './frame_drawer.js';
import { createPacer } from './frame_pacer.js';
import { createOverlay, FrameRate } from './overlay.js';
import { keepCanvasFitted } from './canvas_fit.js';
import { listenToInput } from './page_input.js';
import { checkRuns, benchScenes, benchOneThread } from './page_checks.js';
import { WorkerFailure } from './band_pool.js';
import { hasSimd128 } from './holbrix_module.js';
import { isolatePage, oneThreadNotice, RELOADING_NOTICE } from './page_isolation.js';

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const again = document.getElementById('again');
const overlay = createOverlay(document.getElementById('overlay'), holbrix);
const frameRate = new FrameRate();

// ?threads=N: at most N threads in all (1: the page's own only).
function askedThreads() {
    if (!params.has('threads')) {
        return Infinity;
    }
    const asked = Number(params.get('threads'));
    if (Number.isInteger(asked) && asked >= 1) {
        return asked;
    }
    showNotice(`?threads wants a whole number of threads from 1 up, not "${params.get('threads')}"; using all of them.`);
    return Infinity;
}

function failWith(error) {
    if (error instanceof LoadFailure) {
        fail(MESSAGES[error.kind] || MESSAGES.module, error.message);
    } else if (error instanceof WorkerFailure) {
        fail(MESSAGES.worker, error.message);
    } else {
        fail(MESSAGES.module, describe(error));
    }
}

let demo = null;
let drawer = null;
let pacer = null;

function resetCounters() {
    Object.assign(holbrix.counters, { frames: 0, frameMs: 0, fps: 0, clock: 0, scene: 0 });
    frameRate.reset();
}

// One paced frame; resolves true when the run is over.
async function liveFrame(elapsed) {
    if (holbrix.state === 'failed') {
        return true;
    }
    const { exports } = demo;
    const over = exports.holbrix_prepare_frame(BigInt(elapsed)) !== 0;
    let ms;
    try {
        ms = await drawer.draw();
    } catch (error) {
        failWith(error);
        return true;
    }
    const counters = holbrix.counters;
    counters.frames++;
    counters.frameMs = ms;
    counters.fps = frameRate.add(performance.now());
    counters.clock = exports.holbrix_clock();
    counters.scene = exports.holbrix_scene();
    overlay.render();
    if (over) {
        endRun();
    }
    return over;
}

// The end of a run (Escape, or the 50 s end): the last picture stays, "Play again" appears.
function endRun() {
    if (holbrix.state === 'failed') {
        return;
    }
    if (pacer) {
        pacer.stop();
    }
    holbrix.state = 'ended';
    stage.classList.add('over');
    again.hidden = false;
    again.focus({ preventScroll: true });
}

function playFromStart() {
    if (holbrix.state === 'failed' || !demo) {
        return;
    }
    const result = demo.exports.holbrix_start();
    if (result !== 0) {
        fail(MESSAGES.memory, `the start-up could not allocate its images (code ${result})`);
        return;
    }
    again.hidden = true;
    stage.classList.remove('over');
    resetCounters();
    pacer = createPacer({
        frame: liveFrame,
        onState: (state) => {
            if (holbrix.state !== 'failed' && holbrix.state !== 'ended') {
                holbrix.state = state;
            }
        },
    });
    holbrix.state = 'loading'; // the pacer sets the state it starts in
    pacer.start();
}

onFailure(() => {
    if (pacer) {
        pacer.stop();
    }
    if (demo) {
        demo.pool.close();
    }
});

// The check and the benchmarks run one at a time, with the live run ended.
let queue = Promise.resolve();
function exclusive(work) {
    const result = queue.then(async () => {
        await ready;
        if (holbrix.state === 'failed') {
            throw new Error(holbrix.message);
        }
        endRun();
        try {
            return await work();
        } catch (error) {
            if (error instanceof WorkerFailure) {
                failWith(error);
            }
            throw error;
        }
    });
    queue = result.catch(() => {});
    return result;
}

holbrix.check = (runs) => exclusive(() => checkRuns({ ...demo, drawer }, runs));
holbrix.bench = (options) => exclusive(() => benchScenes({ ...demo, drawer }, options));
holbrix.benchOneThread = (options) => exclusive(() => benchOneThread({ simdAvailable: hasSimd128() }, options));

// A host without the isolation headers: the page's service worker adds them, after one reload.
const isolation = await isolatePage();
if (isolation.reloading) {
    showNotice(RELOADING_NOTICE);
    await new Promise(() => {}); // this document is being replaced: nothing more starts
}
keepCanvasFitted(canvas);
holbrix.isolated = globalThis.crossOriginIsolated === true;
if (!holbrix.isolated) {
    showNotice(oneThreadNotice(isolation));
}
if (params.has('overlay')) {
    overlay.show();
}
listenToInput({
    stage,
    onEscape: () => {
        if (pacer && ['running', 'paused', 'hidden'].includes(holbrix.state)) {
            endRun();
        }
    },
    onOverlay: () => overlay.toggle(),
});
again.addEventListener('click', playFromStart);
// The rate falls to what it is while no frames come (hidden, or the run ended).
setInterval(() => {
    if (holbrix.state !== 'loading') {
        holbrix.counters.fps = frameRate.at(performance.now());
        overlay.render();
    }
}, 1000);

const ready = (async () => {
    try {
        demo = await loadDemo({
            portable: params.get('walk') === 'portable',
            askedThreads: askedThreads(),
            onLateFailure: failWith,
        });
    } catch (error) {
        failWith(error);
        throw error;
    }
    holbrix.threads = demo.threads;
    holbrix.simd = demo.simd;
    drawer = createFrameDrawer({ ...demo, canvas });
    if (params.has('check')) {
        endRun();
    } else {
        playFromStart();
    }
})();
ready.catch(() => {});
