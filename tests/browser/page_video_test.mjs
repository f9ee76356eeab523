// "Save a video" in a browser engine. The frames handed to the encoder are watched from outside
// the page's scripts (VideoFrame and VideoEncoder.encode wrapped), hashed as the frame lines hash
// the output words, and held in the order the encoder got them to the checked-in lines
// (threaded_frames, as a history the video is asked for) and to the page's check of the
// 60-frame run; the file is read back with the muxer (its codec, size, packets and their
// times). The live run is ended while the video is made and comes back with Play again; the
// button and V start it, its Cancel button and Escape stop it. With --whole: the whole run,
// started with V, saved under the build's version, its size and time printed.
//
//   node page_video_test.mjs ENGINE SITE ROOT [--whole]
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { openSession } from '../../tools/web/session.mjs';
import { browserOptions } from './browser_options.mjs';
import { expect, finish, guarded } from '../support/report.mjs';

const options = browserOptions(process.argv.slice(2).filter((arg) => arg !== '--whole'),
    'node page_video_test.mjs ENGINE SITE ROOT [--whole]');
const whole = process.argv.includes('--whole');
const [site, root] = options.positional;
const name = `video${whole ? ' (whole run)' : ''}, ${options.label}`;
const { VERSION } = await import(pathToFileURL(path.resolve(site, 'site_build.js')).href);

// The microseconds of frame k of the 60-frame run, as scripts/video hands them.
const sixty = (k) => Math.floor((k * 1e6) / 60) - Math.floor(((k - 1) * 1e6) / 60);
const UNSUPPORTED = 'This browser cannot save a video: it has no WebCodecs video encoder for 1920×1080.';
const outputOf = (line) => / output ([0-9a-f]{64})$/.exec(line)[1];

// In the page: VideoFrame and the encoder's encode wrapped, so that every frame the encoder
// is given is known by its place, timestamp, format and (for the places in `keep`, or all) the
// SHA-256 of the words it was made from, copied when it was made.
const watchEncoderInput = (keep) => {
    const Original = window.originalVideoFrame ||= window.VideoFrame;
    const encode = window.originalEncode ||= VideoEncoder.prototype.encode;
    const hex = (digest) => Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
    const made = [];
    const order = [];
    const records = new WeakMap();
    window.encoderInput = { made, order };
    window.VideoFrame = class extends Original {
        constructor(data, init) {
            super(data, init);
            const record = { n: made.length + 1, timestamp: init?.timestamp, format: init?.format, digest: null };
            if (!keep || keep.includes(record.n)) {
                record.digest = crypto.subtle.digest('SHA-256', new Uint8Array(data.buffer ?? data, data.byteOffset ?? 0, data.byteLength).slice()).then(hex);
            }
            made.push(record);
            records.set(this, record);
        }
    };
    VideoEncoder.prototype.encode = function (frame, ...rest) {
        order.push(records.get(frame) ?? { n: 0 });
        return encode.call(this, frame, ...rest);
    };
};

// In the page: what the encoder was given, in its order; and the file read back.
const encoderInputAndFile = async (blob) => {
    const given = await Promise.all(window.encoderInput.order.map(async (record) => ({
        n: record.n, timestamp: record.timestamp, format: record.format, sha256: record.digest ? await record.digest : null,
    })));
    const muxer = await import(new URL('mediabunny/mediabunny.min.js', location.href).href);
    const input = new muxer.Input({ source: new muxer.BlobSource(blob), formats: muxer.ALL_FORMATS });
    const track = await input.getPrimaryVideoTrack();
    const times = [];
    for await (const packet of new muxer.EncodedPacketSink(track).packets()) {
        times.push(Math.round(packet.timestamp * 1e6));
    }
    const file = {
        type: blob.type, size: blob.size, format: (await input.getFormat()).name, codec: track.codec,
        width: track.displayWidth, height: track.displayHeight, times,
    };
    return { given, file };
};

// In the page: makeVideo(options) with the encoder's input watched; what the page showed
// while it worked, what the encoder was given and the file.
const videoInPage = async (watch, keep, videoOptions) => {
    (0, eval)(`(${watch})`)(keep);
    const during = [];
    const blob = await window.holbrix.makeVideo({
        ...videoOptions,
        onProgress: ({ drawn }) => {
            if (drawn === 1) {
                during.push({ state: window.holbrix.state, again: !document.getElementById('again').hidden,
                    box: document.getElementById('video').hidden ? '' : window.holbrix.video.line });
            }
        },
    });
    return { during, ...await window.encoderInputAndFile(blob) };
};

