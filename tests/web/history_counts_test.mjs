// Counts of microseconds beyond JavaScript's exact numbers, read by the page as the frame tool
// reads them: a history file with counts at 2^53 + 1, just past a clock step as a rounded number
// would land, and 2^64 - 1, read by the page's own reader and drawn on its thread, must give the
// frame tool's lines for the same file, line for line.
//
//   node history_counts_test.mjs SITE FRAME_TOOL
// FRAME_TOOL is render-frames of the host-release build.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { expect, finish, guarded } from '../support/report.mjs';
import { sha256hex } from '../support/sha256_hex.mjs';

const [site, tool] = process.argv.slice(2);
if (!site || !tool) {
    console.error('usage: node history_counts_test.mjs SITE FRAME_TOOL');
    process.exit(2);
}
if (!existsSync(tool)) {
    console.log(`FAIL: no frame tool at ${tool} (cmake --preset host-release && cmake --build build/host-release --target render-frames)`);
    process.exit(1);
}
const siteUrl = pathToFileURL(`${site}/`);
const { MODULE_PORTABLE, compileModule, createMemory, instantiate, startRun } = await import(new URL('holbrix_module.js', siteUrl));
const { createFrameJobs } = await import(new URL('frame_jobs.js', siteUrl));
const { checkRuns } = await import(new URL('frame_check.js', siteUrl));
const { historiesFromTexts } = await import(new URL('frame_histories.js', siteUrl));

// Nine frames (the threaded history's length), CR LF line ends as a Windows editor leaves them.
// 9007199255000015 is odd: as a Number it becomes ...016, one step further on the clock.
const COUNTS = ['10000', '9007199254740993', '10000', '9007199255000015', '10000', '18446744073709551615', '10000', '0', '10000'];
const text = COUNTS.map((count) => `${count}\r\n`).join('');

const folder = mkdtempSync(path.join(tmpdir(), 'history-counts-'));
await guarded(async () => {
    const usFile = path.join(folder, 'counts.us');
    writeFileSync(usFile, text);
    const toolLines = execFileSync(tool, ['--us-file', usFile, '--frames', String(COUNTS.length), '--dump', '1,2,3,4,5,6,7,8,9'],
        { encoding: 'utf8' }).split('\n').filter((line) => line !== '');

    // The page's reader, as ?verify takes the threaded history's file.
    const [history] = historiesFromTexts({
        'threaded_frames.us': text, 'threaded_frames_expected.txt': '', 'render_frames_expected.txt': '',
    });
    const module = await compileModule(MODULE_PORTABLE);
    const memory = createMemory();
    const exports = await instantiate(module, memory);
    startRun(exports);
    const frameJobs = await createFrameJobs({ module, memory, exports, count: 0, startWorker: null, onLateFailure: () => {} });
    const pageLines = await checkRuns({ exports, memory, draw: (elapsed) => frameJobs.drawFrame(elapsed), sha256hex }, history.runs);
    frameJobs.close();

    expect(toolLines.length === COUNTS.length && pageLines.length === COUNTS.length,
        `${toolLines.length} lines from the frame tool and ${pageLines.length} from the page, not ${COUNTS.length}`);
    for (let i = 0; i < Math.max(toolLines.length, pageLines.length); i++) {
        expect(toolLines[i] === pageLines[i], `frame ${i + 1} (${COUNTS[i]} us):\n  frame tool ${toolLines[i]}\n  page       ${pageLines[i]}`);
    }
}, async () => rmSync(folder, { recursive: true, force: true }));
finish(`history counts, ${COUNTS.length} lines of the page and the frame tool`);
