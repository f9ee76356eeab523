// Every process a session starts ends with it: when its Node process is told to stop (a test's
// timeout, Ctrl-C), the browser, its driver and WebKitGTK's own X display go too.
//
//   node session_cleanup_test.mjs SITE
// (With --hold ENGINE SITE it is the session's process: it opens one and waits.)
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { ENGINES, openSession } from '../../tools/web/session.mjs';
import { expect, finish, guarded } from '../support/report.mjs';

if (process.argv[2] === '--hold') {
    await openSession({ engine: process.argv[3], site: process.argv[4], query: '?check' });
    console.log('open');
    setInterval(() => {}, 1000);
    await new Promise(() => {});
}

const [site] = process.argv.slice(2);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every process below `root`, with its command.
function descendants(root) {
    const children = new Map();
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) {
            continue;
        }
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const [, name, rest] = stat.match(/^\d+ \((.*)\) (.*)$/s);
            const parent = Number(rest.split(' ')[1]);
            children.set(parent, [...(children.get(parent) || []), { pid: Number(entry), name }]);
        } catch {
            // gone meanwhile
        }
    }
    const found = [];
    const walk = (pid) => {
        for (const child of children.get(pid) || []) {
            found.push(child);
            walk(child.pid);
        }
    };
    walk(root);
    return found;
}

const alive = (pid) => {
    try {
        // A zombie has ended; only its parent has not collected it yet.
        return !/^\d+ \(.*\) Z /s.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
    } catch {
        return false;
    }
};

for (const engine of ENGINES) {
    await guarded(async () => {
        const child = spawn(process.execPath, [fileURLToPath(import.meta.url), '--hold', engine, site], { stdio: ['ignore', 'pipe', 'inherit'] });
        const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
        await new Promise((resolve, reject) => {
            child.stdout.on('data', (chunk) => String(chunk).includes('open') && resolve());
            exited.then((status) => reject(new Error(`${engine}: the session's process ended (${status}) before it opened`)));
        });
        const started = descendants(child.pid);
        console.log(`${engine}: ${started.length} processes under the session: ${[...new Set(started.map((p) => p.name))].join(', ')}`);
        expect(started.length > 0, `${engine}: no browser process under the session`);
        child.kill('SIGTERM');
        const status = await Promise.race([exited, pause(20000).then(() => 'still running')]);
        expect(status === 128 + 15, `${engine}: after TERM the session's process ended with ${status}`);
        if (status === 'still running') {
            child.kill('SIGKILL');
        }
        const deadline = Date.now() + 5000;
        let left = started.filter((p) => alive(p.pid));
        while (left.length > 0 && Date.now() < deadline) {
            await pause(100);
            left = started.filter((p) => alive(p.pid));
        }
        expect(left.length === 0, `${engine}: still running after the session's end: ${left.map((p) => `${p.pid} ${p.name}`).join(', ')}`);
        for (const { pid } of left) {
            process.kill(pid, 'SIGKILL');
        }
    });
}
finish('session cleanup');
