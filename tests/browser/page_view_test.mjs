// What the page shows and how it answers, in Chromium: ?verify's text and its closing, ?verify=0,
// the canvas filling its window at any device-pixel ratio, the notice beside the overlay with a
// line per reason and its dismissal, the overlay's figures changing, F in and out of fullscreen,
// one Escape ending the run in fullscreen, the browser leaving fullscreen by itself counting as
// Escape, every key's action by touch on a phone, the page's icon, and the page opened as a file.
//
//   node page_view_test.mjs SITE
import { pathToFileURL } from 'node:url';
import { launchChromium } from '../../tools/web/engines/chromium.mjs';
import { openSession } from '../../tools/web/session.mjs';
import { expect, finish, guarded } from '../support/report.mjs';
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

// ?verify: the line saying what is compared, a row per frame, the verdict; gone with Play
// again, or closed by its button; ?verify=0 runs the demo as without it.
const verifyBox = (session) => session.evaluate(() => {
    const box = document.getElementById('verify');
    // As shown: the close button's line, the explanation, the rows, the verdict.
    const lines = box.innerText.split('\n').map((line) => line.trim()).filter((line) => line !== '' && line !== '×');
    return { hidden: box.hidden, shown: !box.hidden && box.getBoundingClientRect().height > 0, lines, verify: window.holbrix.verify };
});
for (const closedBy of ['#again', '#verify-close']) {
    await withPage(`verify, closed by ${closedBy}`, { query: '?verify' }, async (session) => {
        const verdict = await session.waitFor('?verify finishing', () => window.holbrix?.verify?.line, 120000);
        expect(verdict === 'verify: 14 of 14 frames identical', `?verify said "${verdict}"`);
        const box = await verifyBox(session);
        const rows = box.lines.slice(1, -2);
        const rowShape = /^frame +\d+ +identical +internal [0-9a-f]{16} expected [0-9a-f]{16} +output [0-9a-f]{16} expected [0-9a-f]{16}$/;
        expect(box.shown && box.lines.at(-2) === verdict && rows.length === 14 && rows.every((row) => rowShape.test(row)),
            `#verify shows ${JSON.stringify(box.lines)}`);
        // The first line says what is compared with what, and what identical means; the last
        // what it means for this browser.
        const [explanation] = box.lines;
        expect(/internal/.test(explanation) && /output/.test(explanation) && /reference build/.test(explanation) && /Identical: /.test(explanation),
            `#verify's first line is "${explanation}"`);
        expect(box.lines.at(-1) === 'This browser draws every frame exactly as the reference build does.', `#verify's last line is "${box.lines.at(-1)}"`);
        if (closedBy === '#again') {
            // The canvas shows the module's image of the last frame drawn, pixel for pixel.
            const difference = await session.evaluate(() => window.holbrix.compareCanvas());
            expect(difference === null, `the canvas differs from the module's image: ${JSON.stringify(difference)}`);
        }
        await session.click(closedBy);
        const after = await session.waitFor(`#verify hidden after ${closedBy}`, () => document.getElementById('verify').hidden && window.holbrix.state, 10000)
            .catch(() => null);
        expect(after !== null, `#verify still shown after ${closedBy}`);
        if (closedBy === '#again') {
            await session.waitFor('the run after Play again', () => window.holbrix.counters.frames > 2, 30000);
        }
    });
}
await withPage('verify=0', { query: '?verify=0' }, async (session) => {
    expect((await session.waitForStart()) === 'active', `with ?verify=0 the page is ${await session.pageState()}`);
    const box = await verifyBox(session);
    expect(box.hidden && box.verify === null, `with ?verify=0 #verify is ${box.hidden ? 'hidden' : 'shown'} and holbrix.verify ${JSON.stringify(box.verify)}`);
    // The tab's mark: the page's own icon, an SVG image beside it.
    const icon = await session.evaluate(async () => {
        const link = document.querySelector('link[rel~="icon"]');
        const answer = await fetch(link.href);
        return { href: link.getAttribute('href'), status: answer.status, type: answer.headers.get('content-type'), svg: /<svg[\s>]/.test(await answer.text()) };
    });
    expect(icon.status === 200 && icon.type === 'image/svg+xml' && icon.svg, `the page's icon: ${JSON.stringify(icon)}`);
});

