// The checked-in frame histories: the runs whose frame lines the native builds compare with,
// read by the page's check (?verify), the Node tests and the browser tests alike.
//
// The build puts their files beside the page, in histories/. `readText(name)` gives the text of
// one of them (fetched by the page, read from the disk under Node).
export const HISTORY_FOLDER = 'histories';

// The largest count the frame tool reads: counts are unsigned 64-bit, in the module too.
const LARGEST_COUNT = 2n ** 64n - 1n;

// A count of microseconds as the module takes it (a BigInt, exact to 2^64 - 1): from a history
// file's line (decimal digits only), or a whole number a caller passes.
export function microseconds(value) {
    let count = null;
    if (typeof value === 'bigint') {
        count = value;
    } else if (typeof value === 'string' && /^[0-9]+$/.test(value)) {
        count = BigInt(value);
    } else if (Number.isSafeInteger(value)) {
        count = BigInt(value);
    }
    if (count === null || count < 0n || count > LARGEST_COUNT) {
        throw new Error(`${String(value)} is not a count of microseconds from 0 to 2^64 - 1`);
    }
    return count;
}

// One count a line, as the frame tool reads its us-file: a last line without its newline
// counts, a CR before a newline is dropped, a first line starting with '#' is a comment (a saved
// run's, naming its build), any other line refused.
export function readMicroseconds(text) {
    const lines = text.split('\n');
    if (lines[lines.length - 1] === '') {
        lines.pop();
    }
    const counts = [];
    lines.forEach((line, i) => {
        if (i === 0 && line.startsWith('#')) {
            return;
        }
        const digits = line.endsWith('\r') ? line.slice(0, -1) : line;
        if (!/^[0-9]+$/.test(digits)) {
            throw new Error(`line ${i + 1} is not a count of microseconds: '${digits}'`);
        }
        counts.push(microseconds(digits));
    });
    return counts;
}

function readLines(text) {
    return text.split(/\r?\n/).filter((line) => line !== '');
}

// Each history: { name, expected: [lines], runs }. Each run: { elapsed: [us...] } (one count a
// frame, frame 1 first) or { step: us, frames: N }, and dump, the frames whose lines it prints.
// Counts are BigInts here; a caller's run may give them as whole numbers or decimal strings.
// `texts` holds the text of each file by name.
export function historiesFromTexts(texts) {
    return [
        {
            // The threaded sequence of the render tests, every frame listed.
            name: 'threaded_frames_expected.txt',
            expected: readLines(texts['threaded_frames_expected.txt']),
            runs: [{ elapsed: readMicroseconds(texts['threaded_frames.us']), dump: [1, 2, 3, 4, 5, 6, 7, 8, 9] }],
        },
        {
            // The frame tool's "lines" runs: 10 ms steps, then three.us and crlf.us.
            name: 'render_frames_expected.txt',
            expected: readLines(texts['render_frames_expected.txt']),
            runs: [
                { step: 10000n, frames: 3002, dump: [1, 1502, 3002] },
                { elapsed: [10000n, 20000n, 30000n], dump: [3] },
                { elapsed: [10000n, 20000n], dump: [2] },
            ],
        },
    ];
}

// The files the histories are read from, as the build names them in the histories folder.
const HISTORY_FILES = ['threaded_frames.us', 'threaded_frames_expected.txt', 'render_frames_expected.txt'];

// historiesFromTexts with each file's text from `readText(name)` (or a promise of it).
export async function loadHistories(readText) {
    const texts = await Promise.all(HISTORY_FILES.map((name) => readText(name)));
    return historiesFromTexts(Object.fromEntries(HISTORY_FILES.map((name, i) => [name, texts[i]])));
}

// The microseconds handed to frame k (from 1) of a run, exact.
export function runElapsed(run, k) {
    return microseconds(Array.isArray(run.elapsed) ? run.elapsed[k - 1] : run.step);
}

// `runs` with every count as a decimal string, for a driver that passes JSON into a page (JSON
// has no BigInt); runElapsed reads them back exactly.
export function runsForJson(runs) {
    const text = (count) => (typeof count === 'bigint' ? count.toString() : count);
    return runs.map((run) => ({
        ...run,
        ...(Array.isArray(run.elapsed) ? { elapsed: run.elapsed.map(text) } : { step: text(run.step) }),
    }));
}
