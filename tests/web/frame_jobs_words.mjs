// What the module keeps for the tests' one export, holbrix_test_words: the frame jobs' words
// (web/module/frame_jobs.h, FrameJobs) and what they must hold after a finished frame, and the
// memory's layout against the estimate its page counts come from (web_entry.cpp). Both records
// are read by the names and offsets of the site's build_facts.js (`facts`), which the build
// takes from the module's own C++.
//
// The frame's plan as these checks expect it: 32 bands of 18 rows (1024x576 inside), each drawn in
// 3 parts, and the 1920x1080 output in 36 strips of 30 rows.
export const BAND_COUNT = 32;
export const BAND_ROWS = 18;
export const BAND_PARTS = 3;
export const STRIP_COUNT = 36;
export const STRIP_ROWS = 30;

// The record holbrix_test_words points at (TestWords), by name.
function readTestWords(exports, memory, facts) {
    const address = exports.holbrix_test_words();
    const words = new DataView(memory.buffer, address, facts.TEST_WORDS_BYTES);
    return Object.fromEntries(Object.entries(facts.TEST_WORDS_OFFSETS).map(([name, offset]) => [name, words.getUint32(offset, true)]));
}

// What is wrong with the memory's estimate: the stacks and data must end within their part of
// it, and the heap's highest top within the heap's part (a part too small could pass unseen
// while the other parts' room covers it).
export function memoryEstimateFaults(exports, memory, facts) {
    const words = readTestWords(exports, memory, facts);
    const faults = [];
    if (words.heapBase > words.estimatedDataEnd) {
        faults.push(`the stacks and data end at ${words.heapBase}, past their estimate's ${words.estimatedDataEnd}`);
    }
    if (words.heapPeak === 0 || words.heapPeak > words.estimatedHeapPeak) {
        faults.push(`the heap's top reached ${words.heapPeak}, past its estimate's ${words.estimatedHeapPeak}`);
    }
    return faults;
}

// The words now, by name: numbers, or arrays for the per-band and per-strip ones.
export function readFrameJobs(exports, memory, facts) {
    const address = readTestWords(exports, memory, facts).frameJobs;
    const record = {};
    for (const [name, offset] of Object.entries(facts.FRAME_JOBS_OFFSETS)) {
        const count = facts.FRAME_JOBS_WORDS[name];
        const words = new Uint32Array(memory.buffer, address + offset, count);
        record[name] = count === 1 ? Atomics.load(words, 0) : Array.from(words);
    }
    return record;
}

// The bands the strips read, found the plain way: each output row reads source rows y0 and
// y0 + 1, where y0 is the row's index scaled by (576 - 0.000001 - 1) / 1079 in double
// precision and truncated; a band is read when it holds any of them.
export function stripBandsFromRows() {
    const scale = 576 - 0.000001 - 1;
    return Array.from({ length: STRIP_COUNT }, (_, strip) => {
        let bands = 0;
        for (let row = strip * STRIP_ROWS; row < (strip + 1) * STRIP_ROWS; row++) {
            const y0 = Math.trunc((row / 1079) * scale);
            for (const source of [y0, y0 + 1]) {
                bands |= 1 << Math.floor(source / BAND_ROWS);
            }
        }
        return bands >>> 0;
    });
}

// What is wrong with the words after a finished frame of `workers` workers: a list of lines.
export function frameJobsFaults(record, workers) {
    const faults = [];
    const expect = (ok, text) => ok || faults.push(text);
    const allBands = 2 ** BAND_COUNT - 1;
    expect(record.partsDrawn.length === BAND_COUNT && record.stripsFinished.length === STRIP_COUNT &&
        record['test.bandsAtStripStart'].length === STRIP_COUNT,
        `${record.partsDrawn.length} bands, ${record.stripsFinished.length} and ${record['test.bandsAtStripStart'].length} strips in the words`);
    expect(record.inFlight === 0, `inFlight ${record.inFlight} after the frame`);
    expect(record.workers === workers, `workers ${record.workers}, not ${workers}`);
    expect(record.out === workers, `${record.out} of ${workers} workers out of the frame`);
    expect(record.bandsDrawn === allBands, `bands drawn ${record.bandsDrawn.toString(2)}`);
    expect(record.bandNext >= BAND_COUNT * BAND_PARTS, `band parts taken ${record.bandNext}`);
    expect(record.stripNext >= STRIP_COUNT, `strips taken ${record.stripNext}`);
    expect(record.stripsHandedOn === STRIP_COUNT, `strips handed on ${record.stripsHandedOn}`);
    expect(record.partsDrawn.every((parts) => parts === BAND_PARTS), `parts drawn per band ${record.partsDrawn}`);
    expect(record.stripsFinished.every((times) => times === 1), `times each strip was finished ${record.stripsFinished}`);
    const plain = stripBandsFromRows();
    plain.forEach((bands, strip) => {
        const atStart = record['test.bandsAtStripStart'][strip];
        expect(((atStart & bands) >>> 0) === bands,
            `strip ${strip} began with bands ${atStart.toString(2)} drawn, before all of ${bands.toString(2)}`);
    });
    return faults;
}
