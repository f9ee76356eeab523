// What Chromium and Firefox share under puppeteer-core: evaluating, keys, clicks, screenshots,
// the page's workers and the browser's end, on whichever page currentPage() gives.
export function puppeteerPage(browser, currentPage) {
    return {
        // fn runs in the page with args (JSON values); a promise it returns is awaited.
        evaluate: (fn, args) => currentPage().evaluate(fn, ...args),
        key: (name) => currentPage().keyboard.press(name),
        click: (selector) => currentPage().click(selector),
        screenshot: (file) => currentPage().screenshot({ path: file, type: 'png' }),
        workerCount: () => currentPage().workers().length,
        async close() {
            await browser.close().catch(() => browser.process()?.kill('SIGKILL'));
        },
    };
}
