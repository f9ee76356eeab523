// Loads the demo: the module for this browser, the one shared memory, the page thread's
// instance with its run started, and the workers. Each way it can fail stops the demo with its
// own kind of DemoFailure, except the workers: without them the page draws on its own thread.
import { MODULE_PORTABLE, MODULE_SIMD128, compileModule, createMemory, describeError, hasSimd128, instantiate, startRun } from './holbrix_module.js';
import { createFrameJobs } from './frame_jobs.js';
import { DemoFailure } from './demo_failure.js';

function hasWebAssembly() {
    return typeof WebAssembly === 'object' && WebAssembly !== null &&
        typeof WebAssembly.Memory === 'function' && typeof WebAssembly.instantiate === 'function';
}

// The compiled module: SIMD unless the browser lacks it or `portable` asks for the plain walk.
async function loadModule(portable) {
    if (!hasWebAssembly()) {
        throw new DemoFailure('noWebAssembly', '');
    }
    let simd = false;
    try {
        simd = !portable && hasSimd128();
    } catch {
        simd = false;
    }
    const name = simd ? MODULE_SIMD128 : MODULE_PORTABLE;
    try {
        return { module: await compileModule(name), simd };
    } catch (error) {
        throw new DemoFailure('module', `${name}: ${describeError(error)}`);
    }
}

// A memory and the page thread's instance of `module` on it, its run started.
export async function instantiateOnPage(module) {
    let memory;
    try {
        memory = createMemory();
    } catch (error) {
        throw new DemoFailure('memory', describeError(error));
    }
    let exports;
    try {
        exports = await instantiate(module, memory);
    } catch (error) {
        throw new DemoFailure('module', describeError(error));
    }
    startRun(exports);
    return { memory, exports };
}

// Whether this page can hand its memory to a worker: what its threads need, whatever the flags
// say (a browser may be cross-origin isolated and still share no memory with its workers).
function canShare(memory) {
    if (typeof SharedArrayBuffer !== 'function') {
        return false;
    }
    const channel = new MessageChannel();
    try {
        channel.port1.postMessage(memory);
        return true;
    } catch {
        return false;
    } finally {
        channel.port1.close();
        channel.port2.close();
    }
}

// Why the page would draw on one thread alone, or null when it can have workers.
// `isolationReason`: why the page is not cross-origin isolated, as page_isolation.js names it,
// where it is not.
function oneThreadReason(memory, isolationReason) {
    if (canShare(memory)) {
        return null;
    }
    if (globalThis.crossOriginIsolated === true) {
        return 'sharedMemory';
    }
    return isolationReason ?? 'isolation';
}

// The threads to use: the page's own and its workers, at most `asked` (?threads, or Infinity),
// no more than the processors the browser reports; one when the memory cannot be shared.
function threadsToUse({ asked, processors, maxWorkers, shared }) {
    if (!shared) {
        return 1;
    }
    const limit = Number.isInteger(processors) && processors > 0 ? processors : maxWorkers + 1;
    return Math.max(1, Math.min(asked, limit, maxWorkers + 1));
}

// Everything the page runs: { module, simd, memory, exports, frameJobs, threads, maxThreads,
// threadReason, workerFailure }: why the page has fewer threads than it could (oneThreadReason,
// 'worker' when its workers could not start, with workerFailure saying why, or 'asked' for
// fewer by ?threads), or null.
// `onLateFailure(DemoFailure)` is called when a worker fails after the start.
export async function loadDemo({ portable, askedThreads, isolationReason, onLateFailure }) {
    const { module, simd } = await loadModule(portable);
    const { memory, exports } = await instantiateOnPage(module);
    const maxWorkers = exports.holbrix_max_workers();
    const oneThread = oneThreadReason(memory, isolationReason);
    const processors = navigator.hardwareConcurrency;
    const shared = oneThread === null;
    const threads = threadsToUse({ asked: askedThreads, processors, maxWorkers, shared });
    const available = threadsToUse({ asked: Infinity, processors, maxWorkers, shared });
    const frameJobs = await createFrameJobs({ module, memory, exports, count: threads - 1, onLateFailure });
    const workerFailure = frameJobs.workerFailure;
    const threadReason = oneThread ?? (workerFailure ? 'worker' : threads < available ? 'asked' : null);
    return {
        module, simd, memory, exports, frameJobs, threads: frameJobs.threads, maxThreads: maxWorkers + 1, threadReason, workerFailure,
    };
}
