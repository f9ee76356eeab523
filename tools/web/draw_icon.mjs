// Draws the page's icon at a size, as a PNG, from web/favicon.svg: the favicon is a grid of
// whole cells (rectangles and paths of horizontal and vertical steps on its 16-unit view box), so
// each cell takes the colour of the last shape that covers its centre, and a size that is a
// multiple of the grid gives the favicon's very pixels, enlarged.
//
//   node draw_icon.mjs FAVICON SIZE OUT.png
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

function fail(message) {
    console.error(`draw_icon: ${message}`);
    process.exit(2);
}

// The polygon of a path made of M, H, V, h, v and z, in view box units.
function pathPolygons(d) {
    const polygons = [];
    let points = [];
    let x = 0;
    let y = 0;
    const tokens = d.match(/[MHVhvz]|-?[0-9.]+/g) || [];
    for (let i = 0; i < tokens.length;) {
        const command = tokens[i++];
        const number = () => {
            const value = Number(tokens[i++]);
            if (!Number.isFinite(value)) {
                fail(`path '${d}': a number is missing after ${command}`);
            }
            return value;
        };
        if (command === 'M') {
            if (points.length) polygons.push(points);
            x = number();
            y = number();
            points = [[x, y]];
            // Pairs after M are line-tos; the favicon has none.
        } else if (command === 'H') x = number();
        else if (command === 'V') y = number();
        else if (command === 'h') x += number();
        else if (command === 'v') y += number();
        else if (command === 'z') {
            polygons.push(points);
            points = [];
            continue;
        } else fail(`path '${d}': '${command}' is not a step this drawer knows`);
        if (command !== 'M') points.push([x, y]);
        // A number after h, H, v or V repeats the command.
        while (i < tokens.length && /^-?[0-9.]/.test(tokens[i])) {
            if (command === 'H') x = number();
            else if (command === 'V') y = number();
            else if (command === 'h') x += number();
            else if (command === 'v') y += number();
            else break;
            points.push([x, y]);
        }
    }
    if (points.length) polygons.push(points);
    return polygons;
}

// Whether (px, py) lies inside the polygons, by the non-zero rule of SVG's default fill.
function inside(polygons, px, py) {
    let winding = 0;
    for (const polygon of polygons) {
        for (let i = 0; i < polygon.length; i++) {
            const [x1, y1] = polygon[i];
            const [x2, y2] = polygon[(i + 1) % polygon.length];
            if ((y1 <= py) !== (y2 <= py)) {
                const x = x1 + ((py - y1) * (x2 - x1)) / (y2 - y1);
                if (x > px) winding += y2 > y1 ? 1 : -1;
            }
        }
    }
    return winding !== 0;
}

function colour(hex) {
    const match = /^#([0-9a-f]{6})$/i.exec(hex || '');
    if (!match) fail(`the colour '${hex}' is not #rrggbb`);
    const value = parseInt(match[1], 16);
    return [value >> 16, (value >> 8) & 255, value & 255];
}

// The favicon's shapes, in order: { covers(x, y), rgb }.
function readShapes(svg) {
    const box = /viewBox="0 0 (\d+) (\d+)"/.exec(svg);
    if (!box || box[1] !== box[2]) fail('the favicon has no square viewBox "0 0 N N"');
    const grid = Number(box[1]);
    const shapes = [];
    for (const [, tag, attributes] of svg.matchAll(/<(rect|path)\b([^>]*)>/g)) {
        const attribute = (name) => new RegExp(`\\b${name}="([^"]*)"`).exec(attributes)?.[1];
        const rgb = colour(attribute('fill'));
        if (tag === 'rect') {
            const [x, y] = [Number(attribute('x') || 0), Number(attribute('y') || 0)];
            const [w, h] = [Number(attribute('width')), Number(attribute('height'))];
            shapes.push({ covers: (px, py) => px >= x && px < x + w && py >= y && py < y + h, rgb });
        } else {
            const polygons = pathPolygons(attribute('d') || '');
            shapes.push({ covers: (px, py) => inside(polygons, px, py), rgb });
        }
    }
    if (!shapes.length) fail('the favicon has no shapes');
    return { grid, shapes };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
}

// An RGB PNG of size × size, each pixel the colour of the cell its centre lies in.
function drawPng({ grid, shapes }, size) {
    const rows = [];
    for (let y = 0; y < size; y++) {
        const row = Buffer.alloc(1 + size * 3); // filter byte 0: none
        for (let x = 0; x < size; x++) {
            const gx = Math.floor((x * grid) / size) + 0.5;
            const gy = Math.floor((y * grid) / size) + 0.5;
            let rgb = [0, 0, 0];
            for (const shape of shapes) {
                if (shape.covers(gx, gy)) rgb = shape.rgb;
            }
            row.set(rgb, 1 + x * 3);
        }
        rows.push(row);
    }
    const header = Buffer.alloc(13);
    header.writeUInt32BE(size, 0);
    header.writeUInt32BE(size, 4);
    header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, deflate, no filter, no interlace
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header),
        chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 9 })),
        chunk('IEND', Buffer.alloc(0)),
    ]);
}

const [favicon, sizeText, out] = process.argv.slice(2);
if (!favicon || !/^[1-9][0-9]*$/.test(sizeText || '') || !out) {
    fail('usage: node draw_icon.mjs FAVICON SIZE OUT.png');
}
let svg;
try {
    svg = readFileSync(favicon, 'utf8');
} catch (error) {
    fail(`cannot read '${favicon}': ${error.message}`);
}
const png = drawPng(readShapes(svg), Number(sizeText));
// Written beside its place first: a build never finds half an icon.
try {
    writeFileSync(`${out}.partial`, png);
    renameSync(`${out}.partial`, out);
} catch (error) {
    fail(`cannot write '${out}': ${error.message}`);
}
