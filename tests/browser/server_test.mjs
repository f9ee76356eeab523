// The page's server as a process: headers, types, and nothing served from outside its folder.
//
//   node server_test.mjs SERVER
// SERVER is tools/web/serve.mjs. A small folder is served, with files beside it that must
// never be reached, however the path is spelt: one in the folder above, one in a neighbour
// whose name starts like the served folder's, both reached through links too.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, finish, guarded } from '../support/report.mjs';

const [serverScript] = process.argv.slice(2);
const work = mkdtempSync(path.join(tmpdir(), 'holbrix-server-test-'));
const root = path.join(work, 'site');
mkdirSync(path.join(root, 'sub'), { recursive: true });
mkdirSync(path.join(work, 'site-other'));
writeFileSync(path.join(root, 'index.html'), '<!doctype html><title>page</title>\n');
writeFileSync(path.join(root, 'module.wasm'), Buffer.from([0, 97, 115, 109, 1, 0, 0, 0]));
writeFileSync(path.join(root, 'sub', 'script.js'), 'export const x = 1;\n');
writeFileSync(path.join(root, 'data.bin'), 'bytes');
writeFileSync(path.join(work, 'secret.txt'), 'SECRET outside the root\n');
// A neighbour whose name starts like the root's: a prefix test alone would let it through.
writeFileSync(path.join(work, 'site-other', 'secret.txt'), 'SECRET in the neighbour\n');
symlinkSync(path.join(work, 'secret.txt'), path.join(root, 'link-out.txt'));
symlinkSync(work, path.join(root, 'dir-out'));
symlinkSync(path.join(work, 'site-other', 'secret.txt'), path.join(root, 'link-neighbour.txt'));
symlinkSync(path.join(work, 'site-other'), path.join(root, 'neighbour'));

// Starts the server; resolves with { child, address } once it printed that it serves.
function startServer(args) {
    const child = spawn(process.execPath, [serverScript, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    return new Promise((resolve, reject) => {
        let out = '';
        let err = '';
        const timer = setTimeout(() => reject(new Error(`no address within 20 s: ${out}${err}`)), 20000);
        child.stdout.on('data', (chunk) => {
            out += chunk;
            const match = out.match(/^serving .* on (http:\/\/127\.0\.0\.1:[0-9]+\/)$/m);
            if (match) {
                clearTimeout(timer);
                resolve({ child, address: match[1], stderr: () => err });
            }
        });
        child.stderr.on('data', (chunk) => { err += chunk; });
        child.on('exit', (code) => {
            clearTimeout(timer);
            reject(new Error(`the server exited with ${code}: ${err}`));
        });
    });
}

// One request with the path exactly as given (no normalising by a URL parser).
function request(address, method, rawPath) {
    const { hostname, port } = new URL(address);
    return new Promise((resolve, reject) => {
        const req = http.request({ hostname, port, method, path: rawPath }, (response) => {
            const chunks = [];
            response.on('data', (chunk) => chunks.push(chunk));
            response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                body: Buffer.concat(chunks).toString('latin1') }));
        });
        req.on('error', reject);
        req.setTimeout(20000, () => req.destroy(new Error(`${method} ${rawPath}: no answer in 20 s`)));
        req.end();
    });
}

const served = [
    // path, status, type
    ['/', 200, 'text/html; charset=utf-8'],
    ['/index.html', 200, 'text/html; charset=utf-8'],
    ['/index.html?check', 200, 'text/html; charset=utf-8'],
    ['/module.wasm', 200, 'application/wasm'],
    ['/sub/script.js', 200, 'text/javascript; charset=utf-8'],
    ['/sub/../module.wasm', 200, 'application/wasm'],
    ['/%6dodule.wasm', 200, 'application/wasm'],
    ['/data.bin', 200, 'application/octet-stream'],
];
const refused = [
    '/../secret.txt',
    '/../../secret.txt',
    '/sub/../../secret.txt',
    '/%2e%2e/secret.txt',
    '/%2E%2E/secret.txt',
    '/sub/%2e%2e/%2e%2e/secret.txt',
    '/..%2fsecret.txt',
    '/..%2Fsite-other%2Fsecret.txt',
    '/%2e%2e%2f%2e%2e%2fsecret.txt',
    '/..%5csecret.txt',
    '/%5c..%5csecret.txt',
    '/.%2e/secret.txt',
    '/%252e%252e/secret.txt',
    '/../site-other/secret.txt',
    '/link-out.txt',
    '/dir-out/secret.txt',
    '/dir-out/site-other/secret.txt',
    '/link-neighbour.txt',
    '/neighbour/secret.txt',
    '/neighbour/',
    '/index.html%00.js',
    '/%zz',
    '/missing.js',
    '/sub/',
    '/sub',
    ['secret.txt', 400], // Node's parser refuses a path without its slash before the server sees it
    '//etc/passwd',
    '/%2fetc%2fpasswd',
];

