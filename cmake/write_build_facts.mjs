// Writes the page's build_facts.js from the facts a built web module holds (its
// holbrix_fact_* exports, web/module/module_facts.cpp): the constants JavaScript shares with
// the module's C++, each written once there.
//
//   node write_build_facts.mjs MODULE.wasm INITIAL_PAGES MAXIMUM_PAGES OUTPUT.js
// The module is instantiated on a shared memory of the pages it was linked for. The file is
// written whole or not at all: to a temporary name beside it, then renamed.
import { readFile, rename, writeFile } from 'node:fs/promises';

const [modulePath, initialPages, maximumPages, output] = process.argv.slice(2);
if (!output) {
    console.error('usage: node write_build_facts.mjs MODULE.wasm INITIAL_PAGES MAXIMUM_PAGES OUTPUT.js');
    process.exit(2);
}

// The module's facts in its order: [{ name, value, note }].
async function readModuleFacts(bytes, initial, maximum) {
    const memory = new WebAssembly.Memory({ initial, maximum, shared: true });
    const { instance } = await WebAssembly.instantiate(bytes, { env: { memory } });
    const exports = instance.exports;
    const text = (pointer) => {
        if (pointer === 0) {
            return null;
        }
        const bytes = new Uint8Array(memory.buffer, pointer);
        return new TextDecoder().decode(bytes.slice(0, bytes.indexOf(0)));
    };
    return Array.from({ length: exports.holbrix_fact_count() }, (_, index) => ({
        name: text(exports.holbrix_fact_name(index)),
        value: exports.holbrix_fact_value(index),
        note: text(exports.holbrix_fact_note(index)),
    }));
}

// build_facts.js's text: a constant for each plain fact, a frozen object for each group, in the
// order of their first facts.
function factsText(facts) {
    const blocks = [];
    const groups = new Map();
    for (const { name, value, note } of facts) {
        const dot = name.indexOf('.');
        if (dot < 0) {
            blocks.push({ note, name, value });
            continue;
        }
        const group = name.slice(0, dot);
        if (!groups.has(group)) {
            groups.set(group, { note, name: group, entries: [] });
            blocks.push(groups.get(group));
        }
        const key = name.slice(dot + 1);
        groups.get(group).entries.push(`    ${/^[A-Za-z_]\w*$/.test(key) ? key : JSON.stringify(key)}: ${value},`);
    }
    const lines = [
        '// Made by the build (cmake/write_build_facts.mjs) from the web module\'s facts, each declared once',
        '// in the C++ header named beside it (web/module/module_facts.cpp lists them).',
    ];
    for (const block of blocks) {
        if (block.note) {
            lines.push(`// ${block.note}`);
        }
        if (block.entries) {
            lines.push(`export const ${block.name} = Object.freeze({`, ...block.entries, '});');
        } else {
            lines.push(`export const ${block.name} = ${block.value};`);
        }
    }
    return `${lines.join('\n')}\n`;
}

const facts = await readModuleFacts(await readFile(modulePath), Number(initialPages), Number(maximumPages));
const temporary = `${output}.${process.pid}.tmp`;
await writeFile(temporary, factsText(facts));
await rename(temporary, output);
