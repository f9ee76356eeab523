// A video of the run made on the page: each frame drawn with the page's threads (the live
// run's own frame call), its output colour words handed as they are to WebCodecs'
// VideoEncoder, and the encoded frames muxed into a WebM (or MP4) file by mediabunny, which
// the build puts beside the page (mediabunny/, with its licence) and which is loaded only here.
import { demoFacts, memoryView, prepareFrame, startRun } from './holbrix_module.js';
import { drawAndPresent } from './page_frame.js';
import { microseconds } from './frame_histories.js';

export const FRAMES_PER_SECOND = 60;
export const MUXER_ADDRESS = './mediabunny/mediabunny.min.js';

// The codecs tried, best first: VP9 keeps the terrain's edges at the smallest size; an engine
// without it may have VP8 or AV1 for WebM, or H.264 for MP4. The bitrate is high enough that
// the edges stay sharp at 1920x1080 and 60 frames a second.
const CODECS = [
    { codec: 'vp09.00.41.08', muxerCodec: 'vp9', container: 'webm', name: 'VP9' },
    { codec: 'vp09.00.40.08', muxerCodec: 'vp9', container: 'webm', name: 'VP9' },
    { codec: 'vp8', muxerCodec: 'vp8', container: 'webm', name: 'VP8' },
    { codec: 'avc1.64002a', muxerCodec: 'avc', container: 'mp4', name: 'H.264' },
    { codec: 'av01.0.09M.08', muxerCodec: 'av1', container: 'webm', name: 'AV1' },
];
export const BITRATE = 16_000_000;
// A key frame every two seconds, so that a player can seek.
const KEY_FRAME_INTERVAL = 2 * FRAMES_PER_SECOND;
// Frames waiting in the encoder at most: the page draws ahead of it no further.
const ENCODE_QUEUE = 4;

// The microseconds handed to frame k (from 1) of a run at 60 frames a second: 16666 or 16667,
// so that the demo clock advances exactly as the frame tool's 60-frame history does.
export function sixtyFpsElapsed(k) {
    return Math.floor((k * 1e6) / FRAMES_PER_SECOND) - Math.floor(((k - 1) * 1e6) / FRAMES_PER_SECOND);
}

function encoderConfig(choice, width, height, bitrate) {
    return {
        codec: choice.codec, width, height, bitrate, framerate: FRAMES_PER_SECOND,
        bitrateMode: 'variable', latencyMode: 'quality',
        ...(choice.muxerCodec === 'avc' ? { avc: { format: 'avc' } } : {}),
    };
}

// WebKitGTK (WebKit on Linux: Safari runs on Apple's systems alone) has a VideoEncoder whose
// isConfigSupported ends the page's process, whatever the codec (seen in WebKitGTK 2.50 with
// GStreamer's base and good plugins): it is taken as having none.
export function encoderCheckEndsPage(userAgent) {
    return /AppleWebKit/.test(userAgent) && /Linux/.test(userAgent) && !/Chrome|Chromium|Firefox|Android/.test(userAgent);
}

// The first codec this engine encodes at `width` x `height`: { ...choice, config }, or null
// where there is no VideoEncoder or none of the codecs.
export async function findVideoCodec(width, height, bitrate = BITRATE) {
    if (typeof globalThis.VideoEncoder !== 'function' || typeof globalThis.VideoFrame !== 'function' ||
        encoderCheckEndsPage(globalThis.navigator?.userAgent ?? '')) {
        return null;
    }
    for (const choice of CODECS) {
        const config = encoderConfig(choice, width, height, bitrate);
        try {
            const { supported } = await VideoEncoder.isConfigSupported(config);
            if (supported) {
                return { ...choice, config };
            }
        } catch {
            // a codec string the engine does not parse: the next one
        }
    }
    return null;
}

// The microseconds of each frame of the video, as BigInts: `elapsed` (a history, one count a frame) as it
// is; otherwise the 60-frame run to the frame on which the demo quits, or its first `frames`.
// Finding the quit frame runs the frames' steps alone from a new start.
export function videoElapsed(exports, { elapsed, frames } = {}) {
    if (elapsed !== undefined) {
        if (!Array.isArray(elapsed) || elapsed.length === 0) {
            throw new Error('elapsed must be a list of at least one count of microseconds');
        }
        return elapsed.map((count) => microseconds(count));
    }
    const limit = (Math.ceil(demoFacts(exports).demoEnd / 65536) + 1) * FRAMES_PER_SECOND;
    startRun(exports);
    let runFrames = 0;
    for (let k = 1; k <= limit && runFrames === 0; k++) {
        if (prepareFrame(exports, sixtyFpsElapsed(k))) {
            runFrames = k;
        }
    }
    if (runFrames === 0) {
        throw new Error(`the run did not end within ${limit} frames`);
    }
    if (frames !== undefined && !(Number.isInteger(frames) && frames >= 1 && frames <= runFrames)) {
        throw new Error(`frames must be a whole number from 1 to ${runFrames}`);
    }
    return Array.from({ length: frames ?? runFrames }, (_, i) => BigInt(sixtyFpsElapsed(i + 1)));
}

