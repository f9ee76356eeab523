// The page's web server for development and tests: one folder on 127.0.0.1, nothing else.
//
//   node serve.mjs [--name NAME] --root DIR [--port N] [--no-isolation]
//   node serve.mjs --headers
//
// Prints "serving DIR on http://127.0.0.1:PORT/" on one line once it listens (port 0, the
// default, takes a free one) and serves until it is ended; a port in use or a missing
// folder gives one line on standard error, starting with NAME (the command a person typed,
// such as scripts/web; serve.mjs when not given), and exit status 1. Every answer carries the two headers
// that make the page cross-origin isolated, so that it gets shared memory for its workers;
// --no-isolation leaves them out, as a host that cannot send them would, and says so in a
// second line. --headers prints those two headers, one a line, as a host must send them.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.css': 'text/css; charset=utf-8',
    '.json': 'application/json',
    '.txt': 'text/plain; charset=utf-8',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.webmanifest': 'application/manifest+json',
    '.us': 'text/plain; charset=utf-8',
};

export const ISOLATION_HEADERS = {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
};

// The file under root that a request path names, or null when it names none: percent
// escapes decoded, "." and ".." resolved, and the result (after links) still inside root.
async function resolveInside(root, requestPath) {
    let decoded;
    try {
        decoded = decodeURIComponent(requestPath);
    } catch {
        return null;
    }
    if (decoded.includes('\0') || decoded.includes('\\')) {
        return null;
    }
    let file = path.resolve(root, '.' + path.posix.normalize('/' + decoded));
    if (decoded.endsWith('/')) {
        file = path.join(file, 'index.html');
    }
    try {
        const real = await fs.realpath(file);
        const inside = real.startsWith(root + path.sep);
        return inside && (await fs.stat(real)).isFile() ? real : null;
    } catch {
        return null;
    }
}

// `answer(pathname)`, where given, may answer a GET in the files' place: { status, type, body }
// (sent with the same headers), or nothing to serve the file (the tests break the page with it).
export async function startServer({ root, port = 0, isolation = true, answer = null }) {
    const realRoot = await fs.realpath(root);
    const server = http.createServer(async (request, response) => {
        const headers = { 'Cache-Control': 'no-store', ...(isolation ? ISOLATION_HEADERS : {}) };
        if (request.method !== 'GET' && request.method !== 'HEAD') {
            response.writeHead(405, { ...headers, Allow: 'GET, HEAD' }).end();
            return;
        }
        const pathname = (request.url || '/').split(/[?#]/, 1)[0];
        const instead = answer ? await answer(pathname) : null;
        if (instead) {
            response.writeHead(instead.status, { ...headers, 'Content-Type': instead.type });
            response.end(request.method === 'HEAD' ? undefined : instead.body);
            return;
        }
        const file = pathname.startsWith('/') ? await resolveInside(realRoot, pathname) : null;
        let body = null;
        if (file) {
            body = await fs.readFile(file).catch(() => null);
        }
        if (!body) {
            response.writeHead(404, { ...headers, 'Content-Type': 'text/plain; charset=utf-8' });
            response.end(request.method === 'HEAD' ? undefined : 'not found\n');
            return;
        }
        const type = TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
        response.writeHead(200, { ...headers, 'Content-Type': type, 'Content-Length': body.length });
        response.end(request.method === 'HEAD' ? undefined : body);
    });
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', resolve);
    });
    return { server, address: `http://127.0.0.1:${server.address().port}/` };
}

function usage() {
    console.error('usage: node serve.mjs [--name NAME] --root DIR [--port N] [--no-isolation] | --headers');
    process.exit(2);
}

// One line for a person: what went wrong, without Node's stack.
function listenFailure(error, options) {
    if (error.code === 'EADDRINUSE') {
        return `port ${options.port} on 127.0.0.1 is in use (another server?): choose another with --port`;
    }
    if (error.code === 'EACCES') {
        return `port ${options.port} on 127.0.0.1 is not allowed for this user: choose another with --port`;
    }
    return `cannot serve ${options.root}: ${error.message}`;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
    const options = { root: null, port: 0, isolation: true, name: 'serve.mjs' };
    const args = process.argv.slice(2);
    if (args.length === 1 && args[0] === '--headers') {
        for (const [name, value] of Object.entries(ISOLATION_HEADERS)) {
            console.log(`${name}: ${value}`);
        }
        process.exit(0);
    }
    while (args.length > 0) {
        const arg = args.shift();
        if (arg === '--name' && args.length > 0) {
            options.name = args.shift();
        } else if (arg === '--root' && args.length > 0) {
            options.root = args.shift();
        } else if (arg === '--port' && /^[0-9]+$/.test(args[0] || '') && Number(args[0]) <= 65535) {
            options.port = Number(args.shift());
        } else if (arg === '--no-isolation') {
            options.isolation = false;
        } else {
            usage();
        }
    }
    if (!options.root) {
        usage();
    }
    // Ctrl-C or SIGTERM ends it with status 0, from the moment it says that it serves.
    for (const signal of ['SIGINT', 'SIGTERM']) {
        process.on(signal, () => process.exit(0));
    }
    try {
        const { address } = await startServer(options);
        console.log(`serving ${options.root} on ${address}`);
        if (!options.isolation) {
            console.log('the isolation headers are off, as on a plain static host: the page\'s service worker adds them (one reload on the first visit)');
        }
    } catch (error) {
        console.error(`${options.name}: ${listenFailure(error, options)}`);
        process.exit(1);
    }
}
