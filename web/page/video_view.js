// The "Save a video" control: its button beside Play again, the V key and
// window.holbrix.makeVideo(options); the box that shows the video's progress (frames drawn and
// encoded, time left) with its Cancel button, and the saving of the file as
// holbrix-<version>.webm. The work runs as the page's other exclusive work does: the live run
// ended first, Play again brought back after.
import { CANVAS_HEIGHT, CANVAS_WIDTH } from './build_facts.js';
import { saveBlob } from './save_file.js';
import { VERSION } from './site_build.js';
import { FRAMES_PER_SECOND, findVideoCodec, recordVideo, videoElapsed } from './video_maker.js';

const TEXTS = globalThis.HOLBRIX_TEXTS.video;

// "1 min 5 s", "40 s".
export function durationText(seconds) {
    const whole = Math.max(0, Math.round(seconds));
    const minutes = Math.floor(whole / 60);
    return minutes > 0 ? `${minutes} min ${whole % 60} s` : `${whole} s`;
}

// The progress line: frames drawn and encoded of the total, and the time left once the
// encoder has given frames (at the pace so far of the slower of drawing and encoding).
export function progressText({ drawn, encoded, total }, secondsSoFar) {
    const done = Math.min(drawn, encoded);
    const left = done > 0 ? `, about ${durationText((secondsSoFar / done) * (total - done))} left` : '';
    return `${TEXTS.making}: frame ${drawn} of ${total} drawn, ${encoded} encoded${left}`;
}

// The file's name: holbrix-<version>.webm (or .mp4).
export function videoFileName(type) {
    return `holbrix-${VERSION}.${type === 'video/mp4' ? 'mp4' : 'webm'}`;
}

// `holbrix` is the page's read-out (holbrix.video and holbrix.makeVideo are added);
// `runExclusive(work)` runs work(demo) with the live run ended and resolves what it gives;
// `isLive()` says whether a run goes on; `button` (#video-save) and `box` (#video) are the
// page's; Play again is the exclusive work's to hide and offer. Gives showWith(state), which shows the button when the run is over.
export function createVideoControl({ holbrix, runExclusive, isLive, button, box }) {
    let codec = null; // findVideoCodec's promise, asked for once
    let making = null; // the AbortController of the video being made
    let runState = 'loading';
    holbrix.video = { state: 'idle', drawn: 0, encoded: 0, total: 0, codec: null, line: '' };

    const text = document.createElement('span');
    const action = document.createElement('button');
    action.type = 'button';
    action.id = 'video-action';
    box.replaceChildren(text, action);
    const show = (line, actionText) => {
        holbrix.video.line = line;
        text.textContent = line;
        action.textContent = actionText;
        box.hidden = false;
    };
    action.addEventListener('click', (event) => {
        event.stopPropagation();
        if (making) {
            making.abort();
        } else {
            box.hidden = true;
        }
    });

    function showWith(state) {
        runState = state;
        button.hidden = state !== 'ended' || making !== null;
    }

    // Resolves the video as a Blob; rejects where the engine cannot make one, or with an
    // AbortError when `signal` is aborted or another run starts meanwhile.
    async function makeVideo(options = {}) {
        if (making) {
            throw new Error(TEXTS.busy);
        }
        const controller = new AbortController();
        making = controller;
        if (options.signal?.aborted) {
            controller.abort();
        }
        options.signal?.addEventListener('abort', () => controller.abort(), { once: true });
        const progress = holbrix.video;
        try {
            codec ||= findVideoCodec(CANVAS_WIDTH, CANVAS_HEIGHT);
            const choice = await codec;
            if (!choice) {
                Object.assign(progress, { state: 'unsupported', codec: null });
                throw new Error(TEXTS.unsupported);
            }
            if (controller.signal.aborted) {
                throw new DOMException('the video was cancelled', 'AbortError');
            }
            return await runExclusive(async (demo) => {
                button.hidden = true;
                const elapsed = videoElapsed(demo.exports, options);
                Object.assign(progress, { state: 'making', drawn: 0, encoded: 0, total: elapsed.length, codec: choice.name });
                const started = performance.now();
                show(progressText(progress, 0), TEXTS.cancel);
                const blob = await recordVideo(demo, choice, elapsed, {
                    signal: controller.signal,
                    frameRate: options.elapsed === undefined ? FRAMES_PER_SECOND : undefined,
                    interrupted: isLive,
                    onProgress: (counts) => {
                        Object.assign(progress, counts);
                        show(progressText(counts, (performance.now() - started) / 1000), TEXTS.cancel);
                        options.onProgress?.(counts);
                    },
                });
                const seconds = (performance.now() - started) / 1000;
                Object.assign(progress, { state: 'done', bytes: blob.size, seconds });
                show(`${TEXTS.made}: ${elapsed.length} frames, ${choice.name}, ` +
                    `${(blob.size / 1e6).toFixed(1)} MB, in ${durationText(seconds)}`, TEXTS.close);
                return blob;
            });
        } catch (error) {
            if (progress.state !== 'unsupported') {
                progress.state = error?.name === 'AbortError' ? 'cancelled' : 'failed';
            }
            throw error;
        } finally {
            making = null;
            showWith(runState);
        }
    }

    // The control's way: the video made, then saved by the browser; what went wrong in one line.
    async function saveVideo() {
        if (making) {
            return;
        }
        try {
            const blob = await makeVideo();
            saveBlob(blob, videoFileName(blob.type));
            show(`${holbrix.video.line}; ${TEXTS.saved} ${videoFileName(blob.type)}`, TEXTS.close);
        } catch (error) {
            const state = holbrix.video.state;
            show(state === 'unsupported' ? TEXTS.unsupported :
                state === 'cancelled' ? TEXTS.cancelled : `${TEXTS.failed} (${error?.message || error})`, TEXTS.close);
        }
    }

    button.textContent = TEXTS.button;
    button.title = `${TEXTS.button} (V)`;
    button.addEventListener('click', (event) => {
        event.stopPropagation();
        saveVideo();
    });
    addEventListener('keydown', (event) => {
        if (event.ctrlKey || event.altKey || event.metaKey || event.repeat) {
            return;
        }
        if (event.key === 'v' || event.key === 'V') {
            saveVideo();
        } else if (event.key === 'Escape' && making) {
            making.abort();
        } else {
            return;
        }
        event.preventDefault();
    });
    holbrix.makeVideo = makeVideo;
    return { showWith };
}
