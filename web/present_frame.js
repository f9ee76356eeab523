// The page's present step: one frame's jobs on every thread, the canvas RGBA image copied strip
// by strip into an unshared ImageData (an ImageData may not lie on shared memory), and the
// ImageData put onto the canvas.
import { demoFacts } from './holbrix_module.js';

export function createPresenter({ exports, memory, frameJobs, canvas }) {
    const { outputWidth, outputHeight, outputBytes } = demoFacts(exports);
    const context = canvas.getContext('2d', { alpha: false });
    const image = new ImageData(outputWidth, outputHeight);
    const pixels = new Uint8Array(image.data.buffer);
    const stripBytes = outputBytes / exports.holbrix_strip_count();

    let parts = null;

    // Draws the frame holbrix_prepare_frame prepared; resolves with its milliseconds from the
    // first band to putImageData.
    async function present() {
        const start = performance.now();
        // The memory grows during a start-up, which replaces its buffer: take it anew. Each
        // strip is copied as soon as it is finished, while the other threads finish theirs.
        const rgba = new Uint8Array(memory.buffer, exports.holbrix_rgba_pixels(), outputBytes);
        let copyMs = 0;
        await frameJobs.drawFrame((strip) => {
            const copyStart = performance.now();
            const begin = strip * stripBytes;
            pixels.set(rgba.subarray(begin, begin + stripBytes), begin);
            copyMs += performance.now() - copyStart;
        });
        const drawn = performance.now();
        context.putImageData(image, 0, 0);
        const end = performance.now();
        const timing = frameJobs.lastTiming();
        parts = {
            wakeMs: Math.max(...timing.threads.map((thread) => thread.wakeMs)),
            bandsMs: timing.bandsMs,
            tailMs: timing.tailMs,
            stripsMs: drawn - start - timing.bandsMs,
            copyMs,
            putMs: end - drawn,
        };
        return end - start;
    }

    // The parts of the last frame presented, in milliseconds: the latest a thread woke, the
    // bands (to the last one done), the tail of the bands (from the first thread out of them
    // to the last), the strips with the copy into the ImageData and the wait for every worker
    // after the bands, the copy alone (most of it while other threads finish strips), and
    // putImageData.
    const lastParts = () => parts;

    // Whether the canvas shows the module's RGBA image now: the first differing pixel, or null.
    function compareCanvas() {
        const shown = context.getImageData(0, 0, outputWidth, outputHeight).data;
        const drawn = new Uint8Array(memory.buffer, exports.holbrix_rgba_pixels(), outputBytes);
        for (let i = 0; i < outputBytes; i++) {
            if (shown[i] !== drawn[i]) {
                const pixel = i >> 2;
                return { x: pixel % outputWidth, y: Math.floor(pixel / outputWidth),
                    shown: Array.from(shown.subarray(pixel * 4, pixel * 4 + 4)),
                    drawn: Array.from(drawn.subarray(pixel * 4, pixel * 4 + 4)) };
            }
        }
        return null;
    }

    return { present, lastParts, compareCanvas };
}