async function checkServer(args, isolated) {
    const { child, address } = await startServer(args);
    const label = args.includes('--no-isolation') ? 'without isolation' : 'isolated';
    try {
        for (const [rawPath, status, type] of served) {
            const answer = await request(address, 'GET', rawPath);
            expect(answer.status === status, `${label}: GET ${rawPath} gave ${answer.status}, not ${status}`);
            expect(answer.headers['content-type'] === type, `${label}: ${rawPath} typed ${answer.headers['content-type']}, not ${type}`);
            const coop = answer.headers['cross-origin-opener-policy'];
            const coep = answer.headers['cross-origin-embedder-policy'];
            if (isolated) {
                expect(coop === 'same-origin' && coep === 'require-corp',
                    `${label}: ${rawPath} came with COOP ${coop} and COEP ${coep}`);
            } else {
                expect(coop === undefined && coep === undefined, `${label}: ${rawPath} came with COOP ${coop} and COEP ${coep}`);
            }
        }
        for (const entry of refused) {
            const [rawPath, status] = Array.isArray(entry) ? entry : [entry, 404];
            const answer = await request(address, 'GET', rawPath);
            expect(answer.status === status && !answer.body.includes('SECRET'),
                `${label}: GET ${rawPath} gave ${answer.status} ${JSON.stringify(answer.body.slice(0, 60))}, not ${status}`);
        }
        const head = await request(address, 'HEAD', '/module.wasm');
        expect(head.status === 200 && head.body === '' && head.headers['content-length'] === '8',
            `${label}: HEAD /module.wasm gave ${head.status}, length ${head.headers['content-length']}, body ${head.body.length}`);
        const post = await request(address, 'POST', '/index.html');
        expect(post.status === 405, `${label}: POST gave ${post.status}, not 405`);
    } finally {
        child.kill();
    }
}

// Options it refuses: one line on standard error and exit status 2.
async function checkRefusedOptions() {
    const cases = [[], ['--root'], ['--root', root, '--port', 'x'], ['--root', root, '--port', '65536'],
        ['--root', root, '--bogus'], ['--port', '0'], ['--headers', '--root', root]];
    for (const args of cases) {
        const child = spawn(process.execPath, [serverScript, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
        let err = '';
        child.stderr.on('data', (chunk) => { err += chunk; });
        const code = await new Promise((resolve) => child.on('exit', resolve));
        expect(code === 2 && err.trim().split('\n').length === 1,
            `server ${args.join(' ')}: exit ${code}, standard error ${JSON.stringify(err)}`);
    }
    const missing = spawn(process.execPath, [serverScript, '--root', path.join(work, 'none')], { stdio: 'ignore' });
    const code = await new Promise((resolve) => missing.on('exit', resolve));
    expect(code === 1, `server with a missing root: exit ${code}, not 1`);
}

// runToEnd(ARGS): the server's exit status and what it printed, for runs that end by themselves.
async function runToEnd(args) {
    const child = spawn(process.execPath, [serverScript, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => { out += chunk; });
    child.stderr.on('data', (chunk) => { err += chunk; });
    const code = await new Promise((resolve) => child.on('exit', resolve));
    return { code, out, err };
}

// --headers names the two isolation headers as the server sends them; a port in use gives
// one line, in the name the server is given (--name), exit status 1, and no line saying that
// it serves.
async function checkHeadersAndBusyPort() {
    const listed = await runToEnd(['--headers']);
    expect(listed.code === 0 && listed.err === ''
        && listed.out === 'Cross-Origin-Opener-Policy: same-origin\nCross-Origin-Embedder-Policy: require-corp\n',
    `server --headers: exit ${listed.code}, printed ${JSON.stringify(listed.out)} ${JSON.stringify(listed.err)}`);

    const { child, address } = await startServer(['--root', root]);
    try {
        const { port } = new URL(address);
        const busy = await runToEnd(['--name', 'scripts/web', '--root', root, '--port', port]);
        expect(busy.code === 1 && busy.out === '' && busy.err.trim().split('\n').length === 1
            && busy.err.startsWith(`scripts/web: port ${port} on 127.0.0.1 is in use`),
        `server on the busy port ${port}: exit ${busy.code}, printed ${JSON.stringify(busy.out)} ${JSON.stringify(busy.err)}`);
    } finally {
        child.kill();
    }
}

await guarded(async () => {
    await checkServer(['--root', root, '--port', '0'], true);
    await checkServer(['--root', root, '--no-isolation'], false);
    await checkRefusedOptions();
    await checkHeadersAndBusyPort();
}, async () => rmSync(work, { recursive: true, force: true }));
finish('server');
