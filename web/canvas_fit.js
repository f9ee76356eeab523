// Sizes the 1920x1080 canvas to fit the window with its 16:9 shape kept: one canvas pixel to
// one device pixel whenever the window has room for that, scaled down otherwise.
export function fitCanvas(canvas, width, height, ratio) {
    const fullWidth = canvas.width / ratio;
    const fullHeight = canvas.height / ratio;
    const scale = Math.min(1, width / fullWidth, height / fullHeight);
    // At scale 1 the CSS size is exactly the canvas's size in device pixels; below it, whole
    // CSS pixels that stay inside the window.
    const cssWidth = scale === 1 ? fullWidth : Math.floor(fullWidth * scale);
    const cssHeight = scale === 1 ? fullHeight : Math.floor(fullHeight * scale);
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${cssHeight}px`;
    return { cssWidth, cssHeight, scale };
}

// Keeps the canvas fitted as the window, the zoom or fullscreen changes.
export function keepCanvasFitted(canvas) {
    const refit = () => fitCanvas(canvas, innerWidth, innerHeight, devicePixelRatio || 1);
    addEventListener('resize', refit);
    document.addEventListener('fullscreenchange', refit);
    refit();
}
