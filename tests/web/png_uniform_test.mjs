// The screenshot tools' test of a snapshot that caught no pixels: small PNGs written here with
// every row filter, uniform and not, and the formats it does not judge.
//
//   node png_uniform_test.mjs
import { deflateSync } from 'node:zlib';
import { isUniformPng } from '../../tools/web/png_uniform.mjs';
import { expect, finish } from '../support/report.mjs';

function chunk(type, body) {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    // The reader checks no CRC: zeros stand in.
    return Buffer.concat([length, Buffer.from(type, 'latin1'), body, Buffer.alloc(4)]);
}

// A PNG of rows (arrays of bytes, pixelBytes a pixel), row y written with filters[y % 5].
function png(rows, { colour = 6, depth = 8, pixelBytes = 4, filters = [0, 1, 2, 3, 4] } = {}) {
    const width = rows[0].length / pixelBytes;
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(rows.length, 4);
    header.set([depth, colour, 0, 0, 0], 8);
    const lines = rows.map((row, y) => {
        const filter = filters[y % filters.length];
        const up = y > 0 ? rows[y - 1] : row.map(() => 0);
        const line = row.map((value, i) => {
            const left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const upLeft = i >= pixelBytes ? up[i - pixelBytes] : 0;
            const p = left + up[i] - upLeft;
            const paeth = [left, up[i], upLeft].reduce((best, c) => (Math.abs(p - c) < Math.abs(p - best) ? c : best));
            const predicted = [0, left, up[i], (left + up[i]) >> 1, paeth][filter];
            return (value - predicted) & 0xff;
        });
        return Buffer.from([filter, ...line]);
    });
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
        chunk('IDAT', deflateSync(Buffer.concat(lines))), chunk('IEND', Buffer.alloc(0))]);
}

const black = Array.from({ length: 6 }, () => Array(7 * 4).fill(0).map((_, i) => (i % 4 === 3 ? 255 : 0)));
const grey = Array.from({ length: 6 }, () => Array(7 * 3).fill(40));
const spotted = (rows, y, i) => rows.map((row, at) => (at === y ? row.map((v, j) => (j === i ? v ^ 1 : v)) : row));

const CASES = [
    ['black RGBA, every filter', png(black), true],
    ['grey RGB, every filter', png(grey, { colour: 2, pixelBytes: 3 }), true],
    ['one byte off in the last pixel', png(spotted(black, 5, 27)), false],
    ['one byte off in the first pixel', png(spotted(black, 0, 0)), false],
    ['one alpha off mid-row, Paeth only', png(spotted(black, 3, 15), { filters: [4] }), false],
    ['one byte off, averaged rows only', png(spotted(grey, 2, 4), { colour: 2, pixelBytes: 3, filters: [3] }), false],
    ['16 bits a channel', png(black, { depth: 16 }), false],
    ['not a PNG', Buffer.from('uniform, but no image'), false],
];

for (const [what, file, uniform] of CASES) {
    expect(isUniformPng(file) === uniform, `${what}: judged ${uniform ? 'not ' : ''}uniform`);
}
finish('png uniform');
