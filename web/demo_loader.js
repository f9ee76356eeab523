// Loads the demo: the module for this browser, the one shared memory, the page thread's
// instance with its run started, and the band workers. Each way it can fail has its own kind.
import { MODULE_PORTABLE, MODULE_SIMD128, compileModule, createMemory, hasSimd128, instantiate } from './holbrix_module.js';
import { createBandPool } from './band_pool.js';

export class LoadFailure extends Error {
    // kind: 'noWebAssembly', 'module', 'memory', 'isolation' or 'worker'
    constructor(kind, detail) {
        super(detail);
        this.kind = kind;
    }
}

// The threads to use: the page's own and its workers, at most `asked` (the ?threads parameter,
// or Infinity), no more than the processors the browser reports, one without isolation.
export function threadsToUse({ asked, processors, maxWorkers, isolated }) {
    if (!isolated) {
        return 1;
    }
    const limit = Number.isInteger(processors) && processors > 0 ? processors : maxWorkers + 1;
    return Math.max(1, Math.min(asked, limit, maxWorkers + 1));
}

// What a thrown value says, for a failure's detail.
function textOf(error) {
    return error && error.message ? error.message : String(error);
}

function hasWebAssembly() {
    return typeof WebAssembly === 'object' && WebAssembly !== null &&
        typeof WebAssembly.Memory === 'function' && typeof WebAssembly.instantiate === 'function';
}

// The compiled module: SIMD unless the browser lacks it or `portable` asks for the plain walk.
export async function loadModule(portable) {
    if (!hasWebAssembly()) {
        throw new LoadFailure('noWebAssembly', '');
    }
    let simd = false;
    try {
        simd = !portable && hasSimd128();
    } catch {
        simd = false;
    }
    const name = simd ? MODULE_SIMD128 : MODULE_PORTABLE;
    try {
        return { module: await compileModule(name), simd, name };
    } catch (error) {
        throw new LoadFailure('module', `${name}: ${textOf(error)}`);
    }
}

// A memory and the page thread's instance of `module` on it, its run started by holbrix_start.
export async function instantiateOnPage(module) {
    let memory;
    try {
        memory = createMemory();
    } catch (error) {
        // Some browsers share no memory at all on a page that is not cross-origin isolated.
        const kind = globalThis.crossOriginIsolated === false ? 'isolation' : 'memory';
        throw new LoadFailure(kind, textOf(error));
    }
    let exports;
    try {
        exports = await instantiate(module, memory);
    } catch (error) {
        throw new LoadFailure('module', textOf(error));
    }
    const result = exports.holbrix_start();
    if (result !== 0) {
        // The start-up's only failure here is an allocation: memory.grow refused.
        throw new LoadFailure('memory', `the start-up could not allocate its images (code ${result})`);
    }
    return { memory, exports };
}

// Everything the page runs: { module, simd, memory, exports, pool, threads, isolated }.
// `onLateFailure(LoadFailure)` is called when a worker fails after the start.
export async function loadDemo({ portable, askedThreads, onLateFailure }) {
    const { module, simd } = await loadModule(portable);
    const { memory, exports } = await instantiateOnPage(module);
    const isolated = globalThis.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';
    const threads = threadsToUse({
        asked: askedThreads,
        processors: navigator.hardwareConcurrency,
        maxWorkers: exports.holbrix_max_workers(),
        isolated,
    });
    let pool;
    try {
        pool = await createBandPool({
            module, memory, exports, count: threads - 1,
            onLateFailure: (error) => onLateFailure(new LoadFailure('worker', error.message)),
        });
    } catch (error) {
        throw new LoadFailure('worker', textOf(error));
    }
    return { module, simd, memory, exports, pool, threads: pool.threads, isolated };
}
