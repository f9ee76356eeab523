// The page's start: reads its parameters, loads the demo, runs and paces it, and answers keys,
// the check, ?verify and the benchmarks (window.holbrix).
import { holbrix, addNotice, hideMode, listenToNoticeDismissal, showFailure, showMode } from './page_status.js';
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

// The first failure is the one shown; whatever runs stops there. A failure the page did not
// foresee (a trap in the module, an exception of its own) is an internal error.
function failWith(error) {
    if (runState.state === 'failed') {
        return;
    }
    runState.fail();
    pacer?.stop();
    saveRunButton.hidden = true;
    demo?.frameJobs.close();
    const fields = { MEMORY: MEMORY_TEXT, ...(error instanceof DemoFailure ? error.fields : {}) };
    if (error instanceof DemoFailure) {
        showFailure(error.kind, error.message, fields);
    } else {
        showFailure('internal', describeError(error), fields);
    }
}

// What stops the demo when exclusive work meets it: its own failures and the module's traps;
// a refusal of the work's arguments only rejects the call.
const stopsTheDemo = (error) => error instanceof DemoFailure ||
    (typeof WebAssembly === 'object' && error instanceof WebAssembly.RuntimeError);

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

// The exclusive work running (its name: 'check', 'bench', 'verify'...), or null. While it runs
// it owns the run: nothing else starts, ends or changes one, and no button offers a run.
let work = null;
// Whether a live run has been played on this page: the button then says "Play again".
let played = false;

// The button that starts a run, offered once the run is over and no work owns it.
function offerPlay() {
    if (work !== null || runState.state !== 'ended' || !demo) {
        return;
    }
    again.textContent = played ? TEXTS.playAgain : TEXTS.play;
    again.hidden = false;
    again.focus({ preventScroll: true });
}

// The end of a run (Escape, or the 50 s end): the last picture stays, "Play again" appears
// (once no work owns the run).
function endRun() {
    if (!runState.live && runState.state !== 'loading') {
        return;
    }
    runState.endRun();
    pacer?.stop();
    stage.classList.add('over');
    saveRunButton.hidden = runHistory.frames === 0;
    offerPlay();
}

