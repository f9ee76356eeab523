// The page's start: reads its parameters, loads the demo, runs and paces it, and answers keys,
// the check, ?verify and the benchmarks (window.holbrix).
import { holbrix, addNotice, listenToNoticeDismissal, showFailure } from './page_status.js';
import { createRunState } from './run_state.js';
import { readParams } from './page_params.js';
import { loadDemo } from './demo_loader.js';
import { createPresenter } from './present_frame.js';
import { drawAndPresent } from './page_frame.js';
import { createPacer } from './frame_pacer.js';
import { createOverlay, FrameRate } from './overlay.js';
import { keepCanvasFitted } from './canvas_fit.js';
import { listenToInput } from './page_input.js';
import { checkOnPage, verifyOnPage } from './page_checks.js';
import { openVerifyView } from './verify_view.js';
import { benchScenes, benchOneThread } from './page_benchmarks.js';
import { DemoFailure } from './demo_failure.js';
import { MEMORY_MAXIMUM_PAGES, WASM_PAGE_SIZE } from './build_facts.js';
import { demoFacts, describeError, frameLine, frameWaitMs, hasSimd128, memoryBytes, startRun, webCryptoSha256Hex } from './holbrix_module.js';
import { isolatePage } from './page_isolation.js';
import { createRunHistory, historyFileName, saveText } from './run_history.js';
import { REPLAY_TEXTS, createReplayPacer, listenToDroppedRuns, runAskedFor } from './run_replay.js';
import { listenToUpdates } from './page_updates.js';
import { createVideoControl } from './video_view.js';

const TEXTS = globalThis.HOLBRIX_TEXTS;
const params = readParams(location.search);
const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const again = document.getElementById('again');
const saveRunButton = document.getElementById('save-run');
const runState = createRunState();
const overlay = createOverlay(document.getElementById('overlay'), holbrix);
const frameRate = new FrameRate();

Object.defineProperty(holbrix, 'state', { get: () => runState.state, enumerable: true });
runState.onChange(() => overlay.render());

// The memory the module may take at most, for the message when the browser refuses it.
const MEMORY_TEXT = `about ${Math.ceil((MEMORY_MAXIMUM_PAGES * WASM_PAGE_SIZE) / 1e6)} MB`;

// The first failure is the one shown; whatever runs stops there.
function failWith(error) {
    if (runState.state === 'failed') {
        return;
    }
    runState.fail();
    pacer?.stop();
    saveRunButton.hidden = true;
    demo?.frameJobs.close();
    if (error instanceof DemoFailure) {
        showFailure(error.kind, error.message, MEMORY_TEXT);
    } else {
        showFailure('module', describeError(error), MEMORY_TEXT);
    }
}

let demo = null;
let presenter = null;
let pacer = null;
let livePacer = null;

function resetCounters() {
    Object.assign(holbrix.counters, { frames: 0, frameMs: 0, fps: 0, clock: 0, scene: 0 });
    frameRate.reset();
}

// The live run's last frames with their parts (drawAndPresent's), for the benchmark.
const FRAME_LOG_LENGTH = 3000;
const frameLog = [];

// The live frame being drawn (its promise), or null: exclusive work waits for it.
let liveFrameInFlight = null;

// Every frame's microseconds since the run started (run_history.js), for "Save this run"; and
// whether the module's images are still the run's last frame (exclusive work draws its own).
const runHistory = createRunHistory();
let imagesAreTheRuns = false;

// One paced frame; resolves true when the run is over.
function liveFrame(elapsed) {
    runHistory.add(elapsed);
    imagesAreTheRuns = true;
    liveFrameInFlight = drawLiveFrame(elapsed).finally(() => {
        liveFrameInFlight = null;
    });
    return liveFrameInFlight;
}

async function drawLiveFrame(elapsed) {
    const { exports } = demo;
    let frame;
    try {
        frame = await drawAndPresent(withDemo(), elapsed);
    } catch (error) {
        failWith(error);
        return true;
    }
    const { quit: over, ...parts } = frame;
    frameLog.push(parts);
    if (frameLog.length > FRAME_LOG_LENGTH) {
        frameLog.shift();
    }
    const counters = holbrix.counters;
    counters.frames++;
    counters.frameMs = frame.frameMs;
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
    if (!runState.live && runState.state !== 'loading') {
        return;
    }
    runState.endRun();
    pacer?.stop();
    stage.classList.add('over');
    again.hidden = false;
    saveRunButton.hidden = runHistory.frames === 0;
    again.focus({ preventScroll: true });
}

function playFromStart(runPacer = livePacer) {
    if (runState.state !== 'ended' || !demo) {
        return;
    }
    try {
        startRun(demo.exports);
    } catch (error) {
        failWith(error);
        return;
    }
    again.hidden = true;
    saveRunButton.hidden = true;
    stage.classList.remove('over');
    resetCounters();
    frameLog.length = 0;
    runHistory.clear();
    imagesAreTheRuns = false;
    pacer = runPacer;
    runState.startRun();
    pacer.start();
}

// The pacer of a saved run played again at its recorded pace; the notice says which run it is.
function replayPacer(counts, name) {
    addNotice(REPLAY_TEXTS.replaying(name, counts.length));
    holbrix.replay = { name, frames: counts.length };
    return createReplayPacer({ runState, counts, frame: liveFrame, onEnd: endRun });
}

// A dropped run, from its first frame, once the live run is ended.
function replay(counts, name) {
    return exclusive(async () => playFromStart(replayPacer(counts, name))).catch(() => {});
}

function saveRun() {
    if (runHistory.frames > 0) {
        saveText(runHistory.text(), historyFileName());
    }
}

