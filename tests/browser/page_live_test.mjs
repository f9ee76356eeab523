// The live page in a browser engine: its frame rates with the focus, without it and hidden (from
// its own counters), the hidden time kept off the clock, the way back from hidden without the
// focus (drawing slowly again), O showing the overlay, F toggling fullscreen with the canvas
// fitted to the screen and the run going on, Escape ending the run with the picture kept, and
// Play again starting from frame 1.
//
//   node page_live_test.mjs ENGINE SITE [--no-isolation] [--jsc-shared-memory]
// Focus and visibility are each engine's own (session.setWindowState). Rates are judged
// loosely: a loaded 2-core machine may draw far fewer than the 100 a second the page allows
// with the focus, but still more than the 4 it allows without.
import { openSession } from '../../tools/web/session.mjs';
import { browserOptions, checkThreads, expectedThreads, threadsSeen, workersListed } from './browser_options.mjs';
import { expect, finish, guarded } from '../support/report.mjs';

const options = browserOptions(process.argv.slice(2), 'node page_live_test.mjs ENGINE SITE [--no-isolation] [--jsc-shared-memory]');
const [site] = options.positional;
const { label } = options;
const CLOCK_ONE_SECOND = 65536;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let session = null;
const read = () => session.evaluate(() => ({ state: window.holbrix.state, ...window.holbrix.counters }));

// The counters over about `ms` of real time: frames drawn, the clock's advance, and the
// page's own frames per second at the end.
async function watch(ms) {
    const first = await read();
    const started = Date.now();
    await pause(ms);
    const last = await read();
    const seconds = (Date.now() - started) / 1000;
    return { first, last, seconds, frames: last.frames - first.frames, clock: last.clock - first.clock };
}

const waitState = (state, timeoutMs = 30000) =>
    session.waitFor(`state '${state}'`, (wanted) => window.holbrix.state === wanted, timeoutMs, state);

