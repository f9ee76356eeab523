// The page's decisions that need no browser, under Node: the canvas's shown size for a window
// and device-pixel ratio, and the address parameters with the line for each refused value.
//
//   node page_logic_test.mjs SITE
import { pathToFileURL } from 'node:url';

const [site] = process.argv.slice(2);
const siteUrl = pathToFileURL(`${site}/`);
const { canvasCssSize } = await import(new URL('canvas_fit.js', siteUrl));
const { readParams } = await import(new URL('page_params.js', siteUrl));

let failures = 0;
let checks = 0;
function expect(ok, message) {
    checks++;
    if (!ok) {
        failures++;
        console.log(`FAIL: ${message}`);
    }
}

// [window width, height, device-pixel ratio, ?scale=1, CSS width, CSS height]
const FITS = [
    [1920, 1080, 1, false, 1920, 1080],
    [1440, 900, 1, false, 1440, 810],
    [1440, 900, 2, false, 1440, 810],
    [800, 600, 1, false, 800, 450],
    [800, 600, 2, false, 800, 450],
    [600, 1000, 1, false, 600, 338],
    [600, 1000, 2, false, 600, 338],
    [3840, 2160, 1, false, 3840, 2160],
    [3840, 2160, 2, false, 3840, 2160],
    [1920, 970, 1, false, 1724, 970],   // wider than 16:9: the height decides
    [1920, 800, 1, false, 1422, 800],
    [1280, 1000, 1.5, false, 1280, 720],
    // One canvas pixel a device pixel, smaller where the window has no room for that.
    [1920, 1080, 2, true, 960, 540],
    [3840, 2160, 1, true, 1920, 1080],
    [2560, 1440, 1.5, true, 1280, 720],
    [800, 600, 1, true, 800, 450],
    [1920, 970, 1, true, 1724, 970],
];
for (const [width, height, ratio, oneToOne, cssWidth, cssHeight] of FITS) {
    const got = canvasCssSize({ width, height, ratio, canvasWidth: 1920, canvasHeight: 1080, oneToOne });
    expect(got.cssWidth === cssWidth && got.cssHeight === cssHeight,
        `${width}x${height} at ${ratio}${oneToOne ? ' with ?scale=1' : ''}: ${got.cssWidth}x${got.cssHeight}, not ${cssWidth}x${cssHeight}`);
    expect(got.cssWidth <= width && got.cssHeight <= height, `${width}x${height} at ${ratio}: larger than the window`);
}

// [address, what it asks for, how many refused lines, a word each line names]
const PARAMS = [
    ['', { threads: Infinity, portable: false, overlay: false, oneToOne: false }, []],
    ['?threads=3&walk=portable&overlay&scale=1', { threads: 3, portable: true, overlay: true, oneToOne: true }, []],
    ['?walk=simd&overlay=1', { portable: false, overlay: true }, []],
    ['?overlay=0', { overlay: false }, []],
    ['?threads=abc', { threads: Infinity }, ['?threads=abc']],
    ['?threads=0', { threads: Infinity }, ['?threads=0']],
    ['?threads=-3', { threads: Infinity }, ['?threads=-3']],
    ['?threads=2.5', { threads: Infinity }, ['?threads=2.5']],
    ['?threads=', { threads: Infinity }, ['?threads=']],
    ['?walk=foo', { portable: false }, ['?walk=foo']],
    ['?overlay=yes', { overlay: true }, ['?overlay=yes']],
    ['?scale=2', { oneToOne: false }, ['?scale=2']],
    ['?threads=x&walk=y&scale=0', { threads: Infinity }, ['?threads=x', '?walk=y', '?scale=0']],
    ['?check', { check: true, verify: false }, []],
    ['?verify', { check: false, verify: true }, []],
];
for (const [search, wanted, refused] of PARAMS) {
    const got = readParams(search);
    for (const [name, value] of Object.entries(wanted)) {
        expect(got[name] === value, `${search || '(none)'}: ${name} is ${got[name]}, not ${value}`);
    }
    expect(got.refused.length === refused.length && refused.every((name, i) => got.refused[i].startsWith(name)),
        `${search || '(none)'}: refused ${JSON.stringify(got.refused)}, not lines for ${JSON.stringify(refused)}`);
    // Each refused line says what was used instead.
    for (const line of got.refused) {
        expect(/: (using|showing|the picture)/.test(line), `the refused line "${line}" does not say what is used instead`);
    }
}

console.log(`page logic: ${failures ? `${failures} of ${checks} checks failed` : `all ${checks} checks passed`}`);
process.exit(failures ? 1 : 0);