// The check and the benchmarks run one at a time, with the live run ended and its last frame
// finished: they start runs and frames of their own.
let queue = Promise.resolve();
function exclusive(work) {
    const result = queue.then(async () => {
        await ready;
        if (runState.state === 'failed') {
            throw new Error(holbrix.message);
        }
        endRun();
        await liveFrameInFlight;
        if (runState.state === 'failed') {
            throw new Error(holbrix.message);
        }
        const runImages = imagesAreTheRuns;
        imagesAreTheRuns = false;
        try {
            return await work(runImages);
        } catch (error) {
            if (error instanceof DemoFailure) {
                failWith(error);
            }
            throw error;
        }
    });
    queue = result.catch(() => {});
    return result;
}

const withDemo = () => ({ ...demo, presenter });
holbrix.check = (runs) => exclusive(() => checkOnPage(withDemo(), runs));
holbrix.bench = (options) => exclusive(() => benchScenes(withDemo(), options));
holbrix.benchOneThread = (options) => exclusive(() => benchOneThread({ simdAvailable: hasSimd128() }, options));
// The canvas against the module's image of the last frame drawn: null, or the first difference.
holbrix.compareCanvas = () => exclusive(async () => presenter.compareCanvas());
// The live run's frames so far (at most the last FRAME_LOG_LENGTH), emptied when read.
holbrix.takeFrameLog = () => frameLog.splice(0);
// The run so far (or the last one), as "Save this run" saves it.
holbrix.runHistory = () => runHistory.text();
holbrix.saveRun = saveRun;
holbrix.replay = null; // { name, frames } of the saved run being replayed
// The frame tool's line of the run's last frame (its number, clock, scene, camera and digests),
// the run ended first; null when there is none or other work has drawn since.
holbrix.lastFrameLine = () => exclusive(async (runImages) => {
    if (!runImages || runHistory.frames === 0) {
        return null;
    }
    imagesAreTheRuns = true;
    return frameLine(demo.exports, demo.memory, runHistory.frames, webCryptoSha256Hex);
});
// "Save a video" (its button, V and holbrix.makeVideo): exclusive work on the page's threads.
const video = createVideoControl({
    holbrix, runExclusive: (work) => exclusive(() => work(withDemo())), isLive: () => runState.live,
    button: document.getElementById('video-save'), box: document.getElementById('video'), again,
});
runState.onChange((state) => video.showWith(state));

listenToNoticeDismissal();
for (const line of params.refused) {
    addNotice(line);
}
if (params.overlay) {
    overlay.show();
}
listenToInput({
    stage,
    onEscape: () => {
        if (runState.live) {
            endRun();
        }
    },
    onOverlay: () => overlay.toggle(),
    onSaveRun: saveRun,
});
again.addEventListener('click', () => playFromStart());
saveRunButton.addEventListener('click', saveRun);
listenToDroppedRuns({
    onRun: (counts, name) => ready.then(() => replay(counts, name)),
    onRefused: addNotice,
});
listenToUpdates(addNotice);
// The rate falls to what it is while no frames come (hidden, or the run ended).
setInterval(() => {
    if (runState.state !== 'loading') {
        holbrix.counters.fps = frameRate.at(performance.now());
        overlay.render();
    }
}, 1000);

async function verify() {
    const view = openVerifyView(document.getElementById('verify'));
    try {
        const result = await exclusive(() => verifyOnPage(withDemo()));
        holbrix.verify = { frames: result.frames, identical: result.identical, firstDifference: result.firstDifference, line: result.line };
        view.showResult(result);
    } catch (error) {
        holbrix.verify = { frames: 0, identical: 0, firstDifference: null, line: `verify: could not run (${describeError(error)})` };
        view.showLine(holbrix.verify.line);
    }
}

const ready = (async () => {
    // A host without the isolation headers: the page's service worker adds them, after one reload.
    const isolation = await isolatePage();
    if (isolation.reloading) {
        addNotice(TEXTS.reloading);
        await new Promise(() => {}); // this document is being replaced: nothing more starts
    }
    holbrix.isolated = globalThis.crossOriginIsolated === true;
    try {
        demo = await loadDemo({
            portable: params.portable,
            askedThreads: params.threads,
            isolationReason: isolation.reason,
            onLateFailure: failWith,
        });
    } catch (error) {
        failWith(error);
        throw error;
    }
    holbrix.threads = demo.threads;
    holbrix.workers = demo.frameJobs.workers;
    holbrix.simd = demo.simd;
    holbrix.threadReason = demo.threadReason;
    holbrix.memoryBytes = memoryBytes(demo.exports);
    holbrix.maxThreads = demo.maxThreads;
    if (TEXTS.oneThread[demo.threadReason]) {
        const detail = demo.threadReason === 'worker' ? demo.workerFailure :
            demo.threadReason === isolation.reason ? isolation.detail : '';
        addNotice(TEXTS.oneThread[demo.threadReason] + (detail ? ` (${detail})` : ''));
    }
    const facts = demoFacts(demo.exports);
    canvas.width = facts.outputWidth;
    canvas.height = facts.outputHeight;
    keepCanvasFitted(canvas, params.oneToOne);
    presenter = createPresenter({ ...demo, canvas });
    livePacer = createPacer({ runState, frameWaitMs: (state, elapsed) => frameWaitMs(demo.exports, state, elapsed), frame: liveFrame });
    pacer = livePacer;
    if (params.check || params.verify) {
        endRun();
    } else {
        // ?run: a saved run replayed instead of the live one.
        const asked = await runAskedFor(location.search, location.href, addNotice);
        if (asked) {
            pacer = replayPacer(asked.counts, asked.name);
        }
        runState.startRun();
        pacer.start();
    }
})();
ready.then(() => params.verify && verify(), () => {});
