// The site's build_facts.js against the modules beside it: every constant the file gives is
// one of the facts each module holds from its C++ headers (holbrix_fact_*), with the same value,
// and every fact is in the file; the records' offsets cover their records word by word, so a
// field left out of the list shows; the memory's pages are the engine's.
//
//   node build_facts_test.mjs SITE
import { pathToFileURL } from 'node:url';
import { expect, finish } from '../support/report.mjs';

const [site] = process.argv.slice(2);
if (!site) {
    console.error('usage: node build_facts_test.mjs SITE');
    process.exit(2);
}
const siteUrl = pathToFileURL(`${site}/`);
const buildFacts = await import(new URL('build_facts.js', siteUrl));
const { MODULE_PORTABLE, MODULE_SIMD128, compileModule, createMemory, instantiate } =
    await import(new URL('holbrix_module.js', siteUrl));

// The module's facts as "NAME" or "GROUP.key" to value, read from its exports.
function moduleFacts(exports, memory) {
    const text = (pointer) => {
        const bytes = new Uint8Array(memory.buffer, pointer);
        return new TextDecoder().decode(bytes.slice(0, bytes.indexOf(0)));
    };
    const facts = new Map();
    for (let index = 0; index < exports.holbrix_fact_count(); index++) {
        facts.set(text(exports.holbrix_fact_name(index)), exports.holbrix_fact_value(index));
    }
    return facts;
}

// The file's constants in the same form.
function fileFacts() {
    const facts = new Map();
    for (const [name, value] of Object.entries(buildFacts)) {
        if (typeof value === 'object' && value !== null) {
            expect(Object.isFrozen(value), `build_facts.js: ${name} is not frozen`);
            for (const [key, entry] of Object.entries(value)) {
                facts.set(`${name}.${key}`, entry);
            }
        } else {
            facts.set(name, value);
        }
    }
    return facts;
}

// Offsets (bytes) and lengths (words) that lay the fields one after another from 0 to `bytes`.
function expectTiled(record, offsets, words, bytes) {
    let end = 0;
    for (const [name, offset] of Object.entries(offsets).sort((a, b) => a[1] - b[1])) {
        expect(offset === end, `${record}.${name} at byte ${offset}, where the field before it ends at ${end}`);
        end = offset + 4 * (words ? words[name] : 1);
    }
    expect(end === bytes, `${record}'s fields end at byte ${end}, the record at ${bytes}`);
}

const inFile = fileFacts();
for (const name of [MODULE_PORTABLE, MODULE_SIMD128]) {
    const memory = createMemory();
    const exports = await instantiate(await compileModule(name), memory);
    const inModule = moduleFacts(exports, memory);
    expect(inModule.size > 0, `${name} holds no facts`);
    for (const [fact, value] of inModule) {
        expect(inFile.get(fact) === value, `${name}: ${fact} is ${value}, build_facts.js gives ${inFile.get(fact)}`);
    }
    for (const fact of inFile.keys()) {
        expect(inModule.has(fact), `build_facts.js gives ${fact}, which ${name} does not hold`);
    }
    expect(memory.buffer.byteLength === buildFacts.MEMORY_INITIAL_PAGES * buildFacts.WASM_PAGE_SIZE,
        `${name}: a memory of ${buildFacts.MEMORY_INITIAL_PAGES} pages has ${memory.buffer.byteLength} bytes, ` +
        `not pages of WASM_PAGE_SIZE ${buildFacts.WASM_PAGE_SIZE}`);
    expect(Number(exports.holbrix_memory_bytes()) === memory.buffer.byteLength,
        `${name}: holbrix_memory_bytes ${exports.holbrix_memory_bytes()}, the memory ${memory.buffer.byteLength}`);
}
expectTiled('FrameJobs', buildFacts.FRAME_JOBS_OFFSETS, buildFacts.FRAME_JOBS_WORDS, buildFacts.FRAME_JOBS_BYTES);
expect(Object.keys(buildFacts.FRAME_JOBS_WORDS).join() === Object.keys(buildFacts.FRAME_JOBS_OFFSETS).join(),
    'FRAME_JOBS_WORDS and FRAME_JOBS_OFFSETS name different fields');
expectTiled('TestWords', buildFacts.TEST_WORDS_OFFSETS, null, buildFacts.TEST_WORDS_BYTES);

console.log(`build facts: ${inFile.size} facts in build_facts.js`);
finish('build facts');
