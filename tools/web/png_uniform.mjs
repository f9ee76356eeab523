// Whether a PNG shows one colour only: the test of a screenshot that caught no pixels at all.
//
// Reads 8-bit, non-interlaced greyscale, RGB, grey-and-alpha and RGBA images, as screenshots are;
// anything else is not judged uniform.
import { inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
// Bytes a pixel by colour type: greyscale, RGB, grey and alpha, RGBA.
const PIXEL_BYTES = { 0: 1, 2: 3, 4: 2, 6: 4 };

function paeth(left, up, upLeft) {
    const estimate = left + up - upLeft;
    const toLeft = Math.abs(estimate - left);
    const toUp = Math.abs(estimate - up);
    const toUpLeft = Math.abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return left;
    }
    return toUp <= toUpLeft ? up : upLeft;
}

export function isUniformPng(png) {
    if (png.length < 33 || !png.subarray(0, 8).equals(SIGNATURE)) {
        return false;
    }
    let width = 0;
    let height = 0;
    let pixelBytes = 0;
    const data = [];
    for (let at = 8; at + 8 <= png.length;) {
        const length = png.readUInt32BE(at);
        const type = png.toString('latin1', at + 4, at + 8);
        const body = png.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            const [depth, colour, , , interlace] = body.subarray(8, 13);
            pixelBytes = depth === 8 && interlace === 0 ? PIXEL_BYTES[colour] ?? 0 : 0;
        } else if (type === 'IDAT') {
            data.push(body);
        } else if (type === 'IEND') {
            break;
        }
        at += 12 + length;
    }
    if (pixelBytes === 0 || width === 0 || height === 0) {
        return false;
    }
    const raw = inflateSync(Buffer.concat(data));
    const rowBytes = width * pixelBytes;
    if (raw.length < height * (rowBytes + 1)) {
        return false;
    }
    let previous = new Uint8Array(rowBytes);
    let row = new Uint8Array(rowBytes);
    const first = new Uint8Array(pixelBytes);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (rowBytes + 1)];
        const line = raw.subarray(y * (rowBytes + 1) + 1, (y + 1) * (rowBytes + 1));
        for (let i = 0; i < rowBytes; i++) {
            const left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const up = previous[i];
            const upLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
            const predicted = filter === 1 ? left : filter === 2 ? up : filter === 3 ? (left + up) >> 1 :
                filter === 4 ? paeth(left, up, upLeft) : 0;
            row[i] = (line[i] + predicted) & 0xff;
        }
        if (y === 0) {
            first.set(row.subarray(0, pixelBytes)); // the first pixel, unfiltered
        }
        for (let i = 0; i < rowBytes; i++) {
            if (row[i] !== first[i % pixelBytes]) {
                return false;
            }
        }
        [previous, row] = [row, previous];
    }
    return true;
}
