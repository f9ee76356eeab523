// The band workers seen from the page's thread: they start on the shared memory, and each
// frame's bands are taken from one counter by them and by the page's thread together.
import { CONTROL, CONTROL_WORDS } from './band_control.js';

const READY_TIMEOUT_MS = 20000;
// The page's thread may not Atomics.wait: it spins for the last bands (the others are
// finishing theirs, well under a millisecond each), then polls with timers so that a
// worker's error events can arrive, and gives up on workers that do not finish at all.
const SPIN_MS = 50;
const BANDS_TIMEOUT_MS = 10000;

export class WorkerFailure extends Error {}

// Workers for `count` threads besides the page's, on `memory` with the compiled `module`;
// none when `count` is 0, and then the page's thread draws every band. `onLateFailure` is
// called with a WorkerFailure when a worker fails after the start.
export async function createBandPool({ module, memory, exports, count, onLateFailure }) {
    const bandCount = exports.holbrix_band_count();
    const controlBuffer = count > 0 ? new SharedArrayBuffer(CONTROL_WORDS * 4) : null;
    const control = controlBuffer ? new Int32Array(controlBuffer) : null;
    const workers = [];
    let lateFailure = null;

    function close() {
        if (control) {
            Atomics.store(control, CONTROL.STOP, 1);
            Atomics.add(control, CONTROL.FRAME, 1);
            Atomics.notify(control, CONTROL.FRAME);
        }
        for (const worker of workers) {
            worker.terminate();
        }
        workers.length = 0;
    }

    if (count > 0) {
        try {
            await new Promise((resolve, reject) => {
                let ready = 0;
                const timer = setTimeout(() => reject(new WorkerFailure(
                    `${count - ready} of ${count} workers did not start within ${READY_TIMEOUT_MS / 1000} s`)),
                READY_TIMEOUT_MS);
                for (let index = 0; index < count; ++index) {
                    const worker = new Worker(new URL('band_worker.js', import.meta.url), { type: 'module' });
                    const failed = (text) => {
                        const failure = new WorkerFailure(`worker ${index + 1}: ${text}`);
                        clearTimeout(timer);
                        if (ready < count) {
                            reject(failure);
                        } else if (!lateFailure) {
                            lateFailure = failure;
                            onLateFailure(failure);
                        }
                    };
                    worker.onmessage = (event) => {
                        if (event.data.error) {
                            failed(event.data.error);
                        } else if (event.data.ready && ++ready === count) {
                            clearTimeout(timer);
                            resolve();
                        }
                    };
                    worker.onerror = (event) => {
                        event.preventDefault();
                        failed(event.message || 'its script did not load or run');
                    };
                    worker.onmessageerror = () => failed('a message could not be read');
                    workers.push(worker);
                    worker.postMessage({ module, memory, controlBuffer, workerIndex: index });
                }
            });
        } catch (error) {
            close();
            throw error;
        }
    }

    function drawOwnBands() {
        for (;;) {
            const band = Atomics.add(control, CONTROL.NEXT, 1);
            if (band >= bandCount) {
                return;
            }
            exports.holbrix_render_band(band);
            Atomics.add(control, CONTROL.DONE, 1);
        }
    }

    function finished() {
        const failed = Atomics.load(control, CONTROL.FAILED);
        if (failed !== 0) {
            throw new WorkerFailure(`worker ${failed} failed while drawing`);
        }
        if (lateFailure) {
            throw lateFailure;
        }
        return Atomics.load(control, CONTROL.DONE) >= bandCount;
    }

    // Draws the prepared frame's bands; resolves once all are drawn.
    async function drawBands() {
        if (!control) {
            for (let band = 0; band < bandCount; ++band) {
                exports.holbrix_render_band(band);
            }
            return;
        }
        // DONE before NEXT: a worker still leaving the last frame may take a band of this
        // one as soon as NEXT is 0, and this frame's records are already prepared.
        Atomics.store(control, CONTROL.DONE, 0);
        Atomics.store(control, CONTROL.NEXT, 0);
        Atomics.add(control, CONTROL.FRAME, 1);
        Atomics.notify(control, CONTROL.FRAME);
        drawOwnBands();
        const start = performance.now();
        while (!finished()) {
            const waited = performance.now() - start;
            if (waited > BANDS_TIMEOUT_MS) {
                throw new WorkerFailure(`the workers did not finish a frame within ${BANDS_TIMEOUT_MS / 1000} s`);
            }
            if (waited > SPIN_MS) {
                await new Promise((resolve) => setTimeout(resolve, 1));
            }
        }
    }

    return { threads: count + 1, drawBands, close };
}
