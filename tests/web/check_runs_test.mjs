// holbrix.check's runs refused as render-frames refuses its options: one error naming the run,
// the field and the value, and nothing drawn; the runs it takes drawn as before.
//
//   node check_runs_test.mjs SITE
import { pathToFileURL } from 'node:url';
import { expect, finish } from '../support/report.mjs';

const [site] = process.argv.slice(2);
const { checkRuns } = await import(new URL('frame_check.js', pathToFileURL(`${site}/`)));

// A module's exports that count what is asked of them, and a draw that counts its frames.
function fakeDemo() {
    const calls = { start: 0, prepare: 0, draw: 0 };
    const exports = {
        holbrix_start: () => { calls.start++; return 0; },
        holbrix_prepare_frame: () => { calls.prepare++; return 0; },
        holbrix_output_width: () => 2, holbrix_output_height: () => 1, holbrix_internal_width: () => 1,
        holbrix_internal_height: () => 1, holbrix_max_workers: () => 0, holbrix_scene_count: () => 3,
        holbrix_demo_end: () => 0,
        holbrix_camera: () => 0, holbrix_internal_pixels: () => 0, holbrix_output_pixels: () => 0,
        holbrix_clock: () => 0, holbrix_scene: () => 0,
    };
    const memory = { buffer: new ArrayBuffer(64) };
    const draw = async () => { calls.draw++; return false; };
    return { calls, demo: { exports, memory, draw, sha256hex: async () => '00' } };
}

// [runs, the error it must give (null: taken), the lines a taken one gives]
const CASES = [
    [[{ elapsed: [10000, 20000, 30000], dump: [5] }], /run 1: dump frame 5 is beyond the run's 3 frames/],
    [[{ step: 10000, frames: 3, dump: [1, 4] }], /run 1: dump frame 4 is beyond the run's 3 frames/],
    [[{ step: 10000, frames: 3, dump: [0, -1, 1] }], /run 1: dump frame 0 is not a whole number from 1 up/],
    [[{ step: 10000, frames: 3, dump: [-1] }], /run 1: dump frame -1 is not a whole number from 1 up/],
    [[{ step: 10000, frames: 3, dump: [1.5] }], /run 1: dump frame 1\.5 is not/],
    [[{ step: 10000, frames: 3, dump: [2, 2] }], /run 1: dump lists frame 2 twice/],
    [[{ step: 10000, frames: -5, dump: [1] }], /run 1: frames must be a whole number from 1 to \d+: -5/],
    [[{ step: 10000, frames: 0, dump: [1] }], /run 1: frames must be a whole number from 1 to \d+: 0/],
    [[{ step: 10000, frames: 2.5, dump: [1] }], /run 1: frames must be a whole number .*: 2\.5/],
    [[{ step: 10000, frames: 2 ** 60, dump: [1] }], /run 1: frames must be a whole number .*: 1152921504606847000/],
    [[{ step: 10000, frames: 'ten', dump: [1] }], /run 1: frames must be a whole number .*: "ten"/],
    [[{ step: 10000, dump: [1] }], /run 1: frames must be a whole number/],
    [[{ step: -1, frames: 3, dump: [1] }], /run 1: step: -1 is not a count of microseconds/],
    [[{ elapsed: [], dump: [1] }], /run 1: elapsed lists no frame/],
    [[{ elapsed: [10, 'x'], dump: [1] }], /run 1: elapsed\[1\]: x is not a count of microseconds/],
    [[{ step: 10000, frames: 3 }], /run 1: dump must list at least one frame/],
    [[{ step: 10000, frames: 3, dump: [] }], /run 1: dump must list at least one frame/],
    [[{ dump: [1] }], /run 1 needs elapsed/],
    [[null], /run 1 is not a run/],
    [{ step: 10000, frames: 3, dump: [1] }, /check takes a list of runs/],
    // A fault in a later run: the first is not drawn either.
    [[{ step: 10000, frames: 3, dump: [1] }, { elapsed: [1, 2], dump: [3] }], /run 2: dump frame 3 is beyond the run's 2 frames/],
    // Taken: counts as numbers or decimal strings, the dump in any order.
    [[{ step: '10000', frames: '3', dump: [3, '1'] }], null, 2],
    [[{ elapsed: [10000, '20000'], dump: [2] }, { step: 5, frames: 1, dump: [1] }], null, 2],
];

for (const [runs, error, lines] of CASES) {
    const { calls, demo } = fakeDemo();
    const name = JSON.stringify(runs);
    let thrown = null;
    let got = null;
    try {
        got = await checkRuns(demo, runs);
    } catch (caught) {
        thrown = caught;
    }
    if (error) {
        expect(thrown !== null && error.test(thrown.message), `${name}: ${thrown ? `"${thrown.message}"` : `taken (${got?.length} lines)`}, not ${error}`);
        expect(thrown?.message.split('\n').length === 1, `${name}: the error is not one line`);
        expect(calls.start === 0 && calls.draw === 0 && calls.prepare === 0, `${name}: refused after ${JSON.stringify(calls)}`);
    } else {
        expect(thrown === null && got.length === lines, `${name}: ${thrown ? thrown.message : `${got.length} lines`}, not ${lines} lines`);
    }
}

finish(`check runs, ${CASES.length} cases`);
