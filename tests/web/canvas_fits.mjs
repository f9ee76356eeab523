// The canvas's shown size for a window, one table for the logic test under Node and the view
// test in Chromium (the rows marked for the browser: a real window at each ratio).
// [window width, height, device-pixel ratio, ?scale=1, CSS width, CSS height, in the browser]
export const CANVAS_FITS = [
    [1920, 1080, 1, false, 1920, 1080, false],
    [1440, 900, 1, false, 1440, 810, true],
    [1440, 900, 2, false, 1440, 810, true],
    [800, 600, 1, false, 800, 450, true],
    [800, 600, 2, false, 800, 450, true],
    [600, 1000, 1, false, 600, 338, true],
    [600, 1000, 2, false, 600, 338, true],
    [3840, 2160, 1, false, 3840, 2160, true],
    [3840, 2160, 2, false, 3840, 2160, true],
    [1920, 970, 1, false, 1724, 970, false],   // wider than 16:9: the height decides
    [1920, 800, 1, false, 1422, 800, false],
    [1280, 1000, 1.5, false, 1280, 720, false],
    // One canvas pixel a device pixel, smaller where the window has no room for that.
    [1920, 1080, 2, true, 960, 540, true],
    [3840, 2160, 1, true, 1920, 1080, false],
    [2560, 1440, 1.5, true, 1280, 720, false],
    [800, 600, 1, true, 800, 450, false],
    [1920, 970, 1, true, 1724, 970, false],
];
