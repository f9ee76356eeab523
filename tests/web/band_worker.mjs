// One worker thread of BandCrew: waits for a frame, takes bands from the counter until none is left.
import { parentPort, workerData } from 'node:worker_threads';
import { BANDS_DONE, FAILED, GENERATION, NEXT_BAND, WORKER_TOTALS } from './band_crew.mjs';

const { loaderUrl, module, memory, index } = workerData;
const control = new Int32Array(workerData.control);
const loader = await import(loaderUrl);
const exports = await loader.enterWorker(module, memory, index);
parentPort.postMessage('ready');

let seen = 0;
for (;;) {
    Atomics.wait(control, GENERATION, seen);
    const generation = Atomics.load(control, GENERATION);
    if (generation < 0) {
        break;
    }
    seen = generation;
    let drawn = 0;
    try {
        drawn = loader.takeBands(exports, control, NEXT_BAND);
    } catch (error) {
        Atomics.store(control, FAILED, 1);
        Atomics.notify(control, BANDS_DONE);
        throw error;
    }
    Atomics.add(control, WORKER_TOTALS + index, drawn);
    Atomics.add(control, BANDS_DONE, drawn);
    Atomics.notify(control, BANDS_DONE);
}