// ?check: no run, a line saying what the page does and what to read, the button to start the demo.
await withPage('check mode', { query: '?check' }, async (session) => {
    await session.waitForStart();
    const mode = await session.evaluate(() => {
        const line = document.getElementById('mode');
        return { text: line.innerText, shown: !line.hidden && line.getBoundingClientRect().height > 0 };
    });
    expect(mode.shown && /window\.holbrix\.check/.test(mode.text) && /\?verify/.test(mode.text) && /README/.test(mode.text),
        `?check's line: ${JSON.stringify(mode)}`);
    const button = await textOf(session, '#again');
    expect(!button.hidden && button.text === 'Play the demo', `with ?check the button is ${JSON.stringify(button)}`);
    await session.click('#again');
    await session.waitFor('the run after Play the demo', () => window.holbrix.counters.frames > 2, 30000);
    expect((await textOf(session, '#mode')).hidden, '?check\'s line stays while the demo runs');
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
        // What the visitor sees: every line, in the box.
        const shown = await session.evaluate(() => document.getElementById('notice-text').innerText);
        expect(shown.split('\n').filter((line) => line !== '').join('\n') === notice, `${width}x${height}: the notice box shows "${shown}", not "${notice}"`);
        const [box, overlay] = [await rect(session, '#notice'), await rect(session, '#overlay')];
        expect(!box.hidden && !overlay.hidden && !overlaps(box, overlay), `${width}x${height}: the notice ${JSON.stringify(box)} covers the overlay ${JSON.stringify(overlay)}`);
        expect(box.right <= width && overlay.right <= width, `${width}x${height}: the notice or the overlay runs out of the window`);
        await session.click('#notice-dismiss');
        expect((await rect(session, '#notice')).hidden, 'the notice stays after its dismissal');
        expect((await session.evaluate(() => window.holbrix.state)) === 'active', 'dismissing the notice changed the run');
    });
}

// Counts the page's fullscreen changes from now on (in window.fullscreenChanges), after the
// page's own listeners.
const countFullscreenChanges = (session) => session.evaluate(() => {
    window.fullscreenChanges = 0;
    document.addEventListener('fullscreenchange', () => window.fullscreenChanges++);
});
// Waits for the `count`th fullscreen change, to fullscreen or out of it; the fullscreen element
// and the canvas's size then, or null when it does not come.
const fullscreenChange = (session, count, entering) => session.waitFor(`fullscreen change ${count}`, (wanted, into) => {
    const element = document.fullscreenElement;
    return window.fullscreenChanges >= wanted && (element !== null) === into && { id: element?.id ?? null };
}, 10000, count, entering).catch(() => null);

await withPage('overlay and keys', { query: '?overlay' }, async (session) => {
    await session.waitForStart();
    const text = async () => (await textOf(session, '#overlay')).text;
    await session.waitFor('frames', () => window.holbrix.counters.frames > 2, 30000);
    const first = await text();
    await session.waitFor('more frames', (frames) => window.holbrix.counters.frames > frames + 5, 30000, await session.evaluate(() => window.holbrix.counters.frames));
    const second = await text();
    expect(first !== second && /frame time/.test(second) && /frames drawn/.test(second), `the overlay did not change: "${first}" then "${second}"`);

    const fullscreen = () => session.evaluate(() => document.fullscreenElement !== null);
    await countFullscreenChanges(session);
    await session.key('f');
    await fullscreenChange(session, 1, true);
    expect(await fullscreen(), 'F did not enter fullscreen');
    // F held down: its repeats change nothing.
    await session.evaluate(() => {
        for (let i = 0; i < 3; i++) {
            dispatchEvent(new KeyboardEvent('keydown', { key: 'f', code: 'KeyF', repeat: true, bubbles: true }));
        }
    });
    const repeated = await fullscreenChange(session, 2, false);
    expect(repeated === null && await fullscreen(), 'F\'s auto-repeat left fullscreen');
    await session.key('f');
    await fullscreenChange(session, 2, false);
    expect(!(await fullscreen()), 'F did not leave fullscreen');
    expect(!(await rect(session, '#touch')).width, 'the touch buttons came with the keys');
    // Past the change event's listeners: the page has seen the end of fullscreen.
    expect((await session.evaluate(() => window.holbrix.state)) === 'active', 'F ended the run');

    // One Escape in fullscreen ends the run.
    await session.click('#screen');
    await session.waitFor('fullscreen after a click', () => document.fullscreenElement !== null, 10000).catch(() => {});
    expect(await fullscreen(), 'a click did not enter fullscreen');
    // A mouse's click, and a pen's touch, never bring the touch buttons.
    await session.evaluate(() => {
        const screen = document.getElementById('screen');
        screen.dispatchEvent(new PointerEvent('pointerdown', { pointerType: 'pen', bubbles: true }));
    });
    const touchBar = await rect(session, '#touch');
    expect(touchBar.hidden && touchBar.width === 0, `a mouse's click or a pen brought the touch buttons: ${JSON.stringify(touchBar)}`);
    await session.key('Escape');
    const state = await session.waitFor('the end after one Escape', () => window.holbrix.state === 'ended' && 'ended', 5000).catch(() => 'not ended');
    expect(state === 'ended', `one Escape in fullscreen left the run ${await session.evaluate(() => window.holbrix.state)}`);
    // Over, the overlay gives no rate, now and a second on.
    await session.waitFor('the overlay a second on', (shownAt) => performance.now() > shownAt + 1100, 5000, await session.evaluate(() => performance.now()));
    const over = await text();
    expect(/the run is over/.test(over) && !/fps/.test(over), `the overlay after the run: "${over}"`);

    // The browser leaving fullscreen by itself (its own Escape) ends the run too.
    await session.click('#again');
    await session.waitFor('the run again', () => window.holbrix.state === 'active', 10000);
    await session.click('#screen');
    await session.waitFor('fullscreen again', () => document.fullscreenElement !== null, 10000).catch(() => {});
    await session.evaluate(() => document.exitFullscreen());
    const after = await session.waitFor('the end after the browser left fullscreen', () => window.holbrix.state === 'ended' && 'ended', 5000).catch(() => 'not ended');
    expect(after === 'ended', `leaving fullscreen by the browser left the run ${await session.evaluate(() => window.holbrix.state)}`);
});

