// The figures of a benchmark's frame times, for the page's benchmarks and tools/web/bench.mjs.

// The middle value of `values` (any order): the mean of the two middle ones for an even count.
export function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The smallest value that at least `fraction` of `values` do not exceed (0.9: the 90th percentile).
export function percentile(values, fraction) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(fraction * sorted.length) - 1))];
}

// The median of each named part of `frames` (objects with the same numeric fields).
export function medianParts(frames) {
    const names = frames.length > 0 ? Object.keys(frames[0]) : [];
    return Object.fromEntries(names.map((name) => [name, median(frames.map((frame) => frame[name]))]));
}
