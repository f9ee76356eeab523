// The frame check: the frame tool's lines of given runs, each dumped frame drawn by the caller
// (the page's frame call, with or without its canvas), and the lines compared.
import { frameLine, prepareFrame, startRun } from './holbrix_module.js';
import { microseconds, runElapsed } from './frame_histories.js';

// The largest frame count and frame number a run may give: a frame counter of the page.
const LARGEST_FRAME = Number.MAX_SAFE_INTEGER;

// A frame count or number given as a whole number (or its decimal digits), or null.
function wholeNumber(value) {
    if (typeof value === 'string' && /^[0-9]+$/.test(value)) {
        value = Number(value);
    }
    return Number.isSafeInteger(value) ? value : null;
}

// Each run of `runs` as checkRuns draws it: { run, frames, dump (sorted) }. Refuses what the
// frame tool refuses, before anything is drawn, with one error naming the run, the field and
// the value: no frames, a frame count that is not a whole number from 1 up, no dump, a dump
// frame below 1, beyond the run's frames or listed twice, a count of microseconds out of range.
export function validateRuns(runs) {
    if (!Array.isArray(runs)) {
        throw new Error(`check takes a list of runs, not ${JSON.stringify(runs) ?? String(runs)}`);
    }
    return runs.map((run, index) => {
        const name = `run ${index + 1}`;
        const shown = (value) => JSON.stringify(value) ?? String(value);
        if (run === null || typeof run !== 'object') {
            throw new Error(`${name} is not a run: ${shown(run)}`);
        }
        let frames;
        if (Array.isArray(run.elapsed)) {
            frames = run.elapsed.length;
            if (frames < 1) {
                throw new Error(`${name}: elapsed lists no frame`);
            }
            run.elapsed.forEach((count, i) => {
                try {
                    microseconds(count);
                } catch (error) {
                    throw new Error(`${name}: elapsed[${i}]: ${error.message}`);
                }
            });
        } else if (run.step !== undefined || run.frames !== undefined) {
            try {
                microseconds(run.step);
            } catch (error) {
                throw new Error(`${name}: step: ${error.message}`);
            }
            frames = wholeNumber(run.frames);
            if (frames === null || frames < 1 || frames > LARGEST_FRAME) {
                throw new Error(`${name}: frames must be a whole number from 1 to ${LARGEST_FRAME}: ${shown(run.frames)}`);
            }
        } else {
            throw new Error(`${name} needs elapsed: [microseconds...] or step and frames`);
        }
        if (!Array.isArray(run.dump) || run.dump.length === 0) {
            throw new Error(`${name}: dump must list at least one frame: ${shown(run.dump)}`);
        }
        const dump = [];
        for (const given of run.dump) {
            const frame = wholeNumber(given);
            if (frame === null || frame < 1) {
                throw new Error(`${name}: dump frame ${shown(given)} is not a whole number from 1 up`);
            }
            if (frame > frames) {
                throw new Error(`${name}: dump frame ${frame} is beyond the run's ${frames} frame${frames === 1 ? '' : 's'}`);
            }
            if (dump.includes(frame)) {
                throw new Error(`${name}: dump lists frame ${frame} twice`);
            }
            dump.push(frame);
        }
        return { run, frames, dump: dump.sort((a, b) => a - b) };
    });
}

// For each run, from a new start: every frame's steps, the frames in `dump` drawn by
// `draw(elapsedMicroseconds, k)` (which resolves what the frame's steps answered: true when the
// run is over), the others only prepared, and the dumped frames' lines as the frame tool prints
// them. `sha256hex` hashes a view of the shared memory. Runs validateRuns refuses draw nothing.
export async function checkRuns({ exports, memory, draw, sha256hex }, runs) {
    const lines = [];
    for (const { run, frames, dump } of validateRuns(runs)) {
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
