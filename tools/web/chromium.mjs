// Debian's Chromium driven by puppeteer-core: started headless, one 1920x1080 page, polls.
import { existsSync } from 'node:fs';
import puppeteer from 'puppeteer-core';

// The browser itself, not /usr/bin/chromium: that wrapper script does not exec, so ending it by
// its process id would leave the browser running.
export const CHROMIUM = process.env.HOLBRIX_CHROMIUM || '/usr/lib/chromium/chromium';

export async function launchChromium() {
    if (!existsSync(CHROMIUM)) {
        throw new Error(`no Chromium at ${CHROMIUM} (Debian's chromium package)`);
    }
    const args = ['--headless=new', '--window-size=1920,1080', '--hide-scrollbars', '--mute-audio'];
    // Chromium's sandbox refuses to start as root.
    if (process.getuid && process.getuid() === 0) {
        args.push('--no-sandbox');
    }
    return puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        args,
        defaultViewport: { width: 1920, height: 1080, deviceScaleFactor: 1 },
        protocolTimeout: 600000,
        // The driver ends the browser itself; a test's timeout kills the driver's group.
        handleSIGINT: true,
        handleSIGTERM: true,
        handleSIGHUP: true,
    });
}

// Resolves with the value once condition() (evaluated in the page) gives a truthy one; fails
// after timeoutMs with the description and the page's state.
export async function waitInPage(page, what, condition, timeoutMs, ...args) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const value = await page.evaluate(condition, ...args).catch((error) => {
            if (/Execution context was destroyed|Cannot find context/.test(error.message)) {
                return undefined;
            }
            throw error;
        });
        if (value) {
            return value;
        }
        if (Date.now() > deadline) {
            const state = await pageState(page).catch((error) => `(unreadable: ${error.message})`);
            throw new Error(`${what}: not within ${timeoutMs / 1000} s; the page: ${state}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// The page's read-out as one line of JSON, for messages.
export async function pageState(page) {
    return page.evaluate(() => {
        const h = window.holbrix;
        if (!h) {
            return 'no window.holbrix';
        }
        return JSON.stringify({
            state: h.state, message: h.message, notice: h.notice, threads: h.threads,
            simd: h.simd, isolated: h.isolated, counters: h.counters,
        });
    });
}

// Waits until the page has left 'loading': its state, or a failure with the page's message.
export async function waitForStart(page, timeoutMs = 60000) {
    return waitInPage(page, 'the page starting', () => {
        const h = window.holbrix;
        return h && h.state !== 'loading' ? h.state : null;
    }, timeoutMs);
}
