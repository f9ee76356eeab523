// The run watched, kept and replayed, in Chromium: a live run of a few seconds saved as its
// history (a first comment line naming the version and commit, then one count a frame, every
// frame), the frame tool's line of its last frame from that history, the page's replay of it
// from ?run= and of a part of it dropped on the page, all held to the live run's last frame; the
// replay no faster than the run's recorded pace; ?run= of another host refused with a notice.
//
//   node run_history_test.mjs SITE RENDER_FRAMES
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { startServer } from '../../tools/web/serve.mjs';
import { launchChromiumBrowser } from '../../tools/web/engines/chromium.mjs';
import { until } from './page_poll.mjs';
import { expect, finish, guarded } from '../support/report.mjs';

const [site, tool] = process.argv.slice(2);
if (!site || !tool) {
    console.error('usage: node run_history_test.mjs SITE RENDER_FRAMES');
    process.exit(2);
}
const VIEWPORT = { width: 640, height: 360, deviceScaleFactor: 1 };
// The live run's length: enough frames to cross a few of the pacer's decisions, short enough
// for the quick suite.
const LIVE_FRAMES = 150;
const DROPPED_FRAMES = 40;
const { VERSION, COMMIT } = await import(path.resolve(site, 'site_build.js'));

// The frame tool's line of frame N of the history file.
async function toolLine(file, frames) {
    const { stdout } = await promisify(execFile)(tool, ['--us-file', file, '--frames', String(frames), '--dump', String(frames)]);
    return stdout.trim();
}

const ended = (frames) => window.holbrix?.state === 'ended' && window.holbrix.counters.frames === frames;

let browser = null;
let server = null;
let root = null;
await guarded(async () => {
    root = await fs.mkdtemp(path.join(os.tmpdir(), 'holbrix-run-history-'));
    await fs.cp(site, path.join(root, 'demo'), { recursive: true });
    ({ server } = await startServer({ root }));
    const address = `http://127.0.0.1:${server.address().port}/demo/`;
    browser = await launchChromiumBrowser({ viewport: VIEWPORT, args: ['--disable-features=BackForwardCache'] });
    const page = await browser.newPage();
    await page.goto(address, { waitUntil: 'load' });
    await page.bringToFront();

    // The live run, watched for LIVE_FRAMES frames, then ended: its last frame and its history.
    await until(page, 'the live run', 60, (frames) => window.holbrix?.counters.frames >= frames, LIVE_FRAMES);
    const liveLine = await page.evaluate(() => window.holbrix.lastFrameLine());
    const live = await page.evaluate(() => ({ text: window.holbrix.runHistory(), frames: window.holbrix.counters.frames,
        saveShown: !document.getElementById('save-run').hidden }));
    const lines = live.text.split('\n');
    expect(lines[0].startsWith(`# holbrix ${VERSION} ${COMMIT}`), `the history's first line "${lines[0]}" does not name ${VERSION} ${COMMIT}`);
    expect(lines.at(-1) === '' && lines.slice(1, -1).every((line) => /^[0-9]+$/.test(line)),
        'the history is not one count a line after its comment, ended by a newline');
    const counts = lines.slice(1, -1).map(Number);
    expect(counts.length === live.frames, `the history has ${counts.length} counts for the ${live.frames} frames drawn`);
    expect(/^frame \d+ clock /.test(liveLine ?? '') && liveLine.startsWith(`frame ${live.frames} `),
        `the live run's last line "${liveLine}" is not frame ${live.frames}'s`);
    expect(live.saveShown, '"Save this run" is not shown once the run is over');

    // The frame tool draws the same last frame from the saved history.
    const saved = path.join(root, 'demo', 'saved-run.us');
    await fs.writeFile(saved, live.text);
    expect(await toolLine(saved, counts.length) === liveLine, 'the frame tool\'s line of the saved run is not the live run\'s');

    // ?run= replays it at its recorded pace, to the same last frame, and keeps the same history.
    const recordedMs = counts.reduce((sum, count) => sum + count, 0) / 1000;
    const replay = await browser.newPage();
    await replay.bringToFront();
    const started = Date.now();
    await replay.goto(`${address}?run=saved-run.us`, { waitUntil: 'load' });
    await until(replay, 'the replay from ?run=', 60 + recordedMs / 1000, ended, counts.length);
    const tookMs = Date.now() - started;
    expect(tookMs >= recordedMs - 20, `the replay of ${recordedMs.toFixed(0)} ms of frames took ${tookMs} ms: faster than the run`);
    const replayed = await replay.evaluate(async () => ({
        line: await window.holbrix.lastFrameLine(), text: window.holbrix.runHistory(),
        notice: window.holbrix.notice, replay: window.holbrix.replay,
    }));
    expect(replayed.line === liveLine, `the replayed last line "${replayed.line}" is not the live run's "${liveLine}"`);
    expect(replayed.text === live.text, 'the replay\'s history is not the saved one');
    expect(replayed.replay?.frames === counts.length && /saved-run\.us/.test(replayed.notice),
        `the replay is not said: ${JSON.stringify(replayed)}`);

    // A part of the run dropped on the page: replayed from its first frame, as the tool draws it.
    const part = [lines[0], ...counts.slice(0, DROPPED_FRAMES)].join('\n') + '\n';
    const partFile = path.join(root, 'part.us');
    await fs.writeFile(partFile, part);
    const partLine = await toolLine(partFile, DROPPED_FRAMES);
    await replay.evaluate((text) => {
        const data = new DataTransfer();
        data.items.add(new File([text], 'part.us', { type: 'text/plain' }));
        window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, part);
    await until(replay, 'the dropped run', 60, (frames) => window.holbrix?.replay?.name === 'part.us' &&
        window.holbrix.state === 'ended' && window.holbrix.counters.frames === frames, DROPPED_FRAMES);
    const droppedLine = await replay.evaluate(() => window.holbrix.lastFrameLine());
    expect(droppedLine === partLine, `the dropped run's last line "${droppedLine}" is not the tool's "${partLine}"`);

    // A file the page cannot read is refused with a line, and the run goes on.
    await replay.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(new File(['10000\nnot a count\n'], 'bad.us'));
        window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await until(replay, 'the bad file\'s line', 10, () => /bad\.us could not be replayed \(line 2 /.test(window.holbrix?.notice));

    // Play again after a replay plays the live run, and says no replay any more.
    await replay.evaluate(() => document.getElementById('again').click());
    const afterReplay = await until(replay, 'the live run after the replay', 30,
        () => window.holbrix?.counters.frames > 2 && { state: window.holbrix.state, replay: window.holbrix.replay });
    expect(afterReplay.replay === null, `the live run after a replay still says it replays ${JSON.stringify(afterReplay.replay)}`);

    // Another host's file is not fetched: a notice line, and the live run.
    const other = await browser.newPage();
    await other.bringToFront();
    await other.goto(`${address}?run=${encodeURIComponent('http://example.invalid/run.us')}`, { waitUntil: 'load' });
    const refused = await until(other, 'the refusal', 30, () => window.holbrix?.state === 'active' && window.holbrix.notice);
    expect(/not on this page's host/.test(refused) && (await other.evaluate(() => window.holbrix.replay)) === null,
        `?run= of another host: notice "${refused}"`);
}, async () => {
    await browser?.close();
    if (server) {
        server.closeAllConnections();
        await new Promise((resolve) => server.close(resolve));
    }
    if (root) {
        await fs.rm(root, { recursive: true, force: true });
    }
});
finish('run history');
