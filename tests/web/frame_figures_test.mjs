// The verdict of ?verify (frame_check.js compareLines) and the benchmarks' statistics
// (frame_statistics.js), against answers worked out by hand.
//
//   node frame_figures_test.mjs SITE
import { pathToFileURL } from 'node:url';
import { expect, finish } from '../support/report.mjs';

const [site] = process.argv.slice(2);
if (!site) {
    console.error('usage: node frame_figures_test.mjs SITE');
    process.exit(2);
}
const siteUrl = pathToFileURL(`${site}/`);
const { compareLines } = await import(new URL('frame_check.js', siteUrl));
const { median, medianParts, percentile } = await import(new URL('frame_statistics.js', siteUrl));

const line = (k, internal, output) => `frame ${k} clock 0 scene 0 cam 0,0,0 internal ${internal} output ${output}`;
const A = line(1, 'aa', 'ab');
const B = line(2, 'ba', 'bb');
const C = line(3, 'ca', 'cb');
const C2 = line(3, 'ca', 'cc');

// Each case: the lines got and expected, and the verdict.
const verdicts = [
    { got: [A, B, C], expected: [A, B, C], frames: 3, identical: 3, first: null, line: 'verify: 3 of 3 frames identical' },
    { got: [A, B, C2], expected: [A, B, C], frames: 3, identical: 2, first: 3, line: 'verify: 2 of 3 frames identical, first difference at frame 3' },
    { got: [C2, B, C], expected: [C, B, C], frames: 3, identical: 2, first: 1, line: 'verify: 2 of 3 frames identical, first difference at frame 1' },
    { got: [A, B], expected: [A, B, C], frames: 3, identical: 2, first: 3, line: 'verify: 2 of 3 frames identical, first difference at frame 3' },
    { got: [A, B, C], expected: [A], frames: 3, identical: 1, first: 2, line: 'verify: 1 of 3 frames identical, first difference at frame 2' },
    { got: [], expected: [A, B], frames: 2, identical: 0, first: 1, line: 'verify: 0 of 2 frames identical, first difference at frame 1' },
];
for (const test of verdicts) {
    const result = compareLines(test.got, test.expected);
    const name = `${test.got.length} lines against ${test.expected.length}`;
    expect(result.frames === test.frames && result.identical === test.identical && result.firstDifference === test.first,
        `${name}: ${result.frames} frames, ${result.identical} identical, first difference ${result.firstDifference}; ` +
        `wanted ${test.frames}, ${test.identical}, ${test.first}`);
    expect(result.line === test.line, `${name}: "${result.line}", not "${test.line}"`);
    expect(result.rows.length === test.frames && result.rows.every((row, i) => row.frame === i + 1),
        `${name}: rows ${JSON.stringify(result.rows.map((row) => row.frame))}`);
    const differing = result.rows.filter((row) => !row.same).map((row) => row.frame);
    const wanted = Array.from({ length: test.frames }, (_, i) => i + 1).filter((k) => test.got[k - 1] !== test.expected[k - 1] || test.got[k - 1] === undefined);
    expect(differing.join() === wanted.join(), `${name}: frames ${differing} marked different, not ${wanted}`);
}
// A row's digests are its line's own.
{
    const [row] = compareLines([C2], [C]).rows;
    expect(row.got?.internal === 'ca' && row.got?.output === 'cc' && row.expected?.output === 'cb',
        `the row's digests are ${JSON.stringify(row)}`);
}

// The statistics: values in any order.
const statistics = [
    { values: [5], median: 5, p90: 5 },
    { values: [3, 1, 2], median: 2, p90: 3 },
    { values: [4, 1, 3, 2], median: 2.5, p90: 4 },
    { values: [10, 20, 30, 40, 50, 60, 70, 80, 90, 100], median: 55, p90: 90 },
    { values: [7, 7, 1, 9, 100, 3], median: 7, p90: 100 },
];
for (const test of statistics) {
    const got = { median: median(test.values), p90: percentile(test.values, 0.9) };
    expect(got.median === test.median && got.p90 === test.p90,
        `${test.values}: median ${got.median}, 90th percentile ${got.p90}; wanted ${test.median}, ${test.p90}`);
}
{
    const values = [3, 1, 2];
    median(values);
    expect(values.join() === '3,1,2', `median reordered its values: ${values}`);
    const parts = medianParts([{ drawMs: 4, putMs: 1 }, { drawMs: 2, putMs: 3 }, { drawMs: 1, putMs: 2 }, { drawMs: 3, putMs: 4 }]);
    expect(parts.drawMs === 2.5 && parts.putMs === 2.5, `the parts' medians are ${JSON.stringify(parts)}`);
}
finish('frame figures');
