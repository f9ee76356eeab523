// The frame check: the frame tool's lines of given runs, each dumped frame drawn by the caller
// (the page's frame call, with or without its canvas), and the lines compared.
import { frameLine, prepareFrame, startRun } from './holbrix_module.js';
import { runElapsed, runFrames } from './frame_histories.js';

// For each run, from a new start: every frame's steps, the frames in `dump` drawn by
// `draw(elapsedMicroseconds, k)` (which resolves what the frame's steps answered: true when the
// run is over), the others only prepared, and the dumped frames' lines as the frame tool prints
// them. `sha256hex` hashes a view of the shared memory.
export async function checkRuns({ exports, memory, draw, sha256hex }, runs) {
    const lines = [];
    for (const run of runs) {
        const frames = runFrames(run);
        const dump = [...new Set(run.dump || [])].sort((a, b) => a - b);
        startRun(exports);
        let next = 0;
        for (let k = 1; k <= frames && next < dump.length; k++) {
            const elapsed = runElapsed(run, k);
            if (k !== dump[next]) {
                prepareFrame(exports, elapsed);
                continue;
            }
            next++;
            await draw(elapsed, k);
            lines.push(await frameLine(exports, memory, k, sha256hex));
        }
    }
    return lines;
}

// The digests of one line: { frame, internal, output }, or null for a line of another shape.
function digestsOf(line) {
    const match = /^frame (\d+) .* internal ([0-9a-f]+) output ([0-9a-f]+)$/.exec(line || '');
    return match ? { frame: Number(match[1]), internal: match[2], output: match[3] } : null;
}

// The lines of several histories against their expected ones, frame by frame in order:
// { frames, identical, firstDifference (1-based, or null), rows: [{ frame, got, expected, same }],
// line }. A frame missing on either side is a difference.
export function compareLines(got, expected) {
    const count = Math.max(got.length, expected.length);
    const rows = [];
    let identical = 0;
    let firstDifference = null;
    for (let i = 0; i < count; i++) {
        const same = got[i] !== undefined && got[i] === expected[i];
        rows.push({ frame: i + 1, got: digestsOf(got[i]), expected: digestsOf(expected[i]), same });
        if (same) {
            identical++;
        } else if (firstDifference === null) {
            firstDifference = i + 1;
        }
    }
    const line = `verify: ${identical} of ${count} frames identical` +
        (firstDifference === null ? '' : `, first difference at frame ${firstDifference}`);
    return { frames: count, identical, firstDifference, rows, line };
}
