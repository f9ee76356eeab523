// Runs a fast-walk check module under Node: every walk against the reference walk, group by group.
//
//   node fast_walk_check.mjs CHECK_MODULE FASTEST
// CHECK_MODULE is fast_walk_check_*.wasm (fast_walk_check.cpp), FASTEST the name of the walk
// the module's FastestRowRenderer must give. Prints one line per group and, on a failure, the
// first pixel that differs; exits non-zero on any. The checks run on a worker thread, ended
// if they have not finished by a deadline: a walk that never ends fails too.
import { readFileSync } from 'node:fs';
import { Worker, isMainThread } from 'node:worker_threads';

const DEADLINE_SECONDS = 120;

const [modulePath, fastestName] = process.argv.slice(2);
if (!fastestName) {
    console.error('usage: node fast_walk_check.mjs CHECK_MODULE FASTEST');
    process.exit(2);
}

if (isMainThread) {
    const worker = new Worker(new URL(import.meta.url), { argv: [modulePath, fastestName] });
    const deadline = setTimeout(() => {
        console.log(`FAIL: the checks did not finish within ${DEADLINE_SECONDS} s: a walk that never ends?`);
        worker.terminate();
        process.exitCode = 1;
    }, DEADLINE_SECONDS * 1000);
    worker.on('error', (error) => {
        console.log(`FAIL: ${error.message}`);
        process.exitCode = 1;
    });
    worker.on('exit', (code) => {
        clearTimeout(deadline);
        if (code !== 0) {
            process.exitCode = 1;
        }
    });
} else {
    runChecks();
}

function runChecks() {
    const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(modulePath)), {});
    const check = instance.exports;

    function text(pointer) {
        const bytes = new Uint8Array(check.memory.buffer, pointer);
        return new TextDecoder().decode(bytes.slice(0, bytes.indexOf(0)));
    }

    const walks = Array.from({ length: check.check_walk_count() }, (_, walk) => text(check.check_walk_name(walk)));
    // The groups in check_run_group's order, and how each names its case from the report's numbers.
    const groups = [
        { name: 'demo frames', describe: ([scene, clock]) => `scene ${scene} at clock ${clock}` },
        { name: 'generated worlds', describe: ([trial]) => `trial ${trial}` },
        {
            name: 'ties inside the jump over the empty levels',
            describe: ([quarterX, level, quarterZ]) => `camera ${quarterX}/4, level ${level} + ${quarterZ}/4`,
        },
    ];

    let failures = 0;
    const fastest = check.check_fastest_walk();
    if (walks[fastest] !== fastestName) {
        console.log(`FAIL: FastestRowRenderer gives ${walks[fastest] ?? 'an unlisted walk'}, not ${fastestName}`);
        failures++;
    }
    if (check.check_group_count() !== groups.length) {
        console.log(`FAIL: the module has ${check.check_group_count()} groups of cases, this script names ${groups.length}`);
        process.exit(1);
    }

    const hex = (word) => `0x${word.toString(16).padStart(8, '0')}`;
    for (const [index, group] of groups.entries()) {
        const started = Date.now();
        // CheckReport: found, walk, three case numbers, column, row, word, expected, casesCompared.
        const report = new Int32Array(check.memory.buffer, check.check_run_group(index), 10);
        const words = new Uint32Array(report.buffer, report.byteOffset, 10);
        const seconds = ((Date.now() - started) / 1000).toFixed(1);
        if (report[0]) {
            console.log(`FAIL: ${group.name}, ${group.describe(Array.from(report.subarray(2, 5)))}, ${walks[report[1]]}: ` +
                `pixel ${words[5]},${words[6]} is ${hex(words[7])}, the reference walk gives ${hex(words[8])}`);
            failures++;
        } else {
            const named = `${walks.slice(0, -1).join(', ')} and ${walks[walks.length - 1]}`;
            console.log(`${group.name}: ${report[9]} cases; ${named} draw them as the reference walk does (${seconds} s)`);
        }
    }
    process.exit(failures ? 1 : 0);
}
