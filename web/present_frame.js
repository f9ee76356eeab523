// The page's present step: one frame's jobs on every thread, then the canvas RGBA image copied
// into an unshared ImageData (an ImageData may not lie on shared memory) and onto the canvas.
import { demoFacts } from './holbrix_module.js';

export function createPresenter({ exports, memory, frameJobs, canvas }) {
    const { outputWidth, outputHeight, outputBytes } = demoFacts(exports);
    const context = canvas.getContext('2d', { alpha: false });
    const image = new ImageData(outputWidth, outputHeight);
    const pixels = new Uint8Array(image.data.buffer);

    // Draws the frame holbrix_prepare_frame prepared; resolves with its milliseconds from the
    // first band to putImageData.
    async function present() {
        const start = performance.now();
        await frameJobs.drawFrame();
        // The memory grows during a start-up, which replaces its buffer: take it anew.
        pixels.set(new Uint8Array(memory.buffer, exports.holbrix_rgba_pixels(), outputBytes));
        context.putImageData(image, 0, 0);
        return performance.now() - start;
    }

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

    return { present, compareCanvas };
}
