// A frame's jobs on every thread, as the module schedules them (web/module/frame_jobs.h): the page's
// side and the worker's side of starting them, and the page's frame call.
//
// Each worker gets one message (the module, the memory, its index and the session), makes its
// instance, answers ready and calls holbrix_serve_frames, which stays in the module taking its
// share of every frame until the page closes the session. The page's thread starts a frame
// with holbrix_start_frame and takes jobs with holbrix_frame_step, which never waits; between
// calls that find nothing to take it spins briefly, then yields to the event loop (where a
// worker's failure arrives). The same calls draw a frame with no workers at all.
import { checked, describeError, enterWorker } from './holbrix_module.js';
import { DemoFailure } from './demo_failure.js';
import { FRAME_FINISHED, FRAME_WAITING } from './build_facts.js';

const READY_TIMEOUT_MS = 20000;
// The other threads are finishing jobs of well under a millisecond: the page's thread spins
// this long before it waits with timers, and gives up on workers that do not finish at all.
const SPIN_MS = 50;
const FRAME_TIMEOUT_MS = 10000;

// A worker of the page: frame_worker.js beside this script, as a module. Each at an address of
// its own: WebKit folds module workers started together at one address into one load, and the
// folded-in ones refuse that load when a service worker answered it with the isolation headers.
function startWebWorker(index) {
    return new Worker(new URL(`frame_worker.js?worker=${index + 1}`, import.meta.url), { type: 'module' });
}

// Ends a worker, deaf first: nothing it still sends is heard, whatever the engine delivers
// after terminate() (an error still goes unreported, to the console too).
function endWorker(worker) {
    worker.onmessage = null;
    worker.onmessageerror = null;
    worker.onerror = (event) => event.preventDefault?.();
    worker.terminate();
}

// Starts `count` workers of session `session`; resolves once all answered ready, rejects with
// the first failure's text. `onLateFailure(text)` hears of a failure after they all started
// (none after a failed start: the others are ended then, and what they say is not heard).
function startWorkers({ module, memory, count, session, startWorker, onLateFailure }) {
    const workers = [];
    const ready = new Promise((resolve, reject) => {
        let started = 0;
        let settled = false;
        let startFailed = false;
        const timer = setTimeout(() => {
            settled = true;
            startFailed = true;
            reject(new Error(`${count - started} of ${count} workers did not start within ${READY_TIMEOUT_MS / 1000} s`));
        }, READY_TIMEOUT_MS);
        for (let index = 0; index < count; ++index) {
            const failed = (text) => {
                const message = `worker ${index + 1}: ${text}`;
                if (!settled) {
                    settled = true;
                    startFailed = true;
                    clearTimeout(timer);
                    reject(new Error(message));
                } else if (!startFailed) {
                    onLateFailure(message);
                }
            };
            let worker;
            try {
                worker = startWorker(index);
            } catch (error) {
                failed(describeError(error));
                return;
            }
            worker.onmessage = (event) => {
                if (event.data.error) {
                    failed(event.data.error);
                } else if (event.data.ready && ++started === count && !settled) {
                    settled = true;
                    clearTimeout(timer);
                    resolve();
                }
            };
            worker.onerror = (event) => {
                event.preventDefault?.();
                failed(event.message || 'its script did not load or run');
            };
            worker.onmessageerror = () => failed('a message could not be read');
            workers.push(worker);
            worker.postMessage({ module, memory, session, workerIndex: index });
        }
    });
    return { workers, ready };
}

// The page's side, on the page thread's instance `exports` with its run started. Starts
// `count` workers (none: the page's thread takes every job); where they cannot all start, ends
// them and draws on the page's thread alone, with `workerFailure` saying why. `startWorker(index)`
// makes one worker (an object with a Web Worker's postMessage, terminate and on* handlers);
// `onLateFailure(DemoFailure)` hears of a worker failing after the start. Gives
// { threads, workers, workerFailure, drawFrame, close }.
export async function createFrameJobs({ module, memory, exports, count, startWorker = startWebWorker, onLateFailure = () => {} }) {
    let workers = [];
    let lateFailure = null;
    let workerFailure = null;
    // Ends the session and every worker: none stays idle, and none is heard from again.
    const close = () => {
        exports.holbrix_close_frame_jobs();
        for (const worker of workers) {
            endWorker(worker);
        }
        workers = [];
    };
    let session = checked('holbrix_open_frame_jobs', exports.holbrix_open_frame_jobs(count));
    if (count > 0) {
        const started = startWorkers({
            module, memory, count, session, startWorker,
            onLateFailure: (text) => {
                lateFailure ||= new DemoFailure('worker', text);
                onLateFailure(lateFailure);
            },
        });
        workers = started.workers;
        try {
            await started.ready;
        } catch (error) {
            close();
            workerFailure = error.message;
            session = checked('holbrix_open_frame_jobs', exports.holbrix_open_frame_jobs(0));
        }
    }

    // Draws the next frame, `elapsedMicroseconds` after the last: its steps before the rays, then
    // its bands and strips on every thread. `onRows(first, end)` is called on the page's thread
    // whenever more output rows are finished from the top, while the others may still be at work.
    // Resolves true when the timeline asks to quit, once every job is done and every worker waits
    // for the next frame.
    async function drawFrame(elapsedMicroseconds, onRows = () => {}) {
        const quit = checked('holbrix_start_frame', exports.holbrix_start_frame(BigInt(elapsedMicroseconds))) === 1;
        const start = performance.now();
        let rows = 0;
        for (;;) {
            const answer = exports.holbrix_frame_step();
            if (answer > rows) {
                onRows(rows, answer);
                rows = answer;
            } else if (answer === FRAME_FINISHED) {
                return quit;
            } else if (answer === FRAME_WAITING) {
                if (lateFailure) {
                    throw lateFailure;
                }
                const waited = performance.now() - start;
                if (waited > FRAME_TIMEOUT_MS) {
                    throw new DemoFailure('worker', `the workers did not finish a frame within ${FRAME_TIMEOUT_MS / 1000} s`);
                }
                if (waited > SPIN_MS) {
                    await new Promise((resolve) => setTimeout(resolve, 1));
                }
            } else if (answer < 0) {
                checked('holbrix_frame_step', answer);
                throw new DemoFailure('internal', `holbrix_frame_step answered ${answer}`);
            }
        }
    }

    return { threads: workers.length + 1, workers: workers.length, workerFailure, drawFrame, close };
}

// The worker's side: its own instance, entered on its stack, serving the frames of the session
// until it ends. `post(message)` reaches the page's onmessage.
export async function serveFrameJobs({ module, memory, session, workerIndex }, post) {
    let exports;
    try {
        exports = await enterWorker(module, memory, workerIndex);
    } catch (error) {
        post({ error: describeError(error) });
        return;
    }
    post({ ready: true });
    try {
        checked('holbrix_serve_frames', exports.holbrix_serve_frames(session, workerIndex));
    } catch (error) {
        post({ error: describeError(error) });
    }
}
