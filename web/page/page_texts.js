// The page's messages, in one place: the failures that stop the demo, the notices of why it draws
// on one thread or reloads, and the notices' Dismiss. The words of the page's own controls and
// views stay with what shows them: index.html's buttons and noscript line, and its checks' words
// for when this script did not load; the overlay's lines; ?verify's box; a refused parameter's
// line; the fullscreen button's label. A classic script, so that index.html's own checks can say
// what they find even where the page's modules never load (a file, an old browser).
globalThis.HOLBRIX_TEXTS = {
    // The failures that stop the demo, one per cause; the browser's own words follow in a second
    // line. FILE, STATUS and MEMORY stand for the module's file, the server's answer and the
    // memory the demo needs.
    failure: {
        noWebAssembly: 'This browser cannot run WebAssembly, which the demo is made of. ' +
            'A current Chrome, Edge, Firefox or Safari runs it.',
        module: 'The demo\'s module could not be loaded from the server: the connection failed. Reload the page to try again.',
        notFound: 'The server has no file FILE, the demo\'s module (it answered STATUS). ' +
            'Whoever publishes the page must put that file beside index.html; reloading will not bring it.',
        refused: 'The server would not give the demo\'s module FILE (it answered STATUS). ' +
            'Reload the page to try again; if it answers the same, tell whoever publishes the page.',
        damaged: 'The demo\'s module FILE came from the server damaged, or it is not WebAssembly at all, ' +
            'so the browser cannot compile it. A reload does not help: the file must be uploaded again, as the build made it.',
        memory: 'The browser refused the memory the demo needs (MEMORY). ' +
            'Closing other tabs or windows may free enough; then reload the page.',
        internal: 'The demo stopped on an internal error, one it did not foresee: most likely a fault in the demo itself. ' +
            'Please report it to whoever publishes the page, with the line below and the name and version of this browser.',
        worker: 'One of the demo\'s worker threads failed, so the picture cannot be drawn. ' +
            'Reload the page, or add ?threads=1 to its address to draw on one thread.',
        file: 'The demo needs a web server: opened as a file, the page cannot load its module and threads. ' +
            'Serve its folder, for instance with scripts/web from the source tree, and open the address it prints.',
        oldBrowser: 'This browser is too old for the demo: it needs JavaScript modules and WebAssembly.',
        scripts: 'The demo\'s scripts could not be loaded from the server. Reload the page to try again.',
    },
    detail: 'The browser said: ',
    // Why the page draws on its own thread alone, and what gives it every thread; none when it
    // has every thread it may use. A sentence more may follow (what the browser said).
    oneThread: {
        isolation: 'Running on one thread: the page is not cross-origin isolated, so the browser gives it ' +
            'no memory to share with worker threads. Its server sends no Cross-Origin-Opener-Policy and ' +
            'Cross-Origin-Embedder-Policy headers, and its service worker did not make up for them. ' +
            'Where its host sends those headers, it draws on every thread.',
        serviceWorker: 'Running on one thread: the page is not cross-origin isolated, and this browser ' +
            'lets it start no service worker to make it so (as in a private window, or with service ' +
            'workers or site data switched off). In a normal window that allows them, it draws on every thread.',
        insecure: 'Running on one thread: the page came over plain http from an address other than ' +
            'localhost, which the browser does not trust with shared memory or a service worker. ' +
            'Opened over https, or as localhost on the machine that serves it, it draws on every thread.',
        bypassed: 'Running on one thread: this load went past the page\'s service worker (a hard reload, ' +
            'or developer tools told to bypass it), so it came without the isolation headers. ' +
            'A normal reload draws on every thread.',
        sharedMemory: 'Running on one thread: this browser gives pages no shared memory to post to ' +
            'worker threads, even a cross-origin isolated page. A current Chrome, Edge, Firefox or ' +
            'Safari draws on every thread.',
        worker: 'Running on one thread: the demo\'s worker threads could not start, so the page draws ' +
            'on its own thread alone. Reloading the page may give it its threads.',
    },
    // "Save a video": its button and the lines of its box.
    video: {
        button: 'Save a video',
        making: 'Making the video',
        made: 'Video made',
        saved: 'saved as',
        cancel: 'Cancel',
        close: 'Close',
        cancelled: 'The video was cancelled; nothing was saved.',
        failed: 'The video could not be made; nothing was saved.',
        busy: 'A video is already being made.',
        unsupported: 'This browser cannot save a video: it has no WebCodecs video encoder for 1920×1080.',
    },
    // After oneThread.isolation, where the page comes from this machine (its own server).
    isolationHere: 'On this machine, scripts/web in the source tree serves the page with those headers.',
    // Before a worker's failure, in the notice of oneThread.worker.
    workerFailed: 'What failed: ',
    reloading: 'Reloading once to give the demo its threads…',
    // The SIMD module could not be used: the page runs the portable one (DETAIL: why).
    simdFallback: 'The SIMD build of the demo could not be used (DETAIL), so the page runs its portable build: ' +
        'the same frames, drawn a little slower.',
    // The button that starts a run: before any run was played here, and after one.
    play: 'Play the demo',
    playAgain: 'Play again',
    // What the page does with ?check, for whoever opens it.
    checkMode: 'Check mode (?check): the demo does not run by itself here. The page waits for a test program ' +
        'to call window.holbrix.check(runs), which draws the frames it asks for and gives their frame lines ' +
        '(the project\'s README describes it). To check this browser by itself, open the page with ?verify instead; ' +
        'to watch the demo, press Play the demo.',
    dismiss: 'Dismiss',
};
