// Waiting on a Chromium page (puppeteer) for what it says, with a bound.

// Polls `read` in the page until it gives a truthy value, or throws after `seconds` naming
// `what` and the page's holbrix record; the page's own reloads are waited through.
export async function until(page, what, seconds, read, ...args) {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
        const value = await page.evaluate(read, ...args).catch(() => null);
        if (value) {
            return value;
        }
        if (Date.now() > deadline) {
            const state = await page.evaluate(() => JSON.stringify(window.holbrix)).catch((error) => error.message);
            throw new Error(`${what}: not within ${seconds} s (${state})`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}
