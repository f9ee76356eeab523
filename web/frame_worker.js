// One of the page's workers: its own instance of the module on the shared memory, taking its
// share of each frame's jobs (frame_jobs.js) from the first message on.
import { describeError, enterWorker } from './holbrix_module.js';
import { reportWorkerFailure, serveFrameJobs } from './frame_jobs.js';

onmessage = async (event) => {
    const { module, memory, controlBuffer, workerIndex } = event.data;
    try {
        const exports = await enterWorker(module, memory, workerIndex);
        serveFrameJobs(exports, event.data, (message) => postMessage(message));
    } catch (error) {
        // Seen by the page's thread while it waits for the frame (a message would arrive only
        // after the wait), and as a message for its text.
        reportWorkerFailure(controlBuffer, workerIndex);
        postMessage({ error: describeError(error) });
    }
};
