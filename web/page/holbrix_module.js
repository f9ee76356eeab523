// The WebAssembly module seen from JavaScript, for the page, its workers and the Node tests.
//
// One shared WebAssembly.Memory holds the whole demo; every thread has an instance of the same
// module on it. The page's instance is made first (its start-up fills the module's data, which the
// workers' instances then find in place) and starts the run; each worker's instance calls
// holbrix_enter_worker with its index before anything else, to run on a stack of its own.
import { MEMORY_INITIAL_PAGES, MEMORY_MAXIMUM_PAGES, MISUSE_CODES } from './build_facts.js';
import { DemoFailure } from './demo_failure.js';

// The two builds of the module: the portable walk, and everything with WebAssembly SIMD.
export const MODULE_PORTABLE = 'holbrix.wasm';
export const MODULE_SIMD128 = 'holbrix-simd128.wasm';

// The demo's fixed numbers, as the module was built with them.
export function demoFacts(exports) {
    const outputWidth = exports.holbrix_output_width();
    const outputHeight = exports.holbrix_output_height();
    const internalWidth = exports.holbrix_internal_width();
    const internalHeight = exports.holbrix_internal_height();
    return {
        outputWidth, outputHeight, internalWidth, internalHeight,
        outputBytes: outputWidth * outputHeight * 4,
        internalBytes: internalWidth * internalHeight * 4,
        maxWorkers: exports.holbrix_max_workers(),
        sceneCount: exports.holbrix_scene_count(),
        demoEnd: exports.holbrix_demo_end(),
    };
}

// The whole milliseconds still to wait before the next frame in `appState` (one of
// build_facts.js's APP_STATE_ values), `elapsedMicroseconds` after the last; 0 when its
// interval has passed. The module answers by the rule the Windows application paces by.
export function frameWaitMs(exports, appState, elapsedMicroseconds) {
    return checked('holbrix_frame_wait_ms', exports.holbrix_frame_wait_ms(appState, BigInt(elapsedMicroseconds)));
}

// The shared memory the modules were linked for. Throws (a RangeError) when the host refuses it.
export function createMemory() {
    return new WebAssembly.Memory({ initial: MEMORY_INITIAL_PAGES, maximum: MEMORY_MAXIMUM_PAGES, shared: true });
}

// Whether this engine validates a module with a WebAssembly SIMD instruction (v128.const, drop).
export function hasSimd128() {
    const bytes = [0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 3, 2, 1, 0, 10, 23, 1, 21, 0,
        253, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 26, 11];
    return WebAssembly.validate(new Uint8Array(bytes));
}

// Compiles one of the two module files that lie beside this script: fetched over http(s),
// read from the disk under Node (file: addresses).
export async function compileModule(name) {
    const url = new URL(name, import.meta.url);
    if (url.protocol === 'file:') {
        const { readFile } = await import('node:fs/promises');
        return WebAssembly.compile(await readFile(url));
    }
    return WebAssembly.compileStreaming(fetch(url));
}

// An instance on the shared memory; its exports. The page's thread makes its own first.
export async function instantiate(module, memory) {
    const instance = await WebAssembly.instantiate(module, { env: { memory } });
    return instance.exports;
}

// The reason of each code an export answers when it is called out of turn (MISUSE_CODES, from
// web/module/misuse_codes.h).
export const MISUSE_REASONS = {
    MISUSE_NO_RUN: 'no run is built',
    MISUSE_FRAME_IN_FLIGHT: 'a frame is still being drawn',
    MISUSE_NO_FRAME: 'no frame was started',
    MISUSE_WORKER_INDEX: 'no such worker',
    MISUSE_SESSION: 'no frame jobs are open for this worker',
    MISUSE_STATE: 'no frame interval for this state',
};
const MISUSE = new Map(Object.entries(MISUSE_CODES).map(([name, code]) => [code, MISUSE_REASONS[name] || name]));

// `answer`, what export `name` gave, unless it is a misuse code: then the demo stops on an
// internal error, the code's reason.
export function checked(name, answer) {
    const misuse = MISUSE.get(answer);
    if (misuse) {
        throw new DemoFailure('internal', `${name}: ${misuse}`);
    }
    return answer;
}

// A worker's instance, entered on the stack of worker `index` (0 .. maxWorkers - 1).
export async function enterWorker(module, memory, index) {
    const exports = await instantiate(module, memory);
    checked('holbrix_enter_worker', exports.holbrix_enter_worker(index));
    return exports;
}

// The text of a thrown value, for a message's detail.
export function describeError(error) {
    if (error && typeof error === 'object' && 'message' in error) {
        return `${error.name || 'Error'}: ${error.message}`;
    }
    return String(error);
}

// Starts a run from its first frame (the timeline, the world and both images anew). A run
// that finds no room for its blocks in the memory it was built for stops the demo on an
// internal error: the memory itself was granted.
export function startRun(exports) {
    const result = checked('holbrix_start', exports.holbrix_start());
    if (result !== 0) {
        throw new DemoFailure('internal', `holbrix_start: the start-up found no room for its blocks (code ${result})`);
    }
}

// Prepares the next frame without drawing it; true when the timeline asks to quit.
export function prepareFrame(exports, elapsedMicroseconds) {
    return checked('holbrix_prepare_frame', exports.holbrix_prepare_frame(BigInt(elapsedMicroseconds))) === 1;
}

// The memory's size in bytes (its first size is its largest: it never grows).
export function memoryBytes(exports) {
    return Number(exports.holbrix_memory_bytes());
}

// `length` bytes of the memory from `pointer`.
export function memoryView(memory, pointer, length) {
    return new Uint8Array(memory.buffer, pointer, length);
}

// The frame tool's line for frame `k` of the run, after its bands and strips:
//   frame K clock C scene S cam X,Y,Z internal H1 output H2
// sha256hex(bytes) gives the lowercase hex SHA-256 of a Uint8Array (or a promise of it); the
// bytes it is handed lie on the shared memory.
export async function frameLine(exports, memory, k, sha256hex) {
    const facts = demoFacts(exports);
    const camera = new Int32Array(memory.buffer, exports.holbrix_camera(), 3);
    const internal = await sha256hex(memoryView(memory, exports.holbrix_internal_pixels(), facts.internalBytes));
    const output = await sha256hex(memoryView(memory, exports.holbrix_output_pixels(), facts.outputBytes));
    return `frame ${k} clock ${exports.holbrix_clock()} scene ${exports.holbrix_scene()} ` +
        `cam ${camera[0]},${camera[1]},${camera[2]} internal ${internal} output ${output}`;
}

// sha256hex for frameLine in a browser: Web Crypto takes no view of shared memory, so the bytes
// are copied out first.
export async function webCryptoSha256Hex(bytes) {
    const digest = await crypto.subtle.digest('SHA-256', bytes.slice());
    return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}
