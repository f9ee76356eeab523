// Worker threads that draw a frame's bands on the shared memory, as the page's Web Workers do.
//
// The control words, an Int32Array on a SharedArrayBuffer: the band counter the threads take
// bands from, how many bands are drawn, the frame's generation (the workers wait for it to
// change; -1 ends them), a failure flag, and each worker's band total.
import { Worker } from 'node:worker_threads';

export const NEXT_BAND = 0;
export const BANDS_DONE = 1;
export const GENERATION = 2;
export const FAILED = 3;
export const WORKER_TOTALS = 4; // one word per worker from here

const WAIT_LIMIT_MS = 120000;

export class BandCrew {
    // Starts `count` workers, each with an instance of `module` on `memory` entered on its own
    // stack. Make them after the page thread's instance (whose start-up fills the module's data).
    static async start(loaderUrl, module, memory, count) {
        const crew = new BandCrew();
        crew.control = new Int32Array(new SharedArrayBuffer(4 * (WORKER_TOTALS + count)));
        crew.workers = [];
        const ready = [];
        for (let index = 0; index < count; index++) {
            const worker = new Worker(new URL('./band_worker.mjs', import.meta.url), {
                workerData: { loaderUrl, module, memory, control: crew.control.buffer, index },
            });
            crew.workers.push(worker);
            ready.push(new Promise((resolve, reject) => {
                const timer = setTimeout(() => reject(new Error(`worker ${index} not ready in time`)), WAIT_LIMIT_MS);
                worker.once('message', () => { clearTimeout(timer); resolve(); });
                worker.once('error', (error) => { clearTimeout(timer); reject(error); });
            }));
        }
        try {
            await Promise.all(ready);
        } catch (error) {
            await crew.stop();
            throw error;
        }
        return crew;
    }

    // Hands the prepared frame's `bandCount` bands to the workers and returns once all are drawn.
    draw(bandCount) {
        const control = this.control;
        Atomics.store(control, BANDS_DONE, 0);
        Atomics.store(control, NEXT_BAND, 0);
        Atomics.add(control, GENERATION, 1);
        Atomics.notify(control, GENERATION);
        const deadline = Date.now() + WAIT_LIMIT_MS;
        for (let done = Atomics.load(control, BANDS_DONE); done < bandCount; done = Atomics.load(control, BANDS_DONE)) {
            if (Atomics.load(control, FAILED)) {
                throw new Error('a worker failed while drawing bands');
            }
            if (Date.now() > deadline) {
                throw new Error(`only ${done} of ${bandCount} bands drawn in ${WAIT_LIMIT_MS} ms`);
            }
            Atomics.wait(control, BANDS_DONE, done, 1000);
        }
    }

    // How many bands each worker has drawn so far.
    totals() {
        return Array.from(this.control.subarray(WORKER_TOTALS));
    }

    async stop() {
        Atomics.store(this.control, GENERATION, -1);
        Atomics.notify(this.control, GENERATION);
        await Promise.all(this.workers.map((worker) => worker.terminate()));
    }
}