function playFromStart(runPacer = livePacer) {
    if (work !== null || runState.state !== 'ended' || !demo) {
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
    played = true;
    hideMode();
    runState.startRun();
    pacer.start();
}

// The pacer of a saved run played again at its recorded pace; the notice says which run it is.
function replayPacer(counts, name) {
    addNotice(REPLAY_TEXTS.replaying(name, counts.length));
    const replayed = { name, frames: counts.length };
    return { ...createReplayPacer({ runState, counts, frame: liveFrame, onEnd: endRun }), replayed };
}

// A dropped run, from its first frame, once the live run is ended.
function replay(counts, name) {
    return exclusive('replay', async () => {}).then(() => playFromStart(replayPacer(counts, name)), () => {});
}

function saveRun() {
    if (runHistory.frames > 0) {
        saveText(runHistory.text(), historyFileName());
    }
}

// The check and the benchmarks run one at a time, with the live run ended and its last frame
// finished: they start runs and frames of their own, and own the run until they are done (the
// live run comes back through Play again).
let queue = Promise.resolve();
function exclusive(name, task) {
    const result = queue.then(async () => {
        await ready;
        if (runState.state === 'failed') {
            throw new Error(holbrix.message);
        }
        work = name;
        again.hidden = true;
        try {
            endRun();
            await liveFrameInFlight;
            if (runState.state === 'failed') {
                throw new Error(holbrix.message);
            }
            const runImages = imagesAreTheRuns;
            imagesAreTheRuns = false;
            return await task(runImages);
        } catch (error) {
            if (stopsTheDemo(error)) {
                failWith(error);
            }
            throw error;
        } finally {
            work = null;
            offerPlay();
        }
    });
    queue = result.catch(() => {});
    return result;
}
Object.defineProperty(holbrix, 'work', { get: () => work, enumerable: true });

const withDemo = () => ({ ...demo, presenter });
holbrix.check = (runs) => exclusive('check', () => checkOnPage(withDemo(), runs));
holbrix.bench = (options) => exclusive('bench', () => benchScenes(withDemo(), options));
holbrix.benchOneThread = (options) => exclusive('bench', () => benchOneThread({ simdAvailable: hasSimd128() }, options));
// The canvas against the module's image of the last frame drawn: null, or the first difference.
holbrix.compareCanvas = () => exclusive('compare', async () => presenter.compareCanvas());
// The live run's frames so far (at most the last FRAME_LOG_LENGTH), emptied when read.
holbrix.takeFrameLog = () => frameLog.splice(0);
// The run so far (or the last one), as "Save this run" saves it.
holbrix.runHistory = () => runHistory.text();
holbrix.saveRun = saveRun;
// { name, frames } of the saved run the run replays (or, ended, replayed), else null.
Object.defineProperty(holbrix, 'replay', { get: () => pacer?.replayed ?? null, enumerable: true });
// The frame tool's line of the run's last frame (its number, clock, scene, camera and digests),
// the run ended first; null when there is none or other work has drawn since.
holbrix.lastFrameLine = () => exclusive('lastFrameLine', async (runImages) => {
    if (!runImages || runHistory.frames === 0) {
        return null;
    }
    imagesAreTheRuns = true;
    return frameLine(demo.exports, demo.memory, runHistory.frames, webCryptoSha256Hex);
});
// "Save a video" (its button, V and holbrix.makeVideo): exclusive work on the page's threads.
const video = createVideoControl({
    holbrix, runExclusive: (work) => exclusive('video', () => work(withDemo())), isLive: () => runState.live,
    button: document.getElementById('video-save'), box: document.getElementById('video'),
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

// Whether the page comes from this machine: its own server, which the visitor runs.
const servedHere = () => ['localhost', '127.0.0.1', '[::1]'].includes(location.hostname) || location.hostname.endsWith('.localhost');

// `text` ending as a sentence does.
const asSentence = (text) => (/[.!?…]$/.test(text) ? text : `${text}.`);

// The notice's line for a page on one thread: the reason, what the browser said, and where
// the page comes from this machine, how to serve it with every thread.
function oneThreadNotice(demo, isolation) {
    const reason = demo.threadReason;
    const parts = [TEXTS.oneThread[reason]];
    if (reason === 'worker' && demo.workerFailure) {
        parts.push(asSentence(TEXTS.workerFailed + demo.workerFailure));
    } else if (reason === isolation.reason && isolation.detail) {
        parts.push(asSentence(isolation.detail));
    }
    if (reason === 'isolation' && servedHere()) {
        parts.push(TEXTS.isolationHere);
    }
    return parts.join(' ');
}

// ?verify: its result shown before the work lets go of the run (and the button comes).
async function verify() {
    const view = openVerifyView(document.getElementById('verify'));
    const couldNotRun = (error) => {
        holbrix.verify = { frames: 0, identical: 0, firstDifference: null, line: `verify: could not run (${describeError(error)})` };
        view.showLine(holbrix.verify.line);
    };
    await exclusive('verify', async () => {
        let result;
        try {
            result = await verifyOnPage(withDemo());
        } catch (error) {
            couldNotRun(error);
            throw error;
        }
        holbrix.verify = { frames: result.frames, identical: result.identical, firstDifference: result.firstDifference, line: result.line };
        view.showResult(result);
    }).catch((error) => holbrix.verify === null && couldNotRun(error));
}

const ready = (async () => {
    // A host without the isolation headers: the page's service worker adds them, after one reload.
    const isolation = await isolatePage();
    if (isolation.reloading) {
        addNotice(TEXTS.reloading);
        await new Promise(() => {}); // this document is being replaced: nothing more starts
    }
    holbrix.isolated = globalThis.crossOriginIsolated === true;
    // Whatever throws from here on is shown: no start-up error leaves a blank page.
    try {
        await startUp(isolation);
    } catch (error) {
        failWith(error);
        throw error;
    }
})();
ready.then(() => params.verify && verify(), () => {});

// The demo loaded and its first run started, or the page's work offered in its place.
async function startUp(isolation) {
    demo = await loadDemo({
        portable: params.portable,
        askedThreads: params.threads,
        isolationReason: isolation.reason,
        onLateFailure: failWith,
    });
    holbrix.threads = demo.threads;
    holbrix.workers = demo.frameJobs.workers;
    holbrix.simd = demo.simd;
    holbrix.threadReason = demo.threadReason;
    holbrix.memoryBytes = memoryBytes(demo.exports);
    holbrix.maxThreads = demo.maxThreads;
    if (demo.simdFailure) {
        addNotice(TEXTS.simdFallback.replace('DETAIL', demo.simdFailure));
    }
    if (TEXTS.oneThread[demo.threadReason]) {
        addNotice(oneThreadNotice(demo, isolation));
    }
    const facts = demoFacts(demo.exports);
    canvas.width = facts.outputWidth;
    canvas.height = facts.outputHeight;
    keepCanvasFitted(canvas, params.oneToOne);
    presenter = createPresenter({ ...demo, canvas });
    livePacer = createPacer({ runState, frameWaitMs: (state, elapsed) => frameWaitMs(demo.exports, state, elapsed), frame: liveFrame });
    pacer = livePacer;
    if (params.verify) {
        work = 'verify'; // ?verify's check, started next, owns the run from the start
        endRun();
    } else if (params.check) {
        endRun();
        showMode(TEXTS.checkMode);
    } else {
        // ?run: a saved run replayed instead of the live one.
        const asked = await runAskedFor(location.search, location.href, addNotice);
        if (asked) {
            pacer = replayPacer(asked.counts, asked.name);
        }
        played = true;
        runState.startRun();
        pacer.start();
    }
}
