// What Chromium and Firefox share under puppeteer-core: how they are launched, and evaluating,
// keys, clicks, screenshots, the page's workers and the browser's end, on whichever page
// currentPage() gives.

// puppeteer.launch's options for `executablePath` with a page of `viewport` and `env` added to
// the browser's environment; `options` adds the engine's own.
export function launchOptions(executablePath, { viewport, env }, options) {
    return {
        executablePath,
        headless: true,
        env: { ...process.env, ...env },
        defaultViewport: viewport,
        protocolTimeout: 600000,
        // session.mjs ends the browser on these signals.
        handleSIGINT: false,
        handleSIGTERM: false,
        handleSIGHUP: false,
        ...options,
    };
}

export function puppeteerPage(browser, currentPage) {
    return {
        // fn runs in the page with args (JSON values); a promise it returns is awaited.
        evaluate: (fn, args) => currentPage().evaluate(fn, ...args),
        key: (name) => currentPage().keyboard.press(name),
        click: (selector) => currentPage().click(selector),
        // A touch at CSS pixel (x, y) of a page with a touch screen (a viewport with hasTouch).
        tap: (x, y) => currentPage().touchscreen.tap(x, y),
        screenshot: (file) => currentPage().screenshot({ path: file, type: 'png' }),
        workerCount: () => currentPage().workers().length,
        async close() {
            await browser.close().catch(() => browser.process()?.kill('SIGKILL'));
        },
    };
}
