// What the page shows and how it answers, in Chromium: ?verify's verdict, the canvas filling its
// window at any device-pixel ratio, the notice beside the overlay with a line per reason and its
// dismissal, the overlay's figures changing, F in and out of fullscreen, one Escape ending the
// run in fullscreen, the browser leaving fullscreen by itself counting as Escape, and the page
// opened as a file.
//
//   node page_view_test.mjs SITE
import { pathToFileURL } from 'node:url';
import { waitForStart, waitInPage } from '../../tools/web/chromium.mjs';
import { openSession } from '../../tools/web/session.mjs';
import { expect, finish, guarded } from './report.mjs';

const [site] = process.argv.slice(2);

// Runs `body(page, session)` on the page opened with `options`, then closes the session.
async function withPage(name, options, body) {
    let session = null;
    await guarded(async () => {
        session = await openSession({ site, ...options });
        await body(session.page, session);
    }, async () => session && session.close());
}

const rect = (page, selector) => page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height, hidden: element.hidden };
});
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

await withPage('verify', { query: '?verify' }, async (page) => {
    const verdict = await waitInPage(page, '?verify finishing', () => window.holbrix?.verify?.line, 120000);
    expect(verdict === 'verify: 14 of 14 frames identical', `?verify said "${verdict}"`);
    const shown = await page.$eval('#verify', (box) => ({ hidden: box.hidden, text: box.textContent }));
    expect(!shown.hidden && shown.text.trim().endsWith(verdict), `#verify shows "${shown.text.slice(-80)}"`);
    expect((shown.text.match(/identical/g) || []).length === 15, 'not one row per frame in #verify');
    // The canvas shows the module's image of the last frame drawn, pixel for pixel.
    const difference = await page.evaluate(() => window.holbrix.compareCanvas());
    expect(difference === null, `the canvas differs from the module's image: ${JSON.stringify(difference)}`);
});

// [window width, height, device-pixel ratio, query, CSS width, CSS height]
const FITS = [
    [1440, 900, 1, '', 1440, 810],
    [1440, 900, 2, '', 1440, 810],
    [800, 600, 2, '', 800, 450],
    [600, 1000, 2, '', 600, 338],
    [1920, 1080, 2, '?scale=1', 960, 540],
];
for (const [width, height, ratio, query, cssWidth, cssHeight] of FITS) {
    await withPage(`fit ${width}x${height}@${ratio}`, { query: `?check${query.replace('?', '&')}`, viewport: { width, height, deviceScaleFactor: ratio } }, async (page) => {
        await waitForStart(page);
        const canvas = await rect(page, '#screen');
        const pixels = await page.$eval('#screen', (element) => [element.width, element.height]);
        expect(Math.abs(canvas.width - cssWidth) < 1 && Math.abs(canvas.height - cssHeight) < 1,
            `${width}x${height} at ${ratio}${query}: the canvas is ${canvas.width}x${canvas.height} CSS pixels, not ${cssWidth}x${cssHeight}`);
        expect(pixels[0] === 1920 && pixels[1] === 1080, `the canvas has ${pixels.join('x')} pixels`);
    });
}

// Without isolation, with a refused parameter and the overlay: the notice names both reasons,
// sits apart from the overlay in narrow windows and goes when dismissed.
for (const [width, height] of [[800, 600], [600, 1000]]) {
    await withPage(`notice ${width}x${height}`, { isolation: false, query: '?threads=abc&overlay', viewport: { width, height, deviceScaleFactor: 1 } }, async (page) => {
        await waitForStart(page);
        await waitInPage(page, 'a frame', () => window.holbrix.counters.frames > 0, 30000);
        const notice = await page.evaluate(() => window.holbrix.notice);
        expect(/\?threads=abc/.test(notice) && /one thread/i.test(notice) && notice.split('\n').length === 2,
            `${width}x${height}: the notice says "${notice}"`);
        const [box, overlay] = [await rect(page, '#notice'), await rect(page, '#overlay')];
        expect(!box.hidden && !overlay.hidden && !overlaps(box, overlay), `${width}x${height}: the notice ${JSON.stringify(box)} covers the overlay ${JSON.stringify(overlay)}`);
        expect(box.right <= width && overlay.right <= width, `${width}x${height}: the notice or the overlay runs out of the window`);
        await page.click('#notice-dismiss');
        expect((await rect(page, '#notice')).hidden, 'the notice stays after its dismissal');
        expect((await page.evaluate(() => window.holbrix.state)) === 'running', 'dismissing the notice changed the run');
    });
}

await withPage('overlay and keys', { query: '?overlay' }, async (page) => {
    await waitForStart(page);
    const text = () => page.$eval('#overlay', (element) => element.textContent);
    await waitInPage(page, 'frames', () => window.holbrix.counters.frames > 2, 30000);
    const first = await text();
    await waitInPage(page, 'more frames', (frames) => window.holbrix.counters.frames > frames + 5, 30000, await page.evaluate(() => window.holbrix.counters.frames));
    const second = await text();
    expect(first !== second && /frame time/.test(second) && /frames drawn/.test(second), `the overlay did not change: "${first}" then "${second}"`);

    const fullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
    await page.keyboard.press('f');
    await waitInPage(page, 'fullscreen after F', () => document.fullscreenElement !== null, 10000).catch(() => {});
    expect(await fullscreen(), 'F did not enter fullscreen');
    await page.keyboard.press('f');
    await waitInPage(page, 'no fullscreen after F again', () => document.fullscreenElement === null, 10000).catch(() => {});
    expect(!(await fullscreen()), 'F did not leave fullscreen');
    expect((await page.evaluate(() => window.holbrix.state)) === 'running', 'F ended the run');

    // One Escape in fullscreen ends the run.
    await page.click('#screen');
    await waitInPage(page, 'fullscreen after a click', () => document.fullscreenElement !== null, 10000).catch(() => {});
    expect(await fullscreen(), 'a click did not enter fullscreen');
    await page.keyboard.press('Escape');
    const state = await waitInPage(page, 'the end after one Escape', () => window.holbrix.state === 'ended' && 'ended', 5000).catch(() => 'not ended');
    expect(state === 'ended', `one Escape in fullscreen left the run ${await page.evaluate(() => window.holbrix.state)}`);

    // The browser leaving fullscreen by itself (its own Escape) ends the run too.
    await page.click('#again');
    await waitInPage(page, 'the run again', () => window.holbrix.state === 'running', 10000);
    await page.click('#screen');
    await waitInPage(page, 'fullscreen again', () => document.fullscreenElement !== null, 10000).catch(() => {});
    await page.evaluate(() => document.exitFullscreen());
    const after = await waitInPage(page, 'the end after the browser left fullscreen', () => window.holbrix.state === 'ended' && 'ended', 5000).catch(() => 'not ended');
    expect(after === 'ended', `leaving fullscreen by the browser left the run ${await page.evaluate(() => window.holbrix.state)}`);
});

await withPage('as a file', { load: false }, async (page) => {
    await page.goto(pathToFileURL(`${site}/index.html`).href, { waitUntil: 'load' });
    const message = await waitInPage(page, 'the message', () => {
        const box = document.getElementById('message');
        return !box.hidden && box.textContent;
    }, 10000);
    expect(/web server/.test(message) && /scripts\/web/.test(message), `opened as a file the page says "${message}"`);
});

finish('page view');
