// Exclusive work owns the run, in a browser engine: while ?verify draws its frames, Play again
// (clicked, or Enter), Escape, F, taps, the touch buttons, the page hidden and shown and its
// focus lost and regained start, end and change nothing; the button is not offered until the work is done, and then says "Play the
// demo" (nothing has played yet), and after a run "Play again". ?verify still gives 14 of 14.
//
//   node page_exclusive_test.mjs ENGINE SITE [--jsc-shared-memory]
// Each frame's hashing is slowed in the page (a prelude), so that the verify lasts seconds and
// every action lands while it runs.
import { openSession } from '../../tools/web/session.mjs';
import { browserOptions } from './browser_options.mjs';
import { expect, finish, guarded } from '../support/report.mjs';

const options = browserOptions(process.argv.slice(2), 'node page_exclusive_test.mjs ENGINE SITE [--jsc-shared-memory]');
const [site] = options.positional;
const SLOW_DIGEST = 'const digest = SubtleCrypto.prototype.digest; SubtleCrypto.prototype.digest = function (...args) { ' +
    'return new Promise((resolve) => setTimeout(resolve, 80)).then(() => digest.apply(this, args)); };';
const VERIFY_LIMIT_MS = 120000;
// Every time the button is shown from the page's start, with its text and the work then running.
const WATCH_BUTTON = 'window.buttonShown = []; addEventListener("DOMContentLoaded", () => { ' +
    'const again = document.getElementById("again"); new MutationObserver(() => { if (!again.hidden) { ' +
    'window.buttonShown.push({ text: again.textContent, work: window.holbrix?.work ?? null, verified: (window.holbrix?.verify ?? null) !== null }); ' +
    '} }).observe(again, { attributes: true, attributeFilter: ["hidden"] }); });';

// Everything a visitor could do to the run from the page itself, as its own events: Play again
// called, a touch on the picture and the touch buttons, a visibility change.
// Gives the work that owned the run as Play again was called, and the run's state just after:
// once ?verify is done, Play again rightly starts the run.
const pokeInPage = () => {
    const again = document.getElementById('again');
    const work = window.holbrix.work;
    again.click();
    const afterPlay = window.holbrix.state;
    const screen = document.getElementById('screen');
    screen.dispatchEvent(new PointerEvent('pointerdown', { pointerType: 'touch', bubbles: true }));
    screen.dispatchEvent(new PointerEvent('pointerup', { pointerType: 'touch', bubbles: true }));
    screen.click();
    for (const id of ['touch-end', 'touch-fullscreen', 'touch-overlay']) {
        document.getElementById(id)?.click();
    }
    document.dispatchEvent(new Event('visibilitychange'));
    dispatchEvent(new Event('blur'));
    dispatchEvent(new Event('focus'));
    return { work, afterPlay };
};
// How the page sees each window state once it has it (some engines tell it late).
const WINDOW_STATES = {
    hidden: () => document.visibilityState === 'hidden',
    unfocused: () => document.visibilityState === 'visible' && !document.hasFocus(),
    focused: () => document.visibilityState === 'visible' && document.hasFocus(),
};
const seen = () => {
    const h = window.holbrix;
    const again = document.getElementById('again');
    return { work: h.work, state: h.state, frames: h.counters.frames, againShown: !again.hidden, verify: h.verify };
};

