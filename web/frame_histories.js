// The checked-in frame histories: the runs whose frame lines the native builds compare with,
// read by the page's check (?verify), the Node tests and the browser tests alike.
//
// The build puts their files beside the page, in histories/. `readText(name)` gives the text of
// one of them (fetched by the page, read from the disk under Node).
export const HISTORY_FOLDER = 'histories';

function readMicroseconds(text) {
    return text.split(/\r?\n/).filter((line) => line !== '').map(Number);
}

function readLines(text) {
    return text.split(/\r?\n/).filter((line) => line !== '');
}

// Each history: { name, expected: [lines], runs }. Each run: { elapsed: [us...] } (one count a
// frame, frame 1 first) or { step: us, frames: N }, and dump, the frames whose lines it prints.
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
                { step: 10000, frames: 3002, dump: [1, 1502, 3002] },
                { elapsed: [10000, 20000, 30000], dump: [3] },
                { elapsed: [10000, 20000], dump: [2] },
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

// How many frames a run has, and the microseconds handed to its frame k (from 1).
export function runFrames(run) {
    if (Array.isArray(run.elapsed)) {
        return run.elapsed.length;
    }
    if (Number.isInteger(run.step) && run.step >= 0 && Number.isInteger(run.frames)) {
        return run.frames;
    }
    throw new Error('a run needs elapsed: [microseconds...] or step and frames');
}
export function runElapsed(run, k) {
    return Array.isArray(run.elapsed) ? run.elapsed[k - 1] : run.step;
}
