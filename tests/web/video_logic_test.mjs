// The video's decisions that need no browser, under Node: the 60-frame run's counts and its
// length on the real module (3001 frames, as scripts/video finds it), the options refused, the
// progress line and file name, and which engines are taken as having no encoder.
//
//   node video_logic_test.mjs SITE
import { pathToFileURL } from 'node:url';
import { expect, finish } from '../support/report.mjs';

const [site] = process.argv.slice(2);
const siteUrl = pathToFileURL(`${site}/`);
const load = (name) => import(new URL(name, siteUrl));
await load('page_texts.js');
const { VERSION } = await load('site_build.js');
const { sixtyFpsElapsed, videoElapsed, encoderCheckEndsPage, findVideoCodec } = await load('video_maker.js');
const { progressText, videoFileName, durationText } = await load('video_view.js');
const { MODULE_PORTABLE, compileModule, createMemory, instantiate, startRun } = await load('holbrix_module.js');

// The counts: 16666 or 16667, adding up to whole frames of 1/60 s.
let sum = 0;
let wrong = null;
for (let k = 1; k <= 3001 && wrong === null; k++) {
    const count = sixtyFpsElapsed(k);
    sum += count;
    if ((count !== 16666 && count !== 16667) || sum !== Math.floor((k * 1e6) / 60)) {
        wrong = `frame ${k} is handed ${count} us, the counts adding up to ${sum}`;
    }
}
expect(wrong === null, wrong);

// The whole run on the module: the frame on which the demo quits is the last.
const exports = await instantiate(await compileModule(MODULE_PORTABLE), createMemory());
startRun(exports);
const run = videoElapsed(exports);
expect(run.length === 3001, `the whole run has ${run.length} frames, not 3001`);
expect(run.every((count, i) => count === BigInt(sixtyFpsElapsed(i + 1))), 'the whole run is not handed the 60-frame counts');
expect(videoElapsed(exports, { frames: 4 }).join(',') === '16666,16667,16667,16666', 'the first 4 frames');
expect(videoElapsed(exports, { elapsed: ['10000', 5n, 7] }).join(',') === '10000,5,7', 'a history as it is');
for (const [asked, refused] of [
    [{ frames: 0 }, /from 1 to 3001/], [{ frames: 3002 }, /from 1 to 3001/], [{ frames: 2.5 }, /from 1 to 3001/],
    [{ elapsed: [] }, /at least one/], [{ elapsed: ['12a'] }, /not a count/], [{ elapsed: [-1] }, /not a count/],
]) {
    let message = 'accepted';
    try {
        videoElapsed(exports, asked);
    } catch (error) {
        message = error.message;
    }
    expect(refused.test(message), `${JSON.stringify(asked)}: "${message}"`);
}

// The progress line: the time left once frames are encoded, at the slower pace.
expect(progressText({ drawn: 10, encoded: 0, total: 3001 }, 1) === 'Making the video: frame 10 of 3001 drawn, 0 encoded',
    progressText({ drawn: 10, encoded: 0, total: 3001 }, 1));
expect(progressText({ drawn: 1001, encoded: 1000, total: 3001 }, 20) ===
    'Making the video: frame 1001 of 3001 drawn, 1000 encoded, about 40 s left', progressText({ drawn: 1001, encoded: 1000, total: 3001 }, 20));
expect(durationText(65.4) === '1 min 5 s' && durationText(59.4) === '59 s', `${durationText(65.4)}, ${durationText(59.4)}`);
expect(videoFileName('video/webm') === `holbrix-${VERSION}.webm` && videoFileName('video/mp4') === `holbrix-${VERSION}.mp4`,
    `${videoFileName('video/webm')}, ${videoFileName('video/mp4')}`);
expect(/^\d+\.\d+\.\d+$/.test(VERSION), `the version "${VERSION}"`);

// Engines: WebKitGTK alone is taken as having no encoder; Node has none at all.
for (const [userAgent, ends] of [
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15', true],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36', false],
    ['Mozilla/5.0 (X11; Linux x86_64; rv:153.0) Gecko/20100101 Firefox/153.0', false],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15', false],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Mobile/15E148 Safari/604.1', false],
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Mobile Safari/537.36', false],
]) {
    expect(encoderCheckEndsPage(userAgent) === ends, `${userAgent}: ${ends ? 'not ' : ''}taken as having no encoder`);
}
expect(await findVideoCodec(1920, 1080) === null, 'Node found a video codec');

finish('video logic');
