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

// Module file `name`, fetched and compiled; each way it fails its own kind: the connection
// ('module'), the server without the file ('notFound': 404 or 410) or refusing it otherwise
// ('refused'), with its status, a file that is not a module the browser can compile ('damaged'). Under Node (file: addresses) read from the disk.
async function fetchAndCompile(name) {
    const url = new URL(name, import.meta.url);
    if (url.protocol === 'file:') {
        return compileModule(name);
    }
    let bytes;
    try {
        const response = await fetch(url);
        if (!response.ok) {
            const status = `HTTP ${response.status}${response.statusText ? ` ${response.statusText}` : ''}`;
            const kind = [404, 410].includes(response.status) ? 'notFound' : 'refused';
            throw new DemoFailure(kind, `${name}: ${status}`, { FILE: name, STATUS: status });
        }
        bytes = await response.arrayBuffer();
    } catch (error) {
        throw error instanceof DemoFailure ? error : new DemoFailure('module', `${name}: ${describeError(error)}`);
    }
    try {
        return await WebAssembly.compile(bytes);
    } catch (error) {
        const kind = error instanceof WebAssembly.CompileError ? 'damaged' : 'internal';
        throw new DemoFailure(kind, `${name}: ${describeError(error)}`, { FILE: name });
    }
}

// The compiled module: SIMD unless the browser lacks it or `portable` asks for the plain walk;
// the portable one when the SIMD one is missing or refused (`simdFailure` says why).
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
    let simdFailure = '';
    if (simd) {
        try {
            return { module: await fetchAndCompile(MODULE_SIMD128), simd, simdFailure };
        } catch (error) {
            if (!(error instanceof DemoFailure) || error.kind === 'module') {
                throw error; // the connection, not the file: the portable one would meet it too
            }
            simdFailure = error.message;
        }
    }
    return { module: await fetchAndCompile(MODULE_PORTABLE), simd: false, simdFailure };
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
        // The memory was granted: a module that does not fit it or its imports is the demo's fault.
        throw new DemoFailure(error instanceof RangeError ? 'memory' : 'internal', describeError(error));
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

// Everything the page runs: { module, simd, simdFailure, memory, exports, frameJobs, threads,
// maxThreads, threadReason, workerFailure }: simdFailure why the SIMD module was not used, or ''; why the page has fewer threads than it could (oneThreadReason,
// 'worker' when its workers could not start, with workerFailure saying why, or 'asked' for
// fewer by ?threads), or null.
// `onLateFailure(DemoFailure)` is called when a worker fails after the start.
export async function loadDemo({ portable, askedThreads, isolationReason, onLateFailure }) {
    const { module, simd, simdFailure } = await loadModule(portable);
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
        module, simd, simdFailure, memory, exports, frameJobs, threads: frameJobs.threads, maxThreads: maxWorkers + 1, threadReason, workerFailure,
    };
}