function cancelled() {
    return new DOMException('the video was cancelled', 'AbortError');
}

// Draws and encodes the frames of `elapsed` from a new start of the run, on the page's demo
// (its exports, memory, frameJobs and presenter: each frame is shown on the canvas too), with
// the codec `choice` (findVideoCodec's). Frame k is shown from the sum of the counts before it.
// `frameRate` (a video of whole frames at that rate: its times are kept to them) goes into the
// file; `onProgress({ drawn, encoded, total })` hears of every frame; `signal` (an AbortSignal) and
// `interrupted()` (true when something else started a run) stop it with an AbortError.
// Resolves the file as a Blob.
export async function recordVideo(demo, choice, elapsed, { frameRate, onProgress = () => {}, signal, interrupted = () => false } = {}) {
    const { exports, memory } = demo;
    const { outputWidth, outputHeight, outputBytes } = demoFacts(exports);
    // The muxer is not among the files kept for offline use: without the host there is none.
    const mediabunny = await import(MUXER_ADDRESS).catch((error) => {
        throw new Error(`its muxer, which is not kept for offline use, did not load from the host: ${error?.message || error}`);
    });
    const webm = choice.container === 'webm';
    const target = new mediabunny.BufferTarget();
    const output = new mediabunny.Output({
        format: webm ? new mediabunny.WebMOutputFormat() : new mediabunny.Mp4OutputFormat({ fastStart: 'in-memory' }),
        target,
    });
    const source = new mediabunny.EncodedVideoPacketSource(choice.muxerCodec);
    output.addVideoTrack(source, frameRate ? { frameRate } : {});
    await output.start();

    const total = elapsed.length;
    let encoded = 0;
    let failure = null;
    // The packets go to the muxer one after another, in the order the encoder gives them.
    let muxing = Promise.resolve();
    const encoder = new VideoEncoder({
        output: (chunk, meta) => {
            encoded++;
            muxing = muxing.then(() => source.add(mediabunny.EncodedPacket.fromEncodedChunk(chunk), meta));
            muxing.catch((error) => {
                failure ||= error;
            });
        },
        error: (error) => {
            failure ||= error;
        },
    });
    const stopIfAsked = () => {
        if (failure) {
            throw failure;
        }
        if (signal?.aborted || interrupted()) {
            throw cancelled();
        }
    };
    // The colour words, blue, green, red and a top byte, copied out of the shared memory (a
    // VideoFrame takes no view of it); each VideoFrame copies them in turn.
    const words = new Uint8Array(outputBytes);
    try {
        encoder.configure(choice.config);
        startRun(exports);
        let shownAt = 0;
        for (let k = 1; k <= total; k++) {
            stopIfAsked();
            await drawAndPresent(demo, elapsed[k - 1]);
            words.set(memoryView(memory, exports.holbrix_output_pixels(), outputBytes));
            const duration = Number(elapsed[k - 1]);
            const frame = new VideoFrame(words, {
                format: 'BGRX', codedWidth: outputWidth, codedHeight: outputHeight, timestamp: shownAt, duration,
            });
            shownAt += duration;
            try {
                encoder.encode(frame, { keyFrame: (k - 1) % KEY_FRAME_INTERVAL === 0 });
            } finally {
                frame.close();
            }
            onProgress({ drawn: k, encoded, total });
            while (encoder.encodeQueueSize > ENCODE_QUEUE) {
                stopIfAsked();
                await new Promise((resolve) => setTimeout(resolve, 1));
            }
        }
        await encoder.flush();
        await muxing;
        stopIfAsked();
        onProgress({ drawn: total, encoded, total });
        await output.finalize();
    } catch (error) {
        if (encoder.state !== 'closed') {
            encoder.close();
        }
        await output.cancel().catch(() => {});
        throw error;
    }
    encoder.close();
    return new Blob([target.buffer], { type: webm ? 'video/webm' : 'video/mp4' });
}
