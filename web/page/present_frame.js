// The page's present step: the rows of the module's canvas RGBA image that a frame has finished,
// copied into an unshared ImageData as they come (an ImageData may not lie on shared memory),
// and presentFrame, which puts the ImageData onto the canvas.
import { demoFacts } from './holbrix_module.js';

export function createPresenter({ exports, memory, canvas }) {
    const { outputWidth, outputHeight, outputBytes } = demoFacts(exports);
    const rowBytes = outputWidth * 4;
    const context = canvas.getContext('2d', { alpha: false });
    const image = new ImageData(outputWidth, outputHeight);
    const pixels = new Uint8Array(image.data.buffer);
    // The module's image: a new run may place it anew.
    const moduleImage = () => new Uint8Array(memory.buffer, exports.holbrix_rgba_pixels(), outputBytes);
    let rgba = null;
    let copyMs = 0;

    // Takes output rows [first, end) of the frame being drawn into the ImageData.
    function copyRows(first, end) {
        const copyStart = performance.now();
        if (first === 0) {
            rgba = moduleImage();
        }
        pixels.set(rgba.subarray(first * rowBytes, end * rowBytes), first * rowBytes);
        copyMs += performance.now() - copyStart;
    }

    // Puts the frame's image onto the canvas; gives the milliseconds its rows took to copy and
    // putImageData took.
    function presentFrame() {
        const putStart = performance.now();
        context.putImageData(image, 0, 0);
        const parts = { copyMs, putMs: performance.now() - putStart };
        copyMs = 0;
        return parts;
    }

    // Whether the canvas shows the module's RGBA image now: the first differing pixel, or null.
    function compareCanvas() {
        const shown = context.getImageData(0, 0, outputWidth, outputHeight).data;
        const drawn = moduleImage();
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

    return { copyRows, presentFrame, compareCanvas };
}
