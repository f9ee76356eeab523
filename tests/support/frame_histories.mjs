// The checked-in histories for the tests that run outside the page (the browser tests): the
// page's own reader (web/page/frame_histories.js) on the files of the source tree.
import { readFileSync } from 'node:fs';
import { historiesFromTexts, runsForJson } from '../../web/page/frame_histories.js';

// Where the build takes each history file from.
const SOURCES = {
    'threaded_frames.us': 'tests/render/threaded_frames.us',
    'threaded_frames_expected.txt': 'tests/render/threaded_frames_expected.txt',
    'render_frames_expected.txt': 'tests/tools/render_frames_expected.txt',
};

// Each history with `expected`, the path of the file its lines must equal, and `runs`, as the
// page's check() takes them through a driver (the counts as decimal strings).
export function histories(root) {
    const texts = Object.fromEntries(Object.entries(SOURCES).map(([name, file]) => [name, readFileSync(`${root}/${file}`, 'utf8')]));
    return historiesFromTexts(texts).map((history) => ({ ...history, runs: runsForJson(history.runs), expected: `${root}/${SOURCES[history.name]}` }));
}
