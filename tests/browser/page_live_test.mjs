// The live page in Chromium: its frame rates with the focus, without it and hidden (from its own
// counters), Escape ending the run with the picture kept, and Play again starting from frame 1.
//
//   node page_live_test.mjs SITE [--no-isolation]
// Focus is Chromium's focus emulation switched on and off; hidden is the page's window
// minimised. Rates are judged loosely: a 2-core machine may draw far fewer than the 100 a
// second the page allows with the focus, but still more than the 4 it allows without.
import { pageState, waitForStart, waitInPage } from '../../tools/web/chromium.mjs';
import { openSession } from '../../tools/web/session.mjs';
import { expect, finish, guarded } from './report.mjs';

const args = process.argv.slice(2);
const isolation = !args.includes('--no-isolation');
const [site] = args.filter((arg) => arg !== '--no-isolation');
const CLOCK_ONE_SECOND = 65536;

const read = (page) => page.evaluate(() => ({ state: window.holbrix.state, ...window.holbrix.counters }));

// The counters over about `ms` of real time: frames drawn, the clock's advance, and the
// page's own frames per second at the end.
async function watch(page, ms) {
    const first = await read(page);
    const started = Date.now();
    await waitInPage(page, `${ms} ms passing`, (until) => Date.now() >= until, ms + 30000, started + ms);
    const last = await read(page);
    const seconds = (Date.now() - started) / 1000;
    return { first, last, seconds, frames: last.frames - first.frames, clock: last.clock - first.clock };
}

const waitState = (page, state, timeoutMs = 30000) =>
    waitInPage(page, `state '${state}'`, (wanted) => window.holbrix.state === wanted, timeoutMs, state);

let session = null;
await guarded(async () => {
    session = await openSession({ site, isolation, focus: true });
    const { page, cdp } = session;
    const label = isolation ? 'isolated' : 'without isolation';
    expect((await waitForStart(page)) === 'running', `${label}: the page did not run: ${await pageState(page)}`);
    const threads = await page.evaluate(() => window.holbrix.threads);
    if (!isolation) {
        const notice = await page.$eval('#notice', (box) => ({ hidden: box.hidden, text: box.textContent }));
        expect(threads === 1 && !notice.hidden && /one thread/i.test(notice.text),
            `without isolation: ${threads} threads, the notice ${notice.hidden ? 'hidden' : 'shown'}: "${notice.text}"`);
        console.log(`without isolation the page says: ${notice.text}`);
    }
    // Past the first frames, whose times include the start.
    await waitInPage(page, 'ten frames', () => window.holbrix.counters.frames >= 10, 30000);

    const focused = await watch(page, 3000);
    const focusedRate = focused.frames / focused.seconds;
    console.log(`${label}, ${threads} threads, with the focus: ${focusedRate.toFixed(1)} frames/s ` +
        `(the page's counter ${focused.last.fps}), frame ${Number(focused.last.frameMs).toFixed(2)} ms`);
    expect(focused.last.state === 'running', `with the focus the state is ${focused.last.state}`);
    expect(focused.frames <= Math.ceil(focused.seconds * 100) + 1, `with the focus ${focused.frames} frames in ${focused.seconds} s: more than one each 10 ms`);
    expect(focusedRate > 8 && focused.last.fps > 8, `with the focus only ${focusedRate.toFixed(1)} frames/s (counter ${focused.last.fps})`);
    // The clock follows real time while frames come often.
    expect(Math.abs(focused.clock / CLOCK_ONE_SECOND - focused.seconds) < 0.5,
        `with the focus the clock moved ${(focused.clock / CLOCK_ONE_SECOND).toFixed(2)} s in ${focused.seconds} s`);

    await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
    await waitState(page, 'paused');
    // A second for the rate over the last second to forget the focused frames.
    await watch(page, 1200);
    const unfocused = await watch(page, 4000);
    const unfocusedRate = unfocused.frames / unfocused.seconds;
    console.log(`${label}, without the focus: ${unfocusedRate.toFixed(2)} frames/s (the page's counter ${unfocused.last.fps})`);
    expect(unfocused.last.state === 'paused', `without the focus the state is ${unfocused.last.state}`);
    expect(unfocused.frames >= 8 && unfocused.frames <= Math.ceil(unfocused.seconds * 4) + 1,
        `without the focus ${unfocused.frames} frames in ${unfocused.seconds} s, not one each 250 ms`);
    expect(unfocused.last.fps >= 2 && unfocused.last.fps <= 5, `without the focus the page counts ${unfocused.last.fps} frames/s`);

    const { windowId } = await cdp.send('Browser.getWindowForTarget');
    await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
    await waitState(page, 'hidden');
    const hidden = await watch(page, 3000);
    console.log(`${label}, hidden: ${hidden.frames} frames in ${hidden.seconds.toFixed(1)} s (the page's counter ${hidden.last.fps})`);
    expect(hidden.frames === 0 && hidden.clock === 0, `hidden: ${hidden.frames} frames, the clock moved ${hidden.clock}`);
    expect(hidden.last.fps === 0, `hidden the page counts ${hidden.last.fps} frames/s`);
    await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } });
    await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
    await waitState(page, 'running');
    await waitInPage(page, 'a frame after being shown', (frames) => window.holbrix.counters.frames > frames, 30000, hidden.last.frames);
    const shown = await read(page);
    // The time spent hidden is not on the clock: the first frame after it is a short step.
    const step = (shown.clock - hidden.last.clock) / CLOCK_ONE_SECOND;
    expect(step < 1, `the first frame after 3 s hidden moved the clock ${step.toFixed(3)} s`);

    // Escape: the run ends, nothing more is drawn, the picture stays, Play again appears.
    await page.keyboard.press('Escape');
    await waitState(page, 'ended');
    const ended = await watch(page, 1000);
    expect(ended.frames === 0, `after Escape ${ended.frames} more frames`);
    const after = await page.evaluate(() => {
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
    await page.click('#again');
    await waitState(page, 'running');
    const restarted = await read(page);
    expect(restarted.frames < ended.last.frames && restarted.clock < CLOCK_ONE_SECOND,
        `Play again went on from frame ${restarted.frames}, clock ${restarted.clock}`);
    await waitInPage(page, 'frames after Play again', () => window.holbrix.counters.frames >= 5, 30000);
    expect(await page.$eval('#again', (button) => button.hidden), 'Play again is still shown while the run goes on');
    const state = await read(page);
    expect(state.state === 'running', `after Play again the state is ${state.state}`);
    if (!isolation) {
        return;
    }
    expect(page.workers().length === threads - 1, `${page.workers().length} workers for ${threads} threads`);
}, async () => session && session.close());
finish(`live ${isolation ? 'isolated' : 'without isolation'}`);
