// What the page shows and how it answers, in Chromium: ?verify's verdict, the canvas filling its
// window at any device-pixel ratio, the notice beside the overlay with a line per reason and its
// dismissal, the overlay's figures changing, F in and out of fullscreen, one Escape ending the
// run in fullscreen, the browser leaving fullscreen by itself counting as Escape, and the page
// opened as a file.
//
//   node page_view_test.mjs SITE
import { pathToFileURL } from 'node:url';
import { launchChromium } from '../../tools/web/engines/chromium.mjs';
import { openSession } from '../../tools/web/session.mjs';
import { expect, finish, guarded } from './report.mjs';
import { CANVAS_FITS } from '../web/canvas_fits.mjs';

const [site] = process.argv.slice(2);

// Runs `body(session)` on the page opened in Chromium with `options`, then closes the session.
async function withPage(name, options, body) {
    let opened = null;
    await guarded(async () => {
        opened = await openSession({ engine: 'chromium', site, ...options });
        await body(opened);
    }, async () => opened && opened.close());
}

const rect = (session, selector) => session.evaluate((name) => {
    const element = document.querySelector(name);
    const box = element.getBoundingClientRect();
    return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height, hidden: element.hidden };
}, selector);
const textOf = (session, selector) => session.evaluate((name) => {
    const element = document.querySelector(name);
    return { hidden: element.hidden, text: element.textContent };
}, selector);
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

await withPage('verify', { query: '?verify' }, async (session) => {
    const verdict = await session.waitFor('?verify finishing', () => window.holbrix?.verify?.line, 120000);
    expect(verdict === 'verify: 14 of 14 frames identical', `?verify said "${verdict}"`);
    const shown = await textOf(session, '#verify');
    expect(!shown.hidden && shown.text.trim().endsWith(verdict), `#verify shows "${shown.text.slice(-80)}"`);
    expect((shown.text.match(/identical/g) || []).length === 15, 'not one row per frame in #verify');
    // The canvas shows the module's image of the last frame drawn, pixel for pixel.
    const difference = await session.evaluate(() => window.holbrix.compareCanvas());
    expect(difference === null, `the canvas differs from the module's image: ${JSON.stringify(difference)}`);
});

// The canvas's size in a real window at each ratio: the shared table's browser rows.
const FITS = CANVAS_FITS.filter((row) => row[6]).map(([width, height, ratio, oneToOne, cssWidth, cssHeight]) =>
    [width, height, ratio, oneToOne ? '?scale=1' : '', cssWidth, cssHeight]);
for (const [width, height, ratio, query, cssWidth, cssHeight] of FITS) {
    await withPage(`fit ${width}x${height}@${ratio}`, { query: `?check${query.replace('?', '&')}`, viewport: { width, height, deviceScaleFactor: ratio } }, async (session) => {
        await session.waitForStart();
        const canvas = await rect(session, '#screen');
        const pixels = await session.evaluate(() => [document.getElementById('screen').width, document.getElementById('screen').height]);
        expect(Math.abs(canvas.width - cssWidth) < 1 && Math.abs(canvas.height - cssHeight) < 1,
            `${width}x${height} at ${ratio}${query}: the canvas is ${canvas.width}x${canvas.height} CSS pixels, not ${cssWidth}x${cssHeight}`);
        expect(pixels[0] === 1920 && pixels[1] === 1080, `the canvas has ${pixels.join('x')} pixels`);
    });
}

