// The page's workers under Node: frame_worker.js on a worker thread, seen as a Web Worker.
//
// startNodeWorker(scriptUrl) makes what the page's frame jobs take for startWorker: an object
// with postMessage, terminate and the on* handlers of a Web Worker, and for the tests `exited`,
// a promise kept once its thread has ended. On the thread itself this file gives the worker
// script the globals a Web Worker has (postMessage, onmessage) first.
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

export function startNodeWorker(scriptUrl) {
    const thread = new Worker(new URL(import.meta.url), { workerData: { scriptUrl } });
    const worker = {
        onmessage: null, onerror: null, onmessageerror: null,
        postMessage: (message) => thread.postMessage(message),
        terminate: () => thread.terminate(),
        exited: new Promise((resolve) => thread.once('exit', resolve)),
    };
    thread.on('message', (data) => worker.onmessage?.({ data }));
    thread.on('error', (error) => worker.onerror?.({ message: error.message }));
    thread.on('messageerror', () => worker.onmessageerror?.());
    return worker;
}

if (!isMainThread) {
    globalThis.postMessage = (message) => parentPort.postMessage(message);
    globalThis.onmessage = null;
    // No await at the top of this module: a thread ended while its module waits there can stop
    // Node itself (a fatal error of V8's in ExecuteAsyncModule, seen as the tests end workers
    // that are still loading).
    import(workerData.scriptUrl).then(() => {
        // The port holds the messages until it has a listener: none is lost while the script loads.
        parentPort.on('message', (data) => globalThis.onmessage?.({ data }));
    });
}