let session = null;
await guarded(async () => {
    session = await openSession({ engine: options.engine, site, env: options.env, query: '?verify', prelude: SLOW_DIGEST + WATCH_BUTTON });
    console.log(`exclusive work, ${options.label}: ${session.version}`);
    await session.waitFor('?verify starting', () => window.holbrix?.work === 'verify' || window.holbrix?.verify, 60000);
    let rounds = 0;
    let offered = 0;
    let changed = [];
    // The slowed verify lasts seconds; a page that never finishes it fails here, not at the
    // test's own bound.
    const deadline = Date.now() + VERIFY_LIMIT_MS;
    for (;;) {
        const now = await session.evaluate(seen);
        if (now.verify) {
            break;
        }
        if (Date.now() > deadline) {
            throw new Error(`?verify not done within ${VERIFY_LIMIT_MS / 1000} s of actions (${rounds} rounds): ` +
                `${JSON.stringify(now)}; the page: ${await session.pageState()}`);
        }
        if (now.againShown) {
            offered++;
        }
        if (now.state !== 'ended' || now.frames !== 0) {
            changed.push(`${now.state}, ${now.frames} frames`);
        }
        const poked = await session.evaluate(pokeInPage);
        if (poked.work === 'verify' && poked.afterPlay !== 'ended') {
            changed.push(`Play again called during ?verify: ${poked.afterPlay}`);
        }
        // Once, the page hidden, shown without the focus and focused again: real visibility
        // and focus changes, the run looked at as soon as the page has each. In the first
        // round, before any key could make the page fullscreen: told to minimise a page on its
        // way into fullscreen, WebKitGTK's driver left the command unanswered in 2 of 18 runs.
        if (rounds === 0) {
            for (const [state, taken] of Object.entries(WINDOW_STATES)) {
                await session.setWindowState(state);
                await session.waitFor(`the page ${state}`, taken, 30000);
                const after = await session.evaluate(seen);
                if (!after.verify && (after.state !== 'ended' || after.frames !== 0)) {
                    changed.push(`the page ${state}: ${after.state}, ${after.frames} frames`);
                }
                await session.evaluate(pokeInPage);
            }
        }
        for (const key of ['Enter', 'Escape', 'f']) {
            await session.key(key);
        }
        if (options.engine === 'chromium') {
            await session.tap(100, 100).catch(() => {});
        }
        rounds++;
    }
    const done = await session.evaluate(seen);
    console.log(`${rounds} rounds of clicks, keys and taps during ?verify: ${done.verify.line}`);
    expect(rounds >= 3, `only ${rounds} rounds of actions landed during ?verify`);
    expect(done.verify.line === 'verify: 14 of 14 frames identical', `?verify said "${done.verify.line}" with actions during it`);
    expect(offered === 0, `the run's button was offered in ${offered} of ${rounds} rounds during ?verify`);
    expect(changed.length === 0, `the run changed during ?verify: ${changed.join('; ')}`);
    // The button is first offered once the work is done, when nothing has played yet. (Its
    // first showing: the last round's keys may have pressed it since.)
    const shown = await session.waitFor('the button after ?verify', () => window.buttonShown.length > 0 && window.buttonShown, 10000).catch(() => []);
    expect(shown.length > 0 && shown[0].work === null && shown[0].verified, `the button was shown ${JSON.stringify(shown[0])}`);
    const button = shown[0]?.text;
    expect(button === 'Play the demo', `after ?verify the button says "${button}"`);
    await session.waitFor('the button shown', () => !document.getElementById('again').hidden, 10000);
    if (button) {
        // F may have left the page in fullscreen, whose end (late in some engines) would end the run.
        await session.evaluate(() => document.fullscreenElement && document.exitFullscreen());
        await session.waitFor('fullscreen left', () => !document.fullscreenElement && !document.webkitFullscreenElement, 10000);
        await new Promise((resolve) => setTimeout(resolve, 500));
        await session.click('#again');
        await session.waitFor('the run after the button', () => window.holbrix.counters.frames > 2, 30000);
        await session.evaluate(() => document.getElementById('again').click()); // while running: nothing
        await session.key('Escape');
        const again = await session.waitFor('the button after Escape', () => {
            const element = document.getElementById('again');
            return window.holbrix.state === 'ended' && !element.hidden && element.textContent;
        }, 10000).catch(() => null);
        expect(again === 'Play again', `after a run the button says "${again}"`);
    }
}, async () => session && session.close());
finish(`exclusive work, ${options.label}`);
