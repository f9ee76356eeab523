// The page's decisions that need no browser, under Node: the canvas's shown size, the address
// parameters with the line for each refused value, ?verify's text, the history files' counts,
// the frame pacing on a simulated clock and display (rates with the focus, without it, hidden,
// and the way back from hidden without the focus), and F's way out of fullscreen where the
// browser sends both the standard and the prefixed events.
//
//   node page_logic_test.mjs SITE
import { pathToFileURL } from 'node:url';
import { CANVAS_FITS } from './canvas_fits.mjs';
import { expect, finish } from '../support/report.mjs';

const [site] = process.argv.slice(2);
const siteUrl = pathToFileURL(`${site}/`);
const load = (name) => import(new URL(name, siteUrl));
const { canvasCssSize } = await load('canvas_fit.js');
const { readParams } = await load('page_params.js');
const { verifyText } = await load('verify_view.js');
const { readMicroseconds } = await load('frame_histories.js');
const { runAddress, runCounts } = await load('run_replay.js');
const { createRunState } = await load('run_state.js');
const { createPacer } = await load('frame_pacer.js');
const { listenToInput } = await load('page_input.js');
const { MODULE_PORTABLE, compileModule, createMemory, frameWaitMs, instantiate } = await load('holbrix_module.js');

for (const [width, height, ratio, oneToOne, cssWidth, cssHeight] of CANVAS_FITS) {
    const got = canvasCssSize({ width, height, ratio, canvasWidth: 1920, canvasHeight: 1080, oneToOne });
    expect(got.cssWidth === cssWidth && got.cssHeight === cssHeight,
        `${width}x${height} at ${ratio}${oneToOne ? ' with ?scale=1' : ''}: ${got.cssWidth}x${got.cssHeight}, not ${cssWidth}x${cssHeight}`);
    expect(got.cssWidth <= width && got.cssHeight <= height, `${width}x${height} at ${ratio}: larger than the window`);
}

// [address, what it asks for, the refused values' lines, each starting with its parameter]
const PARAMS = [
    ['', { threads: Infinity, portable: false, overlay: false, oneToOne: false, check: false, verify: false }, []],
    ['?threads=3&walk=portable&overlay&scale=1', { threads: 3, portable: true, overlay: true, oneToOne: true }, []],
    ['?walk=simd&overlay=1', { portable: false, overlay: true }, []],
    ['?threads=abc', { threads: Infinity }, ['?threads=abc']],
    ['?threads=0', { threads: Infinity }, ['?threads=0']],
    ['?threads=-3', { threads: Infinity }, ['?threads=-3']],
    ['?threads=2.5', { threads: Infinity }, ['?threads=2.5']],
    ['?threads=', { threads: Infinity }, ['?threads=']],
    ['?walk=foo', { portable: false }, ['?walk=foo']],
    ['?scale=2', { oneToOne: false }, ['?scale=2']],
    ['?threads=x&walk=y&scale=0', { threads: Infinity }, ['?threads=x', '?walk=y', '?scale=0']],
    // Every switch alike: on alone or as 1, off as 0, on with a line for any other value.
    ...['overlay', 'check', 'verify'].flatMap((name) => [
        [`?${name}`, { [name]: true }, []],
        [`?${name}=1`, { [name]: true }, []],
        [`?${name}=0`, { [name]: false }, []],
        [`?${name}=yes`, { [name]: true }, [`?${name}=yes`]],
    ]),
    ['?check&verify=0', { check: true, verify: false }, []],
];
for (const [search, wanted, refused] of PARAMS) {
    const got = readParams(search);
    for (const [name, value] of Object.entries(wanted)) {
        expect(got[name] === value, `${search || '(none)'}: ${name} is ${got[name]}, not ${value}`);
    }
    expect(got.refused.length === refused.length && refused.every((name, i) => got.refused[i].startsWith(`${name} `)),
        `${search || '(none)'}: refused ${JSON.stringify(got.refused)}, not lines for ${JSON.stringify(refused)}`);
    // Each refused line says what the page does instead, after the colon.
    for (const line of got.refused) {
        expect(/^\S+ is .+: \S.+\.$/.test(line), `the refused line "${line}" does not say what the page does instead`);
    }
}

