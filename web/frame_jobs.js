// A frame's jobs on every thread: the bands, then the output strips, taken from shared counters.
//
// The page's thread and its workers share a few words on a SharedArrayBuffer of their own. A
// frame has two rounds of jobs, each taken in order: the parts of its bands, then the strips
// of the output image, upsampled and converted to canvas RGBA. A strip reads the rows of two
// or three bands (holbrix_strip_bands): a thread out of bands takes the next strip and waits,
// if it must, only for those, so that the strips fill the time the last bands take.
//
// The page's thread starts a frame by resetting the counters and moving FRAME on; it takes
// jobs itself, then waits until every job is done and every worker has counted itself out, so
// that the next reset happens while no worker touches the counters. Both sides are in this
// file: createFrameJobs for the page's thread, serveFrameJobs for a worker (frame_worker.js).
const CONTROL = {
    FRAME: 0,        // counts the frames the page has started; workers wait for it to change
    BAND_NEXT: 1,    // the next band part to take (Atomics.add); past the last, none is left
    STRIP_NEXT: 2,   // the next strip to take
    OUT: 3,          // workers done with this frame
    FAILED: 4,       // 0, or 1 + the index of a worker that failed
    STOP: 5,         // non-zero: the workers return
    BANDS_DRAWN: 6,  // the bands drawn in this frame, bit k for band k
    PARTS_DRAWN: 7,  // one word a band from here: its parts drawn in this frame
};
// Then one word a strip: 1 once it is finished in this frame.
const stripFlags = (bandCount) => CONTROL.PARTS_DRAWN + bandCount;
const controlWords = (bandCount, stripCount) => stripFlags(bandCount) + stripCount;
// When each thread (0: the page's, then the workers) woke for the frame, finished its bands and
// finished its strips, in milliseconds on a clock all threads share.
const TIMES_PER_THREAD = 3;
const clockNow = () => performance.timeOrigin + performance.now();
// The words the page's thread sets back to 0 before each frame.
const PER_FRAME = [CONTROL.BAND_NEXT, CONTROL.STRIP_NEXT, CONTROL.OUT, CONTROL.BANDS_DRAWN];
const resetFrame = (control) => {
    for (const word of PER_FRAME) {
        Atomics.store(control, word, 0);
    }
    control.fill(0, CONTROL.PARTS_DRAWN);
};

const READY_TIMEOUT_MS = 20000;
// The page's thread may not Atomics.wait: it spins, then polls with timers (so that a worker's
// error events can arrive), and gives up on workers that do not finish at all.
const SPIN_MS = 50;
const FRAME_TIMEOUT_MS = 10000;
// A worker looks at the word it waits for this many times before it sleeps on it: the next
// round usually comes within microseconds, and waking a sleeping thread costs far more.
const WORKER_SPINS = 2000;

export class WorkerFailure extends Error {}

// Takes band parts from the counter and draws them until none is left; a band whose last part
// is drawn is marked drawn.
function takeBands(control, bands, parts, draw) {
    const count = bands * parts;
    for (let job = Atomics.add(control, CONTROL.BAND_NEXT, 1); job < count; job = Atomics.add(control, CONTROL.BAND_NEXT, 1)) {
        const band = Math.floor(job / parts);
        draw(band, job % parts);
        if (Atomics.add(control, CONTROL.PARTS_DRAWN + band, 1) + 1 === parts) {
            Atomics.or(control, CONTROL.BANDS_DRAWN, 1 << band);
            Atomics.notify(control, CONTROL.BANDS_DRAWN);
        }
    }
}

// The next strip to finish, or -1 when none is left.
function nextStrip(control, count) {
    const strip = Atomics.add(control, CONTROL.STRIP_NEXT, 1);
    return strip < count ? strip : -1;
}

// What both sides read from the module: the frame's bands, their parts, the strips and the
// bands each strip reads (bits), and the two jobs they take.
function readFrameShape(exports) {
    const stripCount = exports.holbrix_strip_count();
    return {
        bandCount: exports.holbrix_band_count(),
        bandParts: exports.holbrix_band_parts(),
        stripCount,
        stripBands: Array.from({ length: stripCount }, (_, job) => exports.holbrix_strip_bands(job)),
        bandPart: (job, part) => exports.holbrix_render_band_part(job, part),
        strip: (job) => exports.holbrix_finish_strip(job),
    };
}

// Whether every band in `bands` (bits) is drawn.
const bandsDrawn = (control, bands) => (Atomics.load(control, CONTROL.BANDS_DRAWN) & bands) === bands;