// The encoder's input and the file against the frames' lines and their microseconds.
function checkVideo(what, { during, given, file }, lines, counts) {
    expect(during.length === 1 && during[0].state === 'ended' && !during[0].again && /frame 1 of/.test(during[0].box),
        `${what}: while it was made the page showed ${JSON.stringify(during)}`);
    expect(given.length === lines.length, `${what}: the encoder was given ${given.length} frames, not ${lines.length}`);
    let shownAt = 0;
    for (let i = 0; i < lines.length; i++) {
        const frame = given[i] || {};
        const wanted = outputOf(lines[i]);
        expect(frame.sha256 === wanted && frame.format === 'BGRX',
            `${what}: the encoder's frame ${i + 1} (VideoFrame ${frame.n} made, ${frame.format}) hashes to ${frame.sha256}, not frame ${i + 1}'s output ${wanted}`);
        expect(frame.timestamp === shownAt, `${what}: the encoder's frame ${i + 1} is at ${frame.timestamp} us, not ${shownAt}`);
        shownAt += counts[i];
    }
    const sorted = [...file.times].sort((a, b) => a - b);
    expect(file.width === 1920 && file.height === 1080 && file.times.length === lines.length,
        `${what}: the file is ${file.width}x${file.height} with ${file.times.length} packets, not 1920x1080 with ${lines.length}`);
    expect(Math.abs(sorted[sorted.length - 1] - (shownAt - counts[counts.length - 1])) <= 1000,
        `${what}: the file's last frame is at ${sorted[sorted.length - 1]} us, not ${shownAt - counts[counts.length - 1]}`);
    expect(file.type === 'video/webm' ? file.format === 'WebM' : file.format === 'MP4',
        `${what}: a ${file.type} Blob holds ${file.format}`);
    console.log(`${what}: ${given.length} frames equal their lines; ${file.format} ${file.codec}, ${file.size} bytes`);
}

// Waits for the video to reach `state` (holbrix.video.state).
const videoState = (session, state, timeoutMs) => session.waitFor(`the video ${state}`,
    (wanted) => window.holbrix.video?.state === wanted, timeoutMs, state);

