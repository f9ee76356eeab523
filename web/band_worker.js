// One band worker: its own instance of the page's module on the shared memory, drawing the
// bands it takes from the page's counter each time the page starts a frame.
import { enterWorker } from './holbrix_module.js';
import { CONTROL } from './band_control.js';

let control = null;
let index = -1;

// Says the worker failed, where the page's thread looks for it while it waits for the bands
// (a message alone would arrive only after the wait), and as a message for its text.
function report(error) {
    const text = error && error.message ? `${error.name}: ${error.message}` : String(error);
    if (control) {
        Atomics.store(control, CONTROL.FAILED, index + 1);
        Atomics.notify(control, CONTROL.DONE);
    }
    postMessage({ error: text });
}

function drawBands(exports, bandCount) {
    let seen = Atomics.load(control, CONTROL.FRAME);
    for (;;) {
        Atomics.wait(control, CONTROL.FRAME, seen);
        seen = Atomics.load(control, CONTROL.FRAME);
        if (Atomics.load(control, CONTROL.STOP) !== 0) {
            return;
        }
        for (;;) {
            const band = Atomics.add(control, CONTROL.NEXT, 1);
            if (band >= bandCount) {
                break;
            }
            exports.holbrix_render_band(band);
            Atomics.add(control, CONTROL.DONE, 1);
        }
    }
}

onmessage = async (event) => {
    const { module, memory, controlBuffer, workerIndex } = event.data;
    try {
        control = new Int32Array(controlBuffer);
        index = workerIndex;
        const exports = await enterWorker(module, memory, index);
        postMessage({ ready: true });
        drawBands(exports, exports.holbrix_band_count());
    } catch (error) {
        report(error);
    }
};