// The page's side. Starts `count` workers on `memory` with the compiled `module` (none when
// `count` is 0: the page's thread then does every job). `startWorker(index)` makes one worker,
// an object with the Web Worker's postMessage, terminate and on* handlers. `onLateFailure` is
// called with a WorkerFailure when a worker fails after the start. Gives { threads, drawFrame,
// words, stackAddresses, close }.
export async function createFrameJobs({ module, memory, exports, count, startWorker = startWebWorker, onLateFailure = () => {} }) {
    const { bandCount, bandParts, stripCount, stripBands, bandPart, strip } = readFrameShape(exports);
    const band = (job) => exports.holbrix_render_band(job);
    if (stripBands.includes(0)) {
        throw new WorkerFailure('the frame jobs need a started run: its strips read no bands');
    }
    const flags = stripFlags(bandCount);
    const controlBuffer = count > 0 ? new SharedArrayBuffer(controlWords(bandCount, stripCount) * 4) : null;
    const control = controlBuffer ? new Int32Array(controlBuffer) : null;
    const timesBuffer = count > 0 ? new SharedArrayBuffer((count + 1) * TIMES_PER_THREAD * 8) : new ArrayBuffer(TIMES_PER_THREAD * 8);
    const times = new Float64Array(timesBuffer);
    let frameStart = 0;
    const workers = [];
    const stackAddresses = [];
    let lateFailure = null;

    function close() {
        if (control) {
            Atomics.store(control, CONTROL.STOP, 1);
            Atomics.add(control, CONTROL.FRAME, 1);
            Atomics.notify(control, CONTROL.FRAME);
            Atomics.notify(control, CONTROL.BANDS_DRAWN);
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
                    const worker = startWorker(index);
                    worker.onmessage = (event) => {
                        if (event.data.error) {
                            failed(event.data.error);
                        } else if (event.data.ready) {
                            stackAddresses[index] = event.data.stackAddress;
                            if (++ready === count) {
                                clearTimeout(timer);
                                resolve();
                            }
                        }
                    };
                    worker.onerror = (event) => {
                        event.preventDefault?.();
                        failed(event.message || 'its script did not load or run');
                    };
                    worker.onmessageerror = () => failed('a message could not be read');
                    workers.push(worker);
                    worker.postMessage({ module, memory, controlBuffer, timesBuffer, workerIndex: index });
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
    // under a millisecond), then polls with timers.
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
            if (waited > FRAME_TIMEOUT_MS) {
                throw new WorkerFailure(`the workers did not finish a frame within ${FRAME_TIMEOUT_MS / 1000} s`);
            }
            if (waited > SPIN_MS) {
                await new Promise((resolve) => setTimeout(resolve, 1));
            }
        }
    }

    // Draws the prepared frame: its bands, then its output strips, on the page's thread and
    // every worker; resolves once all are done and every worker waits for the next frame.
    // `onStrip(strip)` is called on the page's thread for each strip in order once it is
    // finished, while the others may still be at work.
    async function drawFrame(onStrip = () => {}) {
        frameStart = clockNow();
        times[0] = frameStart;
        if (!control) {
            for (let job = 0; job < bandCount; job++) {
                band(job);
            }
            times[1] = clockNow();
            for (let job = 0; job < stripCount; job++) {
                strip(job);
                onStrip(job);
            }
            times[2] = clockNow();
            return;
        }
        let handedOn = 0;
        const handOnFinished = () => {
            while (handedOn < stripCount && Atomics.load(control, flags + handedOn) !== 0) {
                onStrip(handedOn++);
            }
        };
        // Every worker counted itself out of the last frame: nobody else touches the counters.
        resetFrame(control);
        Atomics.add(control, CONTROL.FRAME, 1);
        Atomics.notify(control, CONTROL.FRAME);
        takeBands(control, bandCount, bandParts, bandPart);
        times[1] = clockNow();
        for (let job = nextStrip(control, stripCount); job >= 0; job = nextStrip(control, stripCount)) {
            if (!bandsDrawn(control, stripBands[job])) {
                await until(() => bandsDrawn(control, stripBands[job]));
            }
            strip(job);
            Atomics.store(control, flags + job, 1);
            handOnFinished();
        }
        times[2] = clockNow();
        await until(() => {
            handOnFinished();
            return handedOn === stripCount && Atomics.load(control, CONTROL.OUT) >= count;
        });
    }

    // The last frame's threads in milliseconds from its start: when each woke (the page's at 0),
    // finished its bands and its strips; `bandsMs` when the last band was done, `tailMs` how
    // long after the first thread ran out of bands the last one did, `endMs` the last strip.
    function lastTiming() {
        const threads = [];
        for (let t = 0; t <= count; t++) {
            const [wake, bandsEnd, end] = times.subarray(t * TIMES_PER_THREAD, (t + 1) * TIMES_PER_THREAD);
            threads.push({ wakeMs: wake - frameStart, bandsMs: bandsEnd - frameStart, endMs: end - frameStart });
        }
        const bandEnds = threads.map((thread) => thread.bandsMs);
        return {
            threads,
            bandsMs: Math.max(...bandEnds),
            tailMs: Math.max(...bandEnds) - Math.min(...bandEnds),
            endMs: Math.max(...threads.map((thread) => thread.endMs)),
        };
    }

    // The control words as they are now, by name (null without workers); PARTS_DRAWN is the
    // least count of any band, and BANDS_DONE and STRIPS_DONE count the band parts and strips
    // marked finished.
    function words() {
        if (!control) {
            return null;
        }
        const sum = (values) => values.reduce((total, value) => total + value, 0);
        const words = Object.fromEntries(Object.entries(CONTROL).map(([name, word]) => [name, Atomics.load(control, word)]));
        words.PARTS_DRAWN = Math.min(...control.subarray(CONTROL.PARTS_DRAWN, flags));
        words.BANDS_DONE = sum(control.subarray(CONTROL.PARTS_DRAWN, flags));
        words.STRIPS_DONE = sum(control.subarray(flags));
        return words;
    }

    return { threads: count + 1, workers: count, bandCount, bandParts, stripCount, drawFrame, lastTiming, words, stackAddresses, close };
}