let session = null;
await guarded(async () => {
    session = await openSession({ engine: options.engine, site, isolation: options.isolation, env: options.env });
    console.log(`${name}: ${session.version}`);
    expect(await session.waitForStart() !== 'failed', `the page failed: ${await session.pageState()}`);
    await session.evaluate((text) => {
        window.encoderInputAndFile = (0, eval)(`(${text})`);
    }, encoderInputAndFile.toString());
    await session.waitFor('the live run', () => window.holbrix.counters.frames > 5, 60000);

    if (options.engine === 'webkit') {
        // No encoder to use (its check would end the page): the control says so in one line,
        // and the run goes on.
        const refused = await session.evaluate(() => window.holbrix.makeVideo().then(() => 'made', (error) => error.message));
        expect(refused === UNSUPPORTED, `makeVideo in WebKitGTK: "${refused}"`);
        await session.key('v');
        const after = await session.waitFor('the line', () => !document.getElementById('video').hidden && {
            line: document.getElementById('video').textContent, state: window.holbrix.state, frames: window.holbrix.counters.frames,
            again: !document.getElementById('again').hidden, video: window.holbrix.video.state,
        }, 10000);
        expect(after.line.startsWith(UNSUPPORTED) && after.video === 'unsupported' && !after.again && after.state !== 'ended',
            `after V in WebKitGTK: ${JSON.stringify(after)}`);
        await session.waitFor('the run going on', (frames) => window.holbrix.counters.frames > frames + 5, 30000, after.frames);
        return;
    }

    if (whole) {
        // V starts the whole run; the file is saved under the build's version.
        await session.evaluate((watch) => {
            (0, eval)(`(${watch})`)([1, 1501, 3001]);
            window.saved = [];
            HTMLAnchorElement.prototype.click = function () {
                window.saved.push({ name: this.download, href: this.href });
            };
        }, watchEncoderInput.toString());
        const started = Date.now();
        await session.key('v');
        // Chromium's whole video takes about 35 s: failing within ctest's 900 s says the page's
        // state; Firefox's encoder, run by hand, may take many minutes.
        await videoState(session, 'done', options.engine === 'chromium' ? 600000 : 1500000);
        const seconds = (Date.now() - started) / 1000;
        const result = await session.evaluate(async () => {
            const [{ name: saved, href }] = window.saved;
            const blob = await (await fetch(href)).blob();
            return { saved, line: window.holbrix.video.line, ...await window.encoderInputAndFile(blob) };
        });
        expect(result.saved === `holbrix-${VERSION}.webm`, `saved as ${result.saved}`);
        const counts = Array.from({ length: 3001 }, (_, i) => sixty(i + 1));
        expect(result.given.length === 3001 && result.file.times.length === 3001,
            `the whole run gave the encoder ${result.given.length} frames and the file ${result.file.times.length}, not 3001`);
        const lines = await session.evaluate((run) => window.holbrix.check([run]),
            { elapsed: counts.map(String), dump: [1, 1501, 3001] });
        for (const [i, k] of [1, 1501, 3001].entries()) {
            expect(result.given[k - 1]?.sha256 === outputOf(lines[i]), `frame ${k} of the whole run differs from its line ${lines[i]}`);
        }
        console.log(`${name}: ${result.line}`);
        console.log(`${name}: the whole run in ${seconds.toFixed(1)} s, ${result.file.size} bytes (${(result.file.size / 1e6).toFixed(1)} MB), ${result.file.codec}`);
        return;
    }

    // A history of the frame tool, every frame against its checked-in line.
    const counts = readFileSync(`${root}/tests/render/threaded_frames.us`, 'utf8').trim().split('\n').map(Number);
    const lines = readFileSync(`${root}/tests/render/threaded_frames_expected.txt`, 'utf8').trim().split('\n');
    checkVideo('threaded_frames.us', await session.evaluate(videoInPage, watchEncoderInput.toString(), null,
        { elapsed: counts.map(String) }), lines, counts);
    expect(await session.evaluate(() => !document.getElementById('again').hidden && !document.getElementById('video-save').hidden),
        'Play again and Save a video are not both shown after the video');

    // The first frames of the 60-frame run, against the page's own check of them.
    const sixtyCounts = [1, 2, 3, 4].map(sixty);
    const sixtyLines = await session.evaluate((run) => window.holbrix.check([run]), { elapsed: sixtyCounts.map(String), dump: [1, 2, 3, 4] });
    checkVideo('the 60-frame run', await session.evaluate(videoInPage, watchEncoderInput.toString(), null, { frames: 4 }),
        sixtyLines, sixtyCounts);

    // The button starts the whole run and Cancel stops it; V starts it and Escape stops it.
    for (const [start, stop] of [['#video-save', '#video-action'], ['v', 'Escape']]) {
        await (start.startsWith('#') ? session.click(start) : session.key(start));
        await session.waitFor('frames of the video', () => window.holbrix.video.drawn >= 3, 60000);
        const during = await session.evaluate(() => ({ total: window.holbrix.video.total, again: !document.getElementById('again').hidden }));
        expect(during.total === 3001 && !during.again, `${start}: a video of ${during.total} frames, Play again ${during.again ? 'shown' : 'hidden'}`);
        await (stop.startsWith('#') ? session.click(stop) : session.key(stop));
        await videoState(session, 'cancelled', 30000);
        const after = await session.evaluate(() => ({
            line: window.holbrix.video.line, again: !document.getElementById('again').hidden, state: window.holbrix.state,
        }));
        expect(after.line === 'The video was cancelled; nothing was saved.' && after.again && after.state === 'ended',
            `${start} then ${stop}: ${JSON.stringify(after)}`);
    }

    // makeVideo's signal: aborted after 3 frames, the video is refused with an AbortError.
    const aborted = await session.evaluate(async () => {
        const controller = new AbortController();
        const outcome = await window.holbrix.makeVideo({
            frames: 200, signal: controller.signal,
            onProgress: ({ drawn }) => drawn === 3 && controller.abort(),
        }).then(() => 'made', (error) => error.name);
        return { outcome, video: window.holbrix.video.state, drawn: window.holbrix.video.drawn };
    });
    expect(aborted.outcome === 'AbortError' && aborted.video === 'cancelled' && aborted.drawn < 10,
        `makeVideo aborted by its signal: ${JSON.stringify(aborted)}`);

    // Play again: the live run from its first frame.
    await session.click('#again');
    await session.waitFor('the live run again', () => window.holbrix.state !== 'ended' && window.holbrix.counters.frames >= 5, 30000);
    expect(await session.evaluate(() => document.getElementById('video-save').hidden), 'Save a video is shown while the run goes on');
}, async () => session && session.close());
finish(name);