// A phone (390x844 at ratio 3, touch, Chromium's mobile emulation), upright and turned: a tap on
// the picture goes fullscreen; the touch buttons leave fullscreen and enter it again, show and
// hide the overlay and end the run; Play again is tapped too. No button covers another.
for (const [width, height] of [[390, 844], [844, 390]]) {
    const viewport = { width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
    await withPage(`touch ${width}x${height}`, { viewport }, async (session) => {
        expect((await session.waitForStart()) === 'active', `the page did not run: ${await session.pageState()}`);
        await session.waitFor('a frame', () => window.holbrix.counters.frames > 0, 30000);
        await countFullscreenChanges(session);
        const tap = async (selector) => {
            const box = await rect(session, selector);
            expect(!box.hidden && box.width > 0, `${width}x${height}: ${selector} is not there to tap`);
            await session.tap(box.left + box.width / 2, box.top + box.height / 2);
        };
        const seen = () => session.evaluate(() => ({
            state: window.holbrix.state, fullscreen: document.fullscreenElement !== null, overlay: !document.getElementById('overlay').hidden,
        }));
        const tapped = async (selector, what, wanted) => {
            await tap(selector);
            const got = await session.waitFor(what, (expected) => {
                const now = { state: window.holbrix.state, fullscreen: document.fullscreenElement !== null, overlay: !document.getElementById('overlay').hidden };
                return Object.entries(expected).every(([name, value]) => now[name] === value) && now;
            }, 10000, wanted).catch(() => null);
            expect(got !== null, `${width}x${height}, ${what}: ${JSON.stringify(await seen())}, not ${JSON.stringify(wanted)}`);
        };
        await tapped('#screen', 'a tap on the picture', { fullscreen: true, state: 'active' });
        // The label follows the state (its change event may come a moment after the state).
        const label = (wanted) => session.waitFor(`the label "${wanted}"`, (text) => document.getElementById('touch-fullscreen').textContent === text, 5000, wanted)
            .then(() => wanted, () => session.evaluate(() => document.getElementById('touch-fullscreen').textContent));
        const inside = await label('Leave fullscreen');
        expect(inside === 'Leave fullscreen', `${width}x${height}: in fullscreen its button says "${inside}"`);
        const buttons = ['#touch-fullscreen', '#touch-overlay', '#touch-end'];
        for (const selector of buttons) {
            const box = await rect(session, selector);
            expect(!box.hidden && box.width > 0 && box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height,
                `${width}x${height}: ${selector} is not on the screen: ${JSON.stringify(box)}`);
        }
        await tapped('#touch-overlay', 'the overlay button', { overlay: true });
        await tapped('#touch-overlay', 'the overlay button again', { overlay: false });
        await tapped('#touch-fullscreen', 'the fullscreen button in fullscreen', { fullscreen: false });
        await fullscreenChange(session, 2, false);
        expect((await seen()).state === 'active', `${width}x${height}: leaving fullscreen by its button ended the run`);
        const outside = await label('Fullscreen');
        expect(outside === 'Fullscreen', `${width}x${height}: out of fullscreen its button says "${outside}"`);
        await tapped('#touch-fullscreen', 'the fullscreen button', { fullscreen: true, state: 'active' });
        await tapped('#touch-end', 'the end button', { state: 'ended', fullscreen: false });
        // The run over, Play again stands alone: the other buttons have nothing to act on.
        for (const selector of buttons) {
            const box = await rect(session, selector);
            expect(box.width === 0 && box.height === 0, `${width}x${height}: ${selector} is still shown after End: ${JSON.stringify(box)}`);
        }
        await tapped('#again', 'Play again', { state: 'active' });
        for (const selector of buttons) {
            expect((await rect(session, selector)).width > 0, `${width}x${height}: ${selector} is not back with the run`);
        }
    });
}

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