// A worker of the page: frame_worker.js beside this script, as a module. Each at an address of
// its own: WebKit folds module workers started together at one address into one load, and the
// folded-in ones refuse that load when a service worker answered it with the isolation headers.
function startWebWorker(index) {
    return new Worker(new URL(`frame_worker.js?worker=${index + 1}`, import.meta.url), { type: 'module' });
}

// The worker's side: with its own instance entered on its stack, takes its share of every frame
// the page starts until it is told to stop. `post(message)` reaches the page's onmessage.
export function serveFrameJobs(exports, { controlBuffer, timesBuffer, workerIndex }, post) {
    const control = new Int32Array(controlBuffer);
    const times = new Float64Array(timesBuffer, (workerIndex + 1) * TIMES_PER_THREAD * 8, TIMES_PER_THREAD);
    const { bandCount, bandParts, stripCount, stripBands, bandPart, strip } = readFrameShape(exports);
    const flags = stripFlags(bandCount);
    const stopping = () => Atomics.load(control, CONTROL.STOP) !== 0 || Atomics.load(control, CONTROL.FAILED) !== 0;

    // Until the word at `index` is no longer `value`: a short spin, then sleeps.
    function waitWhile(index, value) {
        for (let spin = 0; spin < WORKER_SPINS; spin++) {
            if (Atomics.load(control, index) !== value) {
                return;
            }
        }
        Atomics.wait(control, index, value, 100);
    }

    // Until every band in `bands` is drawn; false when the workers are told to stop instead.
    function waitForBands(bands) {
        for (;;) {
            const drawn = Atomics.load(control, CONTROL.BANDS_DRAWN);
            if ((drawn & bands) === bands) {
                return true;
            }
            if (stopping()) {
                return false;
            }
            waitWhile(CONTROL.BANDS_DRAWN, drawn);
        }
    }

    let seen = Atomics.load(control, CONTROL.FRAME);
    post({ ready: true, stackAddress: exports.holbrix_stack_address() });
    for (;;) {
        while (Atomics.load(control, CONTROL.FRAME) === seen) {
            waitWhile(CONTROL.FRAME, seen);
        }
        seen = Atomics.load(control, CONTROL.FRAME);
        if (stopping()) {
            return;
        }
        times[0] = clockNow();
        takeBands(control, bandCount, bandParts, bandPart);
        times[1] = clockNow();
        for (let job = nextStrip(control, stripCount); job >= 0; job = nextStrip(control, stripCount)) {
            if (!waitForBands(stripBands[job])) {
                return;
            }
            strip(job);
            Atomics.store(control, flags + job, 1);
        }
        times[2] = clockNow();
        Atomics.add(control, CONTROL.OUT, 1);
    }
}

// Marks the worker `index` failed where the page's thread looks while it waits for a frame.
export function reportWorkerFailure(controlBuffer, index) {
    const control = new Int32Array(controlBuffer);
    Atomics.store(control, CONTROL.FAILED, index + 1);
    Atomics.notify(control, CONTROL.BANDS_DRAWN);
}
