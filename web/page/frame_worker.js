// One of the page's workers: its own instance of the module on the shared memory, taking its
// share of each frame's jobs (frame_jobs.js) from the first message on.
import { serveFrameJobs } from './frame_jobs.js';

onmessage = (event) => {
    onmessage = null;
    serveFrameJobs(event.data, (message) => postMessage(message));
};