await guarded(async () => {
    session = await openSession({ engine: options.engine, site, isolation: options.isolation, env: options.env });
    console.log(`live, ${label}: ${session.version}`);
    expect((await session.waitForStart()) === 'active', `the page did not run: ${await session.pageState()}`);
    const seen = await session.evaluate(threadsSeen);
    const expected = expectedThreads({ ...options, processors: seen.processors, maxThreads: seen.maxThreads });
    checkThreads(expect, seen, expected, await workersListed(session, expected.threads - 1));
    // (A page without threadReason shows a notice only for the missing isolation.)
    if (expected.reason && expected.reason !== 'asked' && (seen.hasThreadReason || !seen.isolated)) {
        const notice = await session.evaluate(() => {
            const box = document.getElementById('notice');
            return { shown: !box.hidden && box.getBoundingClientRect().width > 0, text: box.textContent };
        });
        expect(notice.shown && notice.text !== '', `with ${seen.threads} threads (${expected.reason}) the notice is ${notice.shown ? '' : 'not '}shown: "${notice.text}"`);
        console.log(`with one thread the page says: ${notice.text}`);
    }
    // Past the first frames, whose times include the start.
    await session.waitFor('ten frames', () => window.holbrix.counters.frames >= 10, 30000);

    const focused = await watch(1500);
    const focusedRate = focused.frames / focused.seconds;
    console.log(`${seen.threads} threads, with the focus: ${focusedRate.toFixed(1)} frames/s ` +
        `(the page's counter ${focused.last.fps}), frame ${Number(focused.last.frameMs).toFixed(2)} ms`);
    expect(focused.last.state === 'active', `with the focus the state is ${focused.last.state}`);
    expect(focused.frames <= Math.ceil(focused.seconds * 100) + 1, `with the focus ${focused.frames} frames in ${focused.seconds} s: more than one each 10 ms`);
    // More than the 4 a second the page allows without the focus, unless its frames are so slow
    // (one thread on a loaded machine) that it could draw few more than that anyway.
    if (focused.last.frameMs < 100) {
        expect(focusedRate > 4.5 && focused.last.fps > 4, `with the focus only ${focusedRate.toFixed(1)} frames/s (counter ${focused.last.fps})`);
    } else {
        console.log(`frames of ${Number(focused.last.frameMs).toFixed(0)} ms: the rate with the focus is not told from the one without`);
    }
    // The clock follows real time while frames come often.
    expect(Math.abs(focused.clock / CLOCK_ONE_SECOND - focused.seconds) < 0.5,
        `with the focus the clock moved ${(focused.clock / CLOCK_ONE_SECOND).toFixed(2)} s in ${focused.seconds} s`);

    await session.setWindowState('unfocused');
    await waitState('background');
    // Until the rate over the last second has forgotten the focused frames.
    await session.waitFor('the rate falling without the focus', () => window.holbrix.counters.fps <= 5, 10000);
    const unfocused = await watch(2000);
    const unfocusedRate = unfocused.frames / unfocused.seconds;
    console.log(`without the focus: ${unfocusedRate.toFixed(2)} frames/s (the page's counter ${unfocused.last.fps})`);
    expect(unfocused.last.state === 'background', `without the focus the state is ${unfocused.last.state}`);
    expect(unfocused.frames >= 6 && unfocused.frames <= Math.ceil(unfocused.seconds * 4) + 1,
        `without the focus ${unfocused.frames} frames in ${unfocused.seconds} s, not one each 250 ms`);
    expect(unfocused.last.fps >= 2 && unfocused.last.fps <= 5, `without the focus the page counts ${unfocused.last.fps} frames/s`);

    await session.setWindowState('hidden');
    await waitState('suspended');
    const hiddenFrom = await read();
    const hiddenAt = Date.now();
    // At least 1.2 s hidden, and until the page's rate has fallen to 0.
    await session.waitFor('the rate falling to 0 while hidden', (until) =>
        Date.now() >= until && window.holbrix.counters.fps === 0, 5000, hiddenAt + 1200);
    const hiddenTo = await read();
    const hiddenSeconds = (Date.now() - hiddenAt) / 1000;
    console.log(`hidden: ${hiddenTo.frames - hiddenFrom.frames} frames in ${hiddenSeconds.toFixed(1)} s`);
    expect(hiddenTo.frames === hiddenFrom.frames && hiddenTo.clock === hiddenFrom.clock,
        `hidden: ${hiddenTo.frames - hiddenFrom.frames} frames, the clock moved ${hiddenTo.clock - hiddenFrom.clock}`);
    // Shown again without the focus: no focus event comes, only the change of visibility, and
    // the page draws slowly again.
    const shownAt = Date.now();
    await session.setWindowState('unfocused');
    await waitState('background');
    await session.waitFor('a frame after being shown without the focus', (frames) => window.holbrix.counters.frames > frames, 30000, hiddenTo.frames);
    const shown = await read();
    expect(shown.state === 'background', `shown again without the focus the state is ${shown.state}`);
    // The time spent hidden is not on the clock: since being shown it moved no more than real time.
    const step = (shown.clock - hiddenTo.clock) / CLOCK_ONE_SECOND;
    const sinceShown = (Date.now() - shownAt) / 1000;
    expect(step <= sinceShown + 0.05, `after ${hiddenSeconds.toFixed(1)} s hidden the clock moved ${step.toFixed(3)} s in the ${sinceShown.toFixed(3)} s since`);
    await session.setWindowState('focused');
    await waitState('active');

    // O shows the overlay and hides it again. (Keys come after the unfocused part: in headless
    // Chromium a key gives the page the focus for good.)
    await session.key('o');
    const overlay = await session.waitFor('the overlay shown', () => {
        const box = document.getElementById('overlay');
        return !box.hidden && box.textContent !== '' && box.textContent;
    }, 5000);
    expect(/fps|frame/i.test(overlay), `the overlay says "${overlay}"`);
    await session.key('o');
    await session.waitFor('the overlay hidden', () => document.getElementById('overlay').hidden, 5000);

    // F puts the stage in fullscreen with the canvas fitted to the screen, the run going on; F
    // again leaves it. Each waits for what it looks at: the fullscreen change seen by the page
    // (counted after the page's own listeners) and the canvas refitted to the new window.
    await session.evaluate(() => {
        window.fullscreenChanges = 0;
        const count = () => window.fullscreenChanges++;
        document.addEventListener('fullscreenchange', count);
        document.addEventListener('webkitfullscreenchange', count);
        // The changes seen, the fullscreen element, and the canvas filling the window's width or
        // height without running out of it.
        window.fullscreenNow = () => {
            const element = document.fullscreenElement || document.webkitFullscreenElement;
            const canvas = document.getElementById('screen').getBoundingClientRect();
            return {
                changes: window.fullscreenChanges, id: element ? element.id : null,
                fits: canvas.width <= innerWidth && canvas.height <= innerHeight && (canvas.width >= innerWidth - 1 || canvas.height >= innerHeight - 1),
                size: `${canvas.width}x${canvas.height} in ${innerWidth}x${innerHeight}`,
            };
        };
    });
    const fullscreenNow = () => session.evaluate(() => window.fullscreenNow());
    await session.key('f');
    const full = await session.waitFor('fullscreen with the canvas fitted', () => {
        const seen = window.fullscreenNow();
        return seen.changes > 0 && seen.id !== null && seen.fits && seen;
    }, 10000).catch(fullscreenNow);
    expect(full.id === 'stage' && full.fits, `fullscreen: #${full.id}, the canvas ${full.size}`);
    // WebKitWebDriver leaves fullscreen itself before it hands a key to a fullscreen page, which
    // would then see the browser leave it: there F goes to the page as the page's own event.
    if (options.engine === 'webkit') {
        await session.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', cancelable: true })));
    } else {
        await session.key('f');
    }
    const left = await session.waitFor('fullscreen left with the canvas fitted', (before) => {
        const seen = window.fullscreenNow();
        return seen.changes > before && seen.id === null && seen.fits && seen;
    }, 10000, full.changes).catch(fullscreenNow);
    expect(left.id === null && left.fits, `after F again: fullscreen #${left.id}, the canvas ${left.size}`);
    // A window manager may take the focus for a moment while the window changes size.
    const through = await session.waitFor('the state settling',
        () => ['active', 'ended', 'failed'].includes(window.holbrix.state) && window.holbrix.state, 5000).catch(() => null);
    expect(through === 'active', `the run did not go on through fullscreen: ${await session.pageState()}`);

    // Escape: the run ends, nothing more is drawn, the picture stays, Play again appears.
    await session.key('Escape');
    await waitState('ended');
    const ended = await watch(500);
    expect(ended.frames === 0, `after Escape ${ended.frames} more frames`);
    const after = await session.evaluate(() => {
        const canvas = document.getElementById('screen');
        const probe = document.createElement('canvas');
        probe.width = 192;
        probe.height = 108;
        const context = probe.getContext('2d');
        context.drawImage(canvas, 0, 0, 192, 108);
        const { data } = context.getImageData(0, 0, 192, 108);
        let lit = 0;
        for (let i = 0; i < data.length; i += 4) {
            lit += data[i] + data[i + 1] + data[i + 2] > 30 && data[i + 3] === 255 ? 1 : 0;
        }
        const again = document.getElementById('again');
        return { lit: lit / (192 * 108), againShown: !again.hidden, againText: again.textContent };
    });
    expect(after.lit > 0.5, `after Escape only ${(after.lit * 100).toFixed(0)} % of the canvas is lit`);
    expect(after.againShown && /play again/i.test(after.againText), `after Escape the button is ${after.againShown ? '' : 'not '}shown: "${after.againText}"`);

    // Play again: from frame 1 with the clock from zero.
    await session.click('#again');
    await waitState('active');
    const restarted = await read();
    expect(restarted.frames < ended.last.frames && restarted.clock < CLOCK_ONE_SECOND,
        `Play again went on from frame ${restarted.frames}, clock ${restarted.clock}`);
    await session.waitFor('frames after Play again', () => window.holbrix.counters.frames >= 5, 30000);
    expect(await session.evaluate(() => document.getElementById('again').hidden), 'Play again is still shown while the run goes on');
    const state = await read();
    expect(state.state === 'active', `after Play again the state is ${state.state}`);
    checkThreads(expect, await session.evaluate(threadsSeen), expected, await workersListed(session, expected.threads - 1));
}, async () => session && session.close());
finish(`live, ${label}`);
