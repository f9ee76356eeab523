// The browser tests' command line and what the page should report about its threads there.
//
//   ENGINE [--no-isolation] [--jsc-shared-memory] ARGS...
// ENGINE is chromium, firefox or webkit; --no-isolation serves the page without the isolation
// headers; --jsc-shared-memory gives WebKitGTK's JavaScriptCore shared memory
// (JSC_useSharedArrayBuffer=1), which it gives no page as installed.
import { ENGINES } from '../../tools/web/session.mjs';

const FLAGS = ['--no-isolation', '--jsc-shared-memory'];

export function browserOptions(argv, usage) {
    const [engine, ...rest] = argv;
    const positional = rest.filter((arg) => !FLAGS.includes(arg));
    if (!ENGINES.includes(engine) || positional.some((arg) => arg.startsWith('--'))) {
        console.error(`usage: ${usage}`);
        process.exit(2);
    }
    const jscSharedMemory = rest.includes('--jsc-shared-memory');
    const isolation = !rest.includes('--no-isolation');
    const label = [engine, isolation ? 'isolated' : 'without isolation', ...(jscSharedMemory ? ['JSC shared memory'] : [])].join(', ');
    return {
        engine,
        isolation,
        label,
        // Shared memory for pages: every engine but WebKitGTK as installed; JavaScriptCore's
        // switch gives it to pages that are not isolated too.
        sharedMemory: engine !== 'webkit' || jscSharedMemory,
        sharedWithoutIsolation: jscSharedMemory,
        env: jscSharedMemory ? { JSC_useSharedArrayBuffer: '1' } : {},
        positional,
    };
}

// The page's threads and its threadReason: one thread without isolation (served without the
// headers and, in the sessions, without service workers to add them) or shared memory,
// otherwise as many as the module has room for (`maxThreads`), no more than the processors nor
// `asked`.
export function expectedThreads({ isolation, sharedMemory, sharedWithoutIsolation, asked = Infinity, processors, maxThreads }) {
    if (!isolation && !sharedWithoutIsolation) {
        return { threads: 1, reason: 'serviceWorker' };
    }
    if (!sharedMemory) {
        return { threads: 1, reason: 'sharedMemory' };
    }
    const all = Math.min(maxThreads, processors);
    return asked < all ? { threads: asked, reason: 'asked' } : { threads: all, reason: null };
}

// Checks the page's threads, notice and workers against expectedThreads; `seen` is
// threadsSeen's answer, `listed` the driver's count of workers (null where it lists none).
export function checkThreads(expect, seen, expected, listed) {
    expect(seen.threads === expected.threads, `${seen.threads} threads, not ${expected.threads}`);
    if (seen.hasThreadReason) {
        expect(seen.threadReason === expected.reason, `threadReason ${seen.threadReason}, not ${expected.reason}`);
        if (expected.reason !== 'asked') {
            expect((seen.notice !== '') === (expected.reason !== null), `threadReason ${seen.threadReason} and the notice "${seen.notice}"`);
        }
    } else {
        // A page without threadReason says only why it has no isolation.
        expect((seen.notice !== '') === !seen.isolated, `isolated ${seen.isolated} and the notice "${seen.notice}"`);
    }
    if (listed !== null) {
        expect(listed === expected.threads - 1, `the browser lists ${listed} workers for ${expected.threads} threads`);
    }
    if (seen.hasWorkers) {
        expect(seen.workers === expected.threads - 1, `the page started ${seen.workers} workers for ${expected.threads} threads`);
    }
    return listed !== null || seen.hasWorkers;
}

// What checkThreads reads in the page (a driver may turn undefined into null: hence the has*).
export const threadsSeen = () => {
    const h = window.holbrix;
    return {
        isolated: h.isolated, crossOriginIsolated: self.crossOriginIsolated, threads: h.threads, simd: h.simd,
        notice: h.notice, processors: navigator.hardwareConcurrency, maxThreads: h.maxThreads,
        hasThreadReason: 'threadReason' in h, threadReason: h.threadReason, hasWorkers: 'workers' in h, workers: h.workers,
    };
};

// The driver's count of the page's workers once it is `wanted` (they are listed as they start),
// or whatever it is after 10 s; null where the driver lists none.
export async function workersListed(session, wanted) {
    const deadline = Date.now() + 10000;
    let listed = session.workerCount();
    while (listed !== null && listed !== wanted && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        listed = session.workerCount();
    }
    return listed;
}