// ?verify's box: the line saying what is compared first, then one row per frame, the verdict last.
{
    const digests = (internal, output) => ({ internal: internal.repeat(64), output: output.repeat(64) });
    const result = {
        rows: [
            { frame: 1, got: digests('a', 'b'), expected: digests('a', 'b'), same: true },
            { frame: 2, got: digests('c', 'd'), expected: digests('c', 'e'), same: false },
            { frame: 3, got: null, expected: digests('f', 'f'), same: false },
        ],
        frames: 3, identical: 1,
        line: 'verify: 1 of 3 frames identical, first difference at frame 2',
    };
    const lines = verifyText(result).split('\n');
    const [explanation, ...rest] = lines;
    expect(/internal/.test(explanation) && /output/.test(explanation) && /reference build/.test(explanation) &&
        /identical/i.test(explanation) && !/^frame /.test(explanation) && !/histor/.test(explanation),
    `?verify's first line does not say what is compared and what identical means: "${explanation}"`);
    const rows = rest.slice(0, -2);
    expect(rows.length === 3 && rest.at(-2) === result.line, `?verify's text: ${JSON.stringify(lines)}`);
    // The last line says plainly what it means, and what to send where frames differ.
    expect(/does not draw every frame as the reference build/.test(rest.at(-1)) && /send/.test(rest.at(-1)),
        `?verify's last line with a difference: "${rest.at(-1)}"`);
    const allSame = { rows: [result.rows[0]], frames: 1, identical: 1, line: 'verify: 1 of 1 frames identical' };
    expect(verifyText(allSame).split('\n').at(-1) === 'This browser draws every frame exactly as the reference build does.',
        `?verify's last line with every frame identical: "${verifyText(allSame).split('\n').at(-1)}"`);
    const noneCompared = { rows: [], frames: 0, identical: 0, line: 'verify: 0 of 0 frames identical' };
    expect(/says nothing about this browser/.test(verifyText(noneCompared).split('\n').at(-1)),
        `?verify's last line with no frame compared: "${verifyText(noneCompared).split('\n').at(-1)}"`);
    expect(/^frame +1 +identical/.test(rows[0]) && /^frame +2 +DIFFERENT/.test(rows[1]) && /^frame +3 +DIFFERENT.*internal none/.test(rows[2]),
        `?verify's rows: ${JSON.stringify(rows)}`);
    expect(rows[1].includes('d'.repeat(16)) && rows[1].includes('e'.repeat(16)), `?verify's row 2 does not show both output digests: ${rows[1]}`);
}

// A history file's counts, as the frame tool reads its us-file.
{
    const COUNTS = [
        ['10\n20\n', [10n, 20n]],
        ['10\r\n20', [10n, 20n]],
        ['18446744073709551615\n9007199254740993\n', [2n ** 64n - 1n, 2n ** 53n + 1n]],
        ['', []],
        // A saved run's first line names its build, and is skipped.
        ['# holbrix 1.0.0 0123abc\n10\n20\n', [10n, 20n]],
        ['#\r\n10\r\n', [10n]],
    ];
    for (const [text, wanted] of COUNTS) {
        const got = readMicroseconds(text);
        expect(got.length === wanted.length && got.every((count, i) => count === wanted[i]),
            `${JSON.stringify(text)} read as ${got.join(',')}, not ${wanted.join(',')}`);
    }
    for (const text of ['10\n\n20\n', '-1\n', '1.5\n', '18446744073709551616\n', ' 10\n', '10\n# late\n', '#\n#\n10\n', ' #\n10\n']) {
        let refused = false;
        try {
            readMicroseconds(text);
        } catch {
            refused = true;
        }
        expect(refused, `${JSON.stringify(text)} is read, not refused as the frame tool refuses it`);
    }
}

