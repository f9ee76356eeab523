// The checked-in frame histories as the page's check() takes them, with the files they must equal.
import { readFileSync } from 'node:fs';

function readMicroseconds(file) {
    return readFileSync(file, 'utf8').split(/\r?\n/).filter((line) => line !== '').map(Number);
}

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