// Without isolation, with a refused parameter and the overlay: the notice names both reasons,
// sits apart from the overlay in narrow windows and goes when dismissed.
for (const [width, height] of [[800, 600], [600, 1000]]) {
    await withPage(`notice ${width}x${height}`, { isolation: false, query: '?threads=abc&overlay', viewport: { width, height, deviceScaleFactor: 1 } }, async (session) => {
        await session.waitForStart();
        await session.waitFor('a frame', () => window.holbrix.counters.frames > 0, 30000);
        const notice = await session.evaluate(() => window.holbrix.notice);
        expect(/\?threads=abc/.test(notice) && /one thread/i.test(notice) && notice.split('\n').length === 2,
            `${width}x${height}: the notice says "${notice}"`);
        const [box, overlay] = [await rect(session, '#notice'), await rect(session, '#overlay')];
        expect(!box.hidden && !overlay.hidden && !overlaps(box, overlay), `${width}x${height}: the notice ${JSON.stringify(box)} covers the overlay ${JSON.stringify(overlay)}`);
        expect(box.right <= width && overlay.right <= width, `${width}x${height}: the notice or the overlay runs out of the window`);
        await session.click('#notice-dismiss');
        expect((await rect(session, '#notice')).hidden, 'the notice stays after its dismissal');
        expect((await session.evaluate(() => window.holbrix.state)) === 'running', 'dismissing the notice changed the run');
    });
}

await withPage('overlay and keys', { query: '?overlay' }, async (session) => {
    await session.waitForStart();
    const text = async () => (await textOf(session, '#overlay')).text;
    await session.waitFor('frames', () => window.holbrix.counters.frames > 2, 30000);
    const first = await text();
    await session.waitFor('more frames', (frames) => window.holbrix.counters.frames > frames + 5, 30000, await session.evaluate(() => window.holbrix.counters.frames));
    const second = await text();
    expect(first !== second && /frame time/.test(second) && /frames drawn/.test(second), `the overlay did not change: "${first}" then "${second}"`);

    const fullscreen = () => session.evaluate(() => document.fullscreenElement !== null);
    await session.key('f');
    await session.waitFor('fullscreen after F', () => document.fullscreenElement !== null, 10000).catch(() => {});
    expect(await fullscreen(), 'F did not enter fullscreen');
    await session.key('f');
    await session.waitFor('no fullscreen after F again', () => document.fullscreenElement === null, 10000).catch(() => {});
    expect(!(await fullscreen()), 'F did not leave fullscreen');
    expect((await session.evaluate(() => window.holbrix.state)) === 'running', 'F ended the run');

    // One Escape in fullscreen ends the run.
    await session.click('#screen');
    await session.waitFor('fullscreen after a click', () => document.fullscreenElement !== null, 10000).catch(() => {});
    expect(await fullscreen(), 'a click did not enter fullscreen');
    await session.key('Escape');
    const state = await session.waitFor('the end after one Escape', () => window.holbrix.state === 'ended' && 'ended', 5000).catch(() => 'not ended');
    expect(state === 'ended', `one Escape in fullscreen left the run ${await session.evaluate(() => window.holbrix.state)}`);

    // The browser leaving fullscreen by itself (its own Escape) ends the run too.
    await session.click('#again');
    await session.waitFor('the run again', () => window.holbrix.state === 'running', 10000);
    await session.click('#screen');
    await session.waitFor('fullscreen again', () => document.fullscreenElement !== null, 10000).catch(() => {});
    await session.evaluate(() => document.exitFullscreen());
    const after = await session.waitFor('the end after the browser left fullscreen', () => window.holbrix.state === 'ended' && 'ended', 5000).catch(() => 'not ended');
    expect(after === 'ended', `leaving fullscreen by the browser left the run ${await session.evaluate(() => window.holbrix.state)}`);
});

// Opened as a file: the browser itself, without the project's server.
await guarded(async () => {
    const browser = await launchChromium({ viewport: { width: 1280, height: 720, deviceScaleFactor: 1 }, env: {} });
    try {
        await browser.navigate(pathToFileURL(`${site}/index.html`).href);
        let message = '';
        for (const deadline = Date.now() + 10000; !message && Date.now() < deadline;) {
            message = await browser.evaluate(() => {
                const box = document.getElementById('message');
                return !box.hidden && box.textContent;
            }, []);
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
        expect(/web server/.test(message) && /scripts\/web/.test(message), `opened as a file the page says "${message}"`);
    } finally {
        await browser.close();
    }
});

finish('page view');
