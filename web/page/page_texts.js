// The page's messages, in one place: the failures that stop the demo, the notices of why it draws
// on one thread or reloads, and the notices' Dismiss. The words of the page's own controls and
// views stay with what shows them: index.html's buttons and noscript line, and its checks' words
// for when this script did not load; the overlay's lines; ?verify's box; a refused parameter's
// line; the fullscreen button's label. A classic script, so that index.html's own checks can say
// what they find even where the page's modules never load (a file, an old browser).
globalThis.HOLBRIX_TEXTS = {
    // The failures that stop the demo; the browser's own words follow in a second line.
    failure: {
        noWebAssembly: 'This browser cannot run WebAssembly, which the demo is made of. ' +
            'A current Chrome, Edge, Firefox or Safari runs it.',
        module: 'The demo\'s module could not be loaded from the server. Reload the page to try again.',
        memory: 'The browser refused the memory the demo needs (MEMORY). ' +
            'Closing other tabs or windows may free enough; then reload the page.',
        worker: 'One of the demo\'s worker threads failed, so the picture cannot be drawn. ' +
            'Reload the page, or add ?threads=1 to its address to draw on one thread.',
        file: 'The demo needs a web server: opened as a file, the page cannot load its module and threads. ' +
            'Serve its folder, for instance with scripts/web from the source tree, and open the address it prints.',
        oldBrowser: 'This browser is too old for the demo: it needs JavaScript modules and WebAssembly.',
        scripts: 'The demo\'s scripts could not be loaded from the server. Reload the page to try again.',
    },
    detail: 'The browser said: ',
    // Why the page draws on its own thread alone, and what gives it every thread; none when it
    // has every thread it may use.
    oneThread: {
        isolation: 'Running on one thread: the page is not cross-origin isolated (its server sends ' +
            'no Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy headers, and its service ' +
            'worker did not make up for them), so the browser gives it no memory to share with worker threads. ' +
            'Served with those headers (scripts/web sends them), it draws on every thread.',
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
    reloading: 'Reloading once to give the demo its threads…',
    dismiss: 'Dismiss',
};
