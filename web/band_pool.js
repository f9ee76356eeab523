// The band workers seen from the page's thread: they start on the shared memory, and each
// frame's bands and output strips are taken from counters by them and the page's thread.
import { CONTROL, CONTROL_WORDS, takeJobs } from './band_control.js';

const READY_TIMEOUT_MS = 20000;
// The page's thread may not Atomics.wait: it spins, then polls (see until), and gives up on
// workers that do not finish at all.
const SPIN_MS = 50;
const BANDS_TIMEOUT_MS = 10000;

export class WorkerFailure extends Error {}

// Workers for `count` threads besides the page's, on `memory` with the compiled `module`;
// none when `count` is 0, and then the page's thread draws every band. `onLateFailure` is
// called with a WorkerFailure when a worker fails after the start.
export async function createBandPool({ module, memory, exports, count, onLateFailure }) {
    const bandCount = exports.holbrix_band_count();
    const stripCount = exports.holbrix_strip_count();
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

    function failure() {
        const failed = Atomics.load(control, CONTROL.FAILED);
        if (failed !== 0) {
            return new WorkerFailure(`worker ${failed} failed while drawing`);
        }
        return lateFailure;
    }

    // Resolves once `ready()` holds: spins first (the other threads are finishing jobs of well
    // under a millisecond), then polls with timers so that a worker's error events can arrive.
    async function until(ready) {
        const start = performance.now();
        for (;;) {
            const failed = failure();
            if (failed) {
                throw failed;
            }
            if (ready()) {
                return;
            }
            const waited = performance.now() - start;
            if (waited > BANDS_TIMEOUT_MS) {
                throw new WorkerFailure(`the workers did not finish a frame within ${BANDS_TIMEOUT_MS / 1000} s`);
            }
            if (waited > SPIN_MS) {
                await new Promise((resolve) => setTimeout(resolve, 1));
            }
        }
    }

    // Draws the prepared frame: its bands, then its output strips (upsampled and converted to
    // canvas RGBA), on the page's thread and every worker; resolves once all are done and
    // every worker waits for the next frame.
    async function drawFrame() {
        const band = (job) => exports.holbrix_render_band(job);
        const strip = (job) => exports.holbrix_finish_strip(job);
        if (!control) {
            for (let job = 0; job < bandCount; job++) {
                band(job);
            }
            for (let job = 0; job < stripCount; job++) {
                strip(job);
            }
            return;
        }
        // Every worker counted itself out of the last frame: nobody else touches the counters.
        for (const word of [CONTROL.BAND_NEXT, CONTROL.BANDS_DONE, CONTROL.STRIP_NEXT, CONTROL.STRIPS_DONE, CONTROL.OUT]) {
            Atomics.store(control, word, 0);
        }
        Atomics.add(control, CONTROL.FRAME, 1);
        Atomics.notify(control, CONTROL.FRAME);
        takeJobs(control, CONTROL.BAND_NEXT, CONTROL.BANDS_DONE, bandCount, band);
        await until(() => Atomics.load(control, CONTROL.BANDS_DONE) >= bandCount);
        takeJobs(control, CONTROL.STRIP_NEXT, CONTROL.STRIPS_DONE, stripCount, strip);
        await until(() => Atomics.load(control, CONTROL.STRIPS_DONE) >= stripCount &&
            Atomics.load(control, CONTROL.OUT) >= count);
    }

    return { threads: count + 1, drawFrame, close };
}
