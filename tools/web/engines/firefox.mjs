// Debian's Firefox ESR driven by puppeteer-core over WebDriver BiDi: a new tab for each load,
// since the first tab reports no focus.
import { existsSync } from 'node:fs';
import puppeteer from 'puppeteer-core';
import { launchOptions, puppeteerPage } from './puppeteer_page.mjs';

const EXECUTABLE = process.env.HOLBRIX_FIREFOX || '/usr/lib/firefox-esr/firefox-esr';

// The browser with pages of `viewport`'s size and `env` added to its environment: for tests
// that open tabs of their own.
export async function launchFirefoxBrowser({ viewport, env = {} }) {
    if (!existsSync(EXECUTABLE)) {
        throw new Error(`no Firefox at ${EXECUTABLE} (Debian's firefox-esr package, or HOLBRIX_FIREFOX)`);
    }
    return puppeteer.launch(launchOptions(EXECUTABLE, { viewport, env }, { browser: 'firefox' }));
}

export async function launchFirefox({ viewport, env }) {
    const browser = await launchFirefoxBrowser({ viewport, env });
    let page = null;
    // A tab or window opened to take the focus or the visibility away from the page.
    let helper = null;
    const closeHelper = async () => {
        if (helper) {
            await helper.close();
            helper = null;
        }
    };
    return {
        ...puppeteerPage(browser, () => page),
        version: await browser.version(),
        async navigate(url) {
            await closeHelper();
            const previous = page;
            page = await browser.newPage();
            await page.setViewport(viewport);
            if (previous) {
                await previous.close();
            }
            await page.goto(url, { waitUntil: 'load', timeout: 60000 });
        },
        // Unfocused: another window in front; hidden: another tab in front in the page's window.
        async setWindowState(state) {
            await closeHelper();
            await page.bringToFront();
            if (state === 'unfocused') {
                helper = await browser.newPage({ type: 'window' });
            } else if (state === 'hidden') {
                helper = await browser.newPage({ type: 'tab' });
            }
        },
    };
}