// ?run: a history file on the page's own host only; a saved run with no frames is refused.
{
    const PAGE = 'https://example.org/demo/?run=x';
    const ADDRESSES = [
        ['', null],
        ['?run=saved.us', 'https://example.org/demo/saved.us'],
        ['?run=/runs/a.us', 'https://example.org/runs/a.us'],
        ['?run=https://example.org/b.us', 'https://example.org/b.us'],
        ['?run=https://example.com/b.us', 'refused'],
        ['?run=//example.com/b.us', 'refused'],
        ['?run=http://example.org/b.us', 'refused'],
        ['?run=data:text/plain,10', 'refused'],
        ['?run=https://[bad/', 'refused'],
    ];
    for (const [search, wanted] of ADDRESSES) {
        const got = runAddress(search, PAGE);
        const seen = got === null ? null : got.refused ? 'refused' : got.url.href;
        expect(seen === wanted, `runAddress(${search}): ${seen}, not ${wanted}`);
        if (got?.refused) {
            expect(/not on this page's host/.test(got.refused), `the refusal of ${search}: "${got.refused}"`);
        }
    }
    let refused = false;
    try {
        runCounts('# holbrix 1.0.0 0123abc\n');
    } catch {
        refused = true;
    }
    expect(refused, 'a saved run without frames is replayed');
}

// A page's globals on a simulated clock: timers and animation frames at a display's refresh,
// whole microseconds; the page's window and document with their focus and visibility.
function simulatePage() {
    let now = 0;
    let nextId = 1;
    const pending = new Map(); // id -> { at, callback }
    let refreshUs = 10000;
    const add = (at, callback) => {
        const id = nextId++;
        pending.set(id, { at, callback });
        return id;
    };
    const page = {
        now: () => now,
        setRefresh: (us) => {
            refreshUs = us;
        },
        win: new EventTarget(),
        doc: Object.assign(new EventTarget(), { visibilityState: 'visible', focused: true, hasFocus() { return this.focused; } }),
        globals: {
            performance: { now: () => now / 1000 },
            setTimeout: (callback, ms = 0) => add(now + Math.max(0, Math.round(ms * 1000)), callback),
            clearTimeout: (id) => pending.delete(id),
            requestAnimationFrame: (callback) => add((Math.floor(now / refreshUs) + 1) * refreshUs, () => callback(now / 1000)),
            cancelAnimationFrame: (id) => pending.delete(id),
        },
        // Runs every timer and frame due within `us`, each followed by the promises it settles;
        // a page that keeps the clock from moving on (timers of 0 ms without end) is a failure.
        async advance(us) {
            const end = now + us;
            for (let calls = 0; ; calls++) {
                if (calls > 100000) {
                    throw new Error(`more than 100000 timers and frames at ${now} us`);
                }
                let first = null;
                for (const [id, entry] of pending) {
                    if (entry.at <= end && (!first || entry.at < first[1].at)) {
                        first = [id, entry];
                    }
                }
                if (!first) {
                    break;
                }
                pending.delete(first[0]);
                now = first[1].at;
                first[1].callback();
                await new Promise((resolve) => setImmediate(resolve));
            }
            now = end;
        },
        focus(focused) {
            page.doc.focused = focused;
            page.win.dispatchEvent(new Event(focused ? 'focus' : 'blur'));
        },
        // A browser sends no focus event when a page without the focus is hidden or shown again.
        show(visible) {
            page.doc.visibilityState = visible ? 'visible' : 'hidden';
            page.doc.dispatchEvent(new Event('visibilitychange'));
        },
    };
    return page;
}

// The pacer at the module's own waits (10 ms with the focus and 250 ms without), each frame
// drawn at once: how many frames in each second.
{
    const exports = await instantiate(await compileModule(MODULE_PORTABLE), createMemory());
    const page = simulatePage();
    const saved = {};
    for (const [name, value] of Object.entries(page.globals)) {
        saved[name] = Object.getOwnPropertyDescriptor(globalThis, name);
        Object.defineProperty(globalThis, name, { value, configurable: true, writable: true });
    }
    try {
        const runState = createRunState(page.doc, page.win);
        const elapsed = [];
        const pacer = createPacer({
            runState, frameWaitMs: (state, us) => frameWaitMs(exports, state, us),
            frame: async (us) => {
                elapsed.push(us);
                return false;
            },
        });
        runState.startRun();
        pacer.start();
        // frames(us): the frames drawn in the next `us` of the clock.
        const frames = async (us) => {
            const before = elapsed.length;
            await page.advance(us);
            return elapsed.length - before;
        };
        // [display refresh (us), frames a second with the focus: at least, at most]. A frame
        // comes at the first refresh 10 ms or more after the last: every refresh at 100 Hz and
        // 60 Hz, every second at 144 Hz, every third at 240 Hz.
        for (const [refresh, least, most] of [[10000, 99, 101], [16667, 59, 61], [6944, 71, 73], [4167, 79, 81]]) {
            page.setRefresh(refresh);
            await frames(100000);
            const count = await frames(1000000);
            expect(count >= least && count <= most, `with the focus at a ${(1e6 / refresh).toFixed(0)} Hz display ${count} frames a second, not ${least} to ${most}`);
        }
        page.setRefresh(16667);
        expect(runState.state === 'active', `with the focus the state is ${runState.state}`);

        page.focus(false);
        expect(runState.state === 'background', `without the focus the state is ${runState.state}`);
        await frames(300000);
        let count = await frames(2000000);
        expect(count === 8, `without the focus ${count} frames in 2 s, not one each 250 ms`);

        // Hidden without the focus, then shown again without it: drawing slowly again.
        page.show(false);
        await frames(50000);
        expect(runState.state === 'suspended', `hidden, the state is ${runState.state}`);
        count = await frames(3000000);
        expect(count === 0, `hidden, ${count} frames in 3 s`);
        const shownAt = page.now();
        page.show(true);
        expect(runState.state === 'background', `shown again without the focus, the state is ${runState.state}`);
        count = await frames(2000000);
        expect(count >= 7 && count <= 8, `shown again without the focus, ${count} frames in 2 s, not one each 250 ms`);
        // The time spent hidden is not handed to a frame.
        const firstAfter = elapsed[elapsed.length - count];
        expect(count > 0 && firstAfter <= 250000 + 1000, `the first frame after being hidden was handed ${firstAfter} us (shown at ${shownAt})`);

        page.focus(true);
        expect(runState.state === 'active', `with the focus back, the state is ${runState.state}`);
        count = await frames(1000000);
        expect(count >= 59 && count <= 61, `with the focus back ${count} frames a second`);
        runState.endRun();
        count = await frames(1000000);
        expect(count === 0, `after the run's end ${count} frames`);
    } finally {
        for (const [name, descriptor] of Object.entries(saved)) {
            if (descriptor) {
                Object.defineProperty(globalThis, name, descriptor);
            } else {
                delete globalThis[name];
            }
        }
    }
}

// Fullscreen in a browser that sends both fullscreenchange and webkitfullscreenchange (Safari,
// WebKitGTK): F leaves it without ending the run; the browser leaving it by itself (its own
// Escape) ends the run once.
{
    const win = new EventTarget();
    const doc = Object.assign(new EventTarget(), { fullscreenElement: null, getElementById: () => null });
    const changed = () => {
        doc.dispatchEvent(new Event('fullscreenchange'));
        doc.dispatchEvent(new Event('webkitfullscreenchange'));
    };
    doc.exitFullscreen = async () => {
        doc.fullscreenElement = null;
        changed();
    };
    const stage = Object.assign(new EventTarget(), {
        async requestFullscreen() {
            doc.fullscreenElement = stage;
            changed();
        },
    });
    const saved = ['document', 'navigator', 'addEventListener'].map((name) => [name, Object.getOwnPropertyDescriptor(globalThis, name)]);
    Object.defineProperty(globalThis, 'document', { value: doc, configurable: true });
    Object.defineProperty(globalThis, 'navigator', { value: {}, configurable: true });
    Object.defineProperty(globalThis, 'addEventListener', { value: win.addEventListener.bind(win), configurable: true });
    try {
        let ends = 0;
        listenToInput({ stage, onEscape: () => ends++, onOverlay: () => {} });
        const settle = () => new Promise((resolve) => setImmediate(resolve));
        const key = async (name) => {
            win.dispatchEvent(Object.assign(new Event('keydown', { cancelable: true }), { key: name }));
            await settle();
        };
        await key('f');
        expect(doc.fullscreenElement === stage, 'F did not enter fullscreen');
        await key('f');
        expect(doc.fullscreenElement === null && ends === 0, `F out of fullscreen: ${ends} ends of the run, fullscreen ${doc.fullscreenElement !== null}`);
        await key('f');
        await doc.exitFullscreen();
        await settle();
        expect(ends === 1, `the browser leaving fullscreen by itself: ${ends} ends of the run, not 1`);
        await key('f');
        await key('f');
        expect(ends === 1, `F out of fullscreen a second time: ${ends - 1} more ends of the run`);
    } finally {
        for (const [name, descriptor] of saved) {
            if (descriptor) {
                Object.defineProperty(globalThis, name, descriptor);
            } else {
                delete globalThis[name];
            }
        }
    }
}

finish('page logic');
