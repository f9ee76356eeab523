// The checked-in frame histories, as the page's check() takes them, with the files their lines
// must equal: the runs the native builds compare with, for the web module's tests under Node
// and in the browser.
import { readFileSync } from 'node:fs';

function readMicroseconds(file) {
    return readFileSync(file, 'utf8').split(/\r?\n/).filter((line) => line !== '').map(Number);
}

// Each run: { elapsed: [us...] } (one count a frame, frame 1 first) or { step: us, frames: N },
// and dump, the frames whose lines are printed.
export function histories(root) {
    return [
        {
            // The threaded sequence of tests/render, every frame listed.
            expected: `${root}/tests/render/threaded_frames_expected.txt`,
            runs: [{ elapsed: readMicroseconds(`${root}/tests/render/threaded_frames.us`), dump: [1, 2, 3, 4, 5, 6, 7, 8, 9] }],
        },
        {
            // The frame tool's "lines" runs: 10 ms steps, then three.us and crlf.us.
            expected: `${root}/tests/tools/render_frames_expected.txt`,
            runs: [
                { step: 10000, frames: 3002, dump: [1, 1502, 3002] },
                { elapsed: [10000, 20000, 30000], dump: [3] },
                { elapsed: [10000, 20000], dump: [2] },
            ],
        },
    ];
}

// How many frames a run has, and the microseconds handed to its frame k (from 1).
export function runFrames(run) {
    return run.elapsed ? run.elapsed.length : run.frames;
}
export function runElapsed(run, k) {
    return run.elapsed ? run.elapsed[k - 1] : run.step;
}
