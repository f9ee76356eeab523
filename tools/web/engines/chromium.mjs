// Debian's Chromium driven by puppeteer-core over the DevTools protocol: one headless page.
import { existsSync } from 'node:fs';
import puppeteer from 'puppeteer-core';
import { launchOptions, puppeteerPage } from './puppeteer_page.mjs';

// The browser itself, not /usr/bin/chromium: that wrapper script does not exec, so ending it by
// its process id would leave the browser running.
const EXECUTABLE = process.env.HOLBRIX_CHROMIUM || '/usr/lib/chromium/chromium';

// The browser, its pages of `viewport`'s size, with `env` added to its
// environment and `args` to its command line: for tests that open tabs of their own.
export async function launchChromiumBrowser({ viewport, env = {}, args = [] }) {
    if (!existsSync(EXECUTABLE)) {
        throw new Error(`no Chromium at ${EXECUTABLE} (Debian's chromium package)`);
    }
    const line = ['--headless=new', `--window-size=${viewport.width},${viewport.height}`,
        '--hide-scrollbars', '--mute-audio', ...args];
    // Chromium's sandbox refuses to start as root.
    if (process.getuid && process.getuid() === 0) {
        line.push('--no-sandbox');
    }
    return puppeteer.launch(launchOptions(EXECUTABLE, { viewport, env }, { args: line }));
}

// Starts the browser with one page of `viewport`'s size; gives the driver session.mjs uses.
export async function launchChromium({ viewport, env }) {
    const browser = await launchChromiumBrowser({ viewport, env });
    try {
        const pages = await browser.pages();
        const page = pages.length > 0 ? pages[0] : await browser.newPage();
        await page.setViewport(viewport);
        const cdp = await page.createCDPSession();
        // A headless window may not have the focus by itself: the page is told it has.
        await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
        const { windowId } = await cdp.send('Browser.getWindowForTarget');
        const setBounds = (windowState) => cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState } });

        const driver = puppeteerPage(browser, () => page);
        let minimized = false;
        return {
            ...driver,
            version: await browser.version(),
            navigate: (url) => page.goto(url, { waitUntil: 'load', timeout: 60000 }),
            // 'focused', 'unfocused' (shown without the focus) or 'hidden' (minimised).
            // 'unfocused' holds only until the first key: a key gives the page the focus for good.
            // The emulated focus goes first: a page told it has the focus stays visible minimised.
            async setWindowState(state) {
                await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: state === 'focused' });
                if ((state === 'hidden') !== minimized) {
                    minimized = state === 'hidden';
                    await setBounds(minimized ? 'minimized' : 'normal');
                }
            },
        };
    } catch (error) {
        await browser.close().catch(() => browser.process()?.kill('SIGKILL'));
        throw error;
    }
}
