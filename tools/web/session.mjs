// One page of the site in headless Chromium, served by the project's own server; ended together.
import { launchChromium } from './chromium.mjs';
import { startServer } from './serve.mjs';

// Serves `site` on 127.0.0.1 (with the isolation headers unless isolation is false), starts
// Chromium and gives { address, browser, page, cdp, close }. `query` is added to the page's
// address ('?check'); `focus` makes the page believe it has the focus, as a headless window
// otherwise may not; `before(page)` runs before the page loads (scripts, interception).
// Nothing is navigated when `load` is false. Without isolation the page has no service workers
// either, unless `serviceWorkers` is true: its own worker would otherwise isolate it.
export async function openSession({ site, isolation = true, serviceWorkers = isolation, query = '', focus = true,
    before = null, load = true, viewport = { width: 1920, height: 1080, deviceScaleFactor: 1 } }) {
    const { server, address } = await startServer({ root: site, isolation });
    let browser = null;
    const close = async () => {
        if (browser) {
            await browser.close().catch(() => browser.process()?.kill('SIGKILL'));
        }
        await new Promise((resolve) => server.close(resolve));
        server.closeAllConnections?.();
    };
    try {
        browser = await launchChromium();
        const pages = await browser.pages();
        const page = pages.length > 0 ? pages[0] : await browser.newPage();
        await page.setViewport(viewport);
        const cdp = await page.createCDPSession();
        if (focus) {
            await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
        }
        if (!serviceWorkers) {
            await page.evaluateOnNewDocument(() => { delete Navigator.prototype.serviceWorker; });
        }
        if (before) {
            await before(page);
        }
        if (load) {
            await page.goto(address + query, { waitUntil: 'load', timeout: 60000 });
        }
        return { address, server, browser, page, cdp, close };
    } catch (error) {
        await close();
        throw error;
    }
}
