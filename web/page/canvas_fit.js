// Sizes the 1920x1080 canvas in CSS pixels: as large as the window allows with its 16:9 kept,
// or with ?scale=1 one canvas pixel to one device pixel where the window has room for that.
// The canvas keeps its own pixels either way; only its shown size changes.

// The CSS size of a `canvasWidth` x `canvasHeight` canvas in a `width` x `height` window (CSS
// pixels) at `ratio` device pixels per CSS pixel. Whole CSS pixels, never more than the window.
export function canvasCssSize({ width, height, ratio, canvasWidth, canvasHeight, oneToOne }) {
    const limit = oneToOne ? 1 : Infinity;
    const scale = Math.min(limit, (width * ratio) / canvasWidth, (height * ratio) / canvasHeight);
    const cssWidth = (canvasWidth * scale) / ratio;
    const cssHeight = (canvasHeight * scale) / ratio;
    // At one canvas pixel a device pixel the size may be fractional: that is the exact size.
    if (scale === 1) {
        return { cssWidth, cssHeight };
    }
    return { cssWidth: Math.min(width, Math.round(cssWidth)), cssHeight: Math.min(height, Math.round(cssHeight)) };
}

// Keeps the canvas sized as the window, the zoom or fullscreen changes.
export function keepCanvasFitted(canvas, oneToOne) {
    const refit = () => {
        const { cssWidth, cssHeight } = canvasCssSize({
            width: innerWidth, height: innerHeight, ratio: devicePixelRatio || 1,
            canvasWidth: canvas.width, canvasHeight: canvas.height, oneToOne,
        });
        canvas.style.width = `${cssWidth}px`;
        canvas.style.height = `${cssHeight}px`;
    };
    addEventListener('resize', refit);
    document.addEventListener('fullscreenchange', refit);
    document.addEventListener('webkitfullscreenchange', refit);
    refit();
}
