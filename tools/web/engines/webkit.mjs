// WebKitGTK's MiniBrowser driven by WebKitWebDriver over classic WebDriver (HTTP and JSON,
// spoken with Node's fetch), on an X display of its own.
import { writeFile } from 'node:fs/promises';
import net from 'node:net';
import { isUniformPng } from '../png_uniform.mjs';
import { startPrivateDisplay } from './private_display.mjs';
import { endProcess, startProcess } from './processes.mjs';

const DRIVER = '/usr/bin/WebKitWebDriver';
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// WebDriver's key codes for the keys that are no characters.
const KEYS = { Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004' };
// The window's bars take room above the page: the screen leaves space for them.
const SCREEN_MARGIN = 256;
// How long a command other than an evaluation or a load may go unanswered.
const COMMAND_TIMEOUT_MS = 60000;
// Snapshots taken before a uniform one is kept as the page's picture.
const SNAPSHOT_ATTEMPTS = 5;

async function freePort() {
    const server = net.createServer();
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    await new Promise((resolve) => server.close(resolve));
    return port;
}

// The WebDriver command `method path` with `body`; its value, or an error with the driver's.
// A command the driver has not answered within COMMAND_TIMEOUT_MS fails, saying so; an
// evaluation and a load are bounded by the session's own script and page-load timeouts.
function commander(base) {
    return async (method, path, body) => {
        const bounded = !/\/(execute\/async|url)$/.test(path);
        let response = null;
        try {
            response = await fetch(base + path, {
                method,
                headers: { 'Content-Type': 'application/json; charset=utf-8' },
                body: body === undefined ? undefined : JSON.stringify(body),
                signal: bounded ? AbortSignal.timeout(COMMAND_TIMEOUT_MS) : undefined,
            });
        } catch (error) {
            if (error?.name === 'TimeoutError') {
                throw new Error(`WebDriver ${method} ${path}: no answer within ${COMMAND_TIMEOUT_MS / 1000} s`);
            }
            throw error;
        }
        const answer = await response.json();
        if (!response.ok) {
            const { error, message } = answer.value || {};
            throw new Error(`WebDriver ${method} ${path}: ${error}: ${message}`);
        }
        return answer.value;
    };
}

async function waitForDriver(driver, base) {
    const deadline = Date.now() + 15000;
    for (;;) {
        try {
            await fetch(`${base}/status`);
            return;
        } catch {
            if (driver.exitCode !== null || Date.now() > deadline) {
                throw new Error(`WebKitWebDriver did not answer: ${driver.errorTail}`);
            }
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
    }
}

export async function launchWebKit({ viewport, env }) {
    if ((viewport.deviceScaleFactor ?? 1) !== 1) {
        throw new Error('WebKitGTK is driven with one device pixel to a CSS pixel only');
    }
    const display = await startPrivateDisplay({ width: viewport.width, height: viewport.height + SCREEN_MARGIN });
    let driver = null;
    let call = null;
    let session = '';
    const close = async () => {
        if (session) {
            await Promise.race([call('DELETE', session).catch(() => {}), new Promise((resolve) => setTimeout(resolve, 5000))]);
            session = '';
        }
        if (driver) {
            await endProcess(driver);
        }
        await display.stop();
    };
    try {
        const port = await freePort();
        const base = `http://127.0.0.1:${port}`;
        driver = startProcess(DRIVER, [`--port=${port}`], { env: { ...process.env, ...env, DISPLAY: display.name } });
        await waitForDriver(driver, base);
        call = commander(base);
        const created = await call('POST', '/session', {
            capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } },
        });
        session = `/session/${created.sessionId}`;
        await call('POST', `${session}/timeouts`, { script: 600000, pageLoad: 60000 });
        const page = await call('GET', `${session}/window`);
        const version = `${created.capabilities.browserName} WebKitGTK/${created.capabilities.browserVersion}`;

        async function evaluate(fn, args) {
            const script = `const done = arguments[arguments.length - 1];
                Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
                    .then((value) => done({ value: value === undefined ? null : value }),
                        (error) => done({ error: String((error && error.stack) || error) }));`;
            const result = await call('POST', `${session}/execute/async`, { script, args });
            if (result && result.error !== undefined) {
                throw new Error(`in the page: ${result.error}`);
            }
            return result ? result.value : null;
        }

        // The window is the page plus the bars: grown until the page has the viewport's size.
        async function fitWindow() {
            let size = { width: viewport.width, height: viewport.height };
            for (let attempt = 0; attempt < 5; attempt++) {
                await call('POST', `${session}/window/rect`, size);
                const inner = await evaluate(() => ({ width: innerWidth, height: innerHeight }), []);
                if (inner.width === viewport.width && inner.height === viewport.height) {
                    return;
                }
                size = { width: size.width + viewport.width - inner.width, height: size.height + viewport.height - inner.height };
            }
            throw new Error(`MiniBrowser's page would not take ${viewport.width}x${viewport.height}`);
        }

        // Another window in front takes the focus; minimising hides the page.
        let helper = null;
        let minimized = false;
        async function closeHelper() {
            if (helper) {
                await call('POST', `${session}/window`, { handle: helper });
                await call('DELETE', `${session}/window`);
                await call('POST', `${session}/window`, { handle: page });
                helper = null;
            }
        }
        async function setWindowState(state) {
            await closeHelper();
            if (state === 'hidden') {
                await call('POST', `${session}/window/minimize`, {});
                minimized = true;
                return;
            }
            if (minimized) {
                await fitWindow(); // setting the size restores the window
                minimized = false;
            }
            if (state === 'unfocused') {
                helper = (await call('POST', `${session}/window/new`, { type: 'window' })).handle;
            }
        }

        await fitWindow();
        return {
            version,
            evaluate,
            navigate: (url) => call('POST', `${session}/url`, { url }),
            async key(name) {
                const value = KEYS[name] || name;
                await call('POST', `${session}/actions`, {
                    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }],
                });
            },
            async click(selector) {
                const element = await call('POST', `${session}/element`, { using: 'css selector', value: selector });
                await call('POST', `${session}/element/${Object.values(element)[0]}/click`, {});
            },
            // Under load WebKitGTK has given a snapshot of no pixels at all (all black, the
            // page's notice missing too) of a page that drew: such a snapshot is taken again.
            async screenshot(file) {
                let png = null;
                for (let attempt = 0; attempt < SNAPSHOT_ATTEMPTS; attempt++) {
                    png = Buffer.from(await call('GET', `${session}/screenshot`), 'base64');
                    if (!isUniformPng(png)) {
                        break;
                    }
                    await new Promise((resolve) => setTimeout(resolve, 100));
                }
                await writeFile(file, png);
            },
            // The driver lists no workers.
            workerCount: () => null,
            setWindowState,
            close,
        };
    } catch (error) {
        await close();
        throw error;
    }
}
