// One band worker: its own instance of the page's module on the shared memory, taking its
// share of each frame's bands and output strips when the page starts a frame.
import { enterWorker } from './holbrix_module.js';
import { CONTROL, takeJobs } from './band_control.js';

let control = null;
let index = -1;

// Says the worker failed, where the page's thread looks for it while it waits for the frame
// (a message alone would arrive only after the wait), and as a message for its text.
function report(error) {
    const text = error && error.message ? `${error.name}: ${error.message}` : String(error);
    if (control) {
        Atomics.store(control, CONTROL.FAILED, index + 1);
        Atomics.notify(control, CONTROL.BANDS_DONE);
    }
    postMessage({ error: text });
}

function stopping() {
    return Atomics.load(control, CONTROL.STOP) !== 0 || Atomics.load(control, CONTROL.FAILED) !== 0;
}

// Until every band of the frame is drawn; false when the workers are told to stop instead.
function waitForBands(bandCount) {
    for (;;) {
        const done = Atomics.load(control, CONTROL.BANDS_DONE);
        if (done >= bandCount) {
            return true;
        }
        if (stopping()) {
            return false;
        }
        Atomics.wait(control, CONTROL.BANDS_DONE, done, 100);
    }
}

function serveFrames(exports) {
    const bandCount = exports.holbrix_band_count();
    const stripCount = exports.holbrix_strip_count();
    const band = (job) => exports.holbrix_render_band(job);
    const strip = (job) => exports.holbrix_finish_strip(job);
    let seen = Atomics.load(control, CONTROL.FRAME);
    postMessage({ ready: true });
    for (;;) {
        Atomics.wait(control, CONTROL.FRAME, seen);
        seen = Atomics.load(control, CONTROL.FRAME);
        if (stopping()) {
            return;
        }
        takeJobs(control, CONTROL.BAND_NEXT, CONTROL.BANDS_DONE, bandCount, band);
        if (!waitForBands(bandCount)) {
            return;
        }
        takeJobs(control, CONTROL.STRIP_NEXT, CONTROL.STRIPS_DONE, stripCount, strip);
        Atomics.add(control, CONTROL.OUT, 1);
    }
}

onmessage = async (event) => {
    const { module, memory, controlBuffer, workerIndex } = event.data;
    try {
        control = new Int32Array(controlBuffer);
        index = workerIndex;
        serveFrames(await enterWorker(module, memory, index));
    } catch (error) {
        report(error);
    }
};
