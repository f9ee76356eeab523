// Draws a prepared frame onto the canvas: its bands, upsample and canvas colours on every
// thread, then the copy into an unshared ImageData (which may not lie on shared memory).
import { OUTPUT_BYTES, OUTPUT_HEIGHT, OUTPUT_WIDTH } from './holbrix_module.js';

export function createFrameDrawer({ exports, memory, pool, canvas }) {
    const context = canvas.getContext('2d', { alpha: false });
    const image = new ImageData(OUTPUT_WIDTH, OUTPUT_HEIGHT);
    const pixels = new Uint8Array(image.data.buffer);

    // Draws the frame holbrix_prepare_frame prepared; resolves with its milliseconds from the
    // first band to putImageData.
    async function draw() {
        const start = performance.now();
        await pool.drawFrame();
        // The memory grows during a start-up, which replaces its buffer: take it anew.
        pixels.set(new Uint8Array(memory.buffer, exports.holbrix_rgba_pixels(), OUTPUT_BYTES));
        context.putImageData(image, 0, 0);
        return performance.now() - start;
    }

    return { draw };
}
