// The page installed and offline, in Chromium on a host that sends no isolation headers (where
// its service worker runs): after a first visit the browser's installability check passes (the
// manifest read, the page controlled by its worker) and the build's files are kept; with the
// host stopped a reload still runs the demo on every thread; a new build on the host (the site
// changed and named anew, as the build names it), found by a visit in another tab, makes the
// page still open say that a reload gives it, and the reload runs it; it is then the build kept,
// whole, with the host stopped again.
//
//   node page_offline_test.mjs SITE CMAKE SOURCE_DIR
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { startServer } from '../../tools/web/serve.mjs';
import { launchChromiumBrowser } from '../../tools/web/engines/chromium.mjs';
import { until } from './page_poll.mjs';
import { expect, finish, guarded } from '../support/report.mjs';

const [site, cmake, sourceDir] = process.argv.slice(2);
if (!site || !cmake || !sourceDir) {
    console.error('usage: node page_offline_test.mjs SITE CMAKE SOURCE_DIR');
    process.exit(2);
}
const VIEWPORT = { width: 640, height: 360, deviceScaleFactor: 1 };
const { VERSION, BUILD } = await import(path.resolve(site, 'site_build.js'));

// In the page: its run on every thread it may have, drawing, in a document started after `since`.
function runningEverywhere(since) {
    const h = window.holbrix;
    const all = Math.min(h?.maxThreads ?? 0, navigator.hardwareConcurrency);
    return h && performance.timeOrigin >= since && h.state === 'active' && self.crossOriginIsolated &&
        h.threads === all && all > 1 && h.counters.frames > 10 && { build: h.build, notice: h.notice, threads: h.threads };
}

// The page's kept builds: the names of its Cache Storage.
const keptBuilds = () => caches.keys();

// A copy of the site with a file changed, named anew by the build's own step.
async function newBuild(folder) {
    await fs.appendFile(path.join(folder, 'page_texts.js'), '// a newer build\n');
    await promisify(execFile)(cmake, ['-D', `FOLDER=${folder}`, '-D', `SOURCE_DIR=${sourceDir}`, '-D', `VERSION=${VERSION}`,
        '-D', `WORKER=${path.join(sourceDir, 'web/isolation_worker.js')}`, '-P', path.join(sourceDir, 'cmake/StampSite.cmake')]);
    return (await import(`${path.resolve(folder, 'site_build.js')}?new`)).BUILD;
}

let browser = null;
let server = null;
let root = null;
const stop = async () => {
    if (server) {
        server.closeAllConnections();
        await new Promise((resolve) => server.close(resolve));
        server = null;
    }
};
await guarded(async () => {
    root = await fs.mkdtemp(path.join(os.tmpdir(), 'holbrix-offline-'));
    const folder = path.join(root, 'demo');
    await fs.cp(site, folder, { recursive: true });
    ({ server } = await startServer({ root, isolation: false }));
    const port = server.address().port;
    const address = `http://127.0.0.1:${port}/demo/`;
    browser = await launchChromiumBrowser({ viewport: VIEWPORT, args: ['--disable-features=BackForwardCache'] });
    const page = await browser.newPage();
    await page.bringToFront();

    // The first visit: isolated after the worker's one reload, its build's files kept.
    await page.goto(address, { waitUntil: 'domcontentloaded' }).catch(() => {});
    const first = await until(page, 'the first visit', 30, runningEverywhere, 0);
    expect(first.build === BUILD, `the page says build ${first.build}, not ${BUILD}`);
    await until(page, 'the kept files', 30, async (build) => (await caches.keys()).some((name) => name.endsWith(` ${build}`)), BUILD);

    // Installable: the manifest read, no errors from the check.
    const cdp = await page.createCDPSession();
    const manifest = await cdp.send('Page.getAppManifest');
    expect(manifest.url === `${address}manifest.webmanifest` && manifest.errors.length === 0,
        `the manifest: ${manifest.url}, errors ${JSON.stringify(manifest.errors)}`);
    const parsed = JSON.parse(manifest.data || '{}');
    expect(parsed.display === 'fullscreen' && parsed.name === 'Holbrix' && parsed.icons?.some((icon) => icon.sizes === '512x512'),
        `the manifest's data: ${manifest.data}`);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    expect(installabilityErrors.length === 0, `installability errors: ${JSON.stringify(installabilityErrors)}`);
    for (const icon of ['icon-192.png', 'icon-512.png']) {
        const size = await page.evaluate(async (name) => {
            const image = await createImageBitmap(await (await fetch(name)).blob());
            return `${image.width}x${image.height}`;
        }, icon);
        expect(size === icon.replace(/icon-(\d+)\.png/, '$1x$1'), `${icon} is ${size}`);
    }
    // The icon is the favicon as the browser draws it at that size, pixel for pixel.
    const differing = await page.evaluate(async () => {
        const pixels = (source) => {
            const context = new OffscreenCanvas(192, 192).getContext('2d');
            context.imageSmoothingEnabled = false;
            context.drawImage(source, 0, 0, 192, 192);
            return context.getImageData(0, 0, 192, 192).data;
        };
        const svg = new Image(192, 192);
        svg.src = 'favicon.svg';
        await svg.decode();
        const drawn = pixels(svg);
        const icon = pixels(await createImageBitmap(await (await fetch('icon-192.png')).blob()));
        return drawn.filter((value, i) => value !== icon[i]).length;
    });
    expect(differing === 0, `icon-192.png differs from the favicon drawn at 192 pixels in ${differing} bytes`);

    // Offline: the host stopped, a reload runs on every thread from the kept files.
    await stop();
    let since = Date.now();
    await page.goto(address, { waitUntil: 'domcontentloaded' }).catch(() => {});
    const offline = await until(page, 'the reload with the host stopped', 30, runningEverywhere, since - 1000);
    expect(offline.build === BUILD, `offline the page says build ${offline.build}`);

    // A new build on the host, found by a visit in another tab: the page still open from the
    // kept files says that a reload gives the newer version, and the reload runs it.
    const newer = await newBuild(folder);
    expect(newer !== BUILD && /^[0-9a-f]{16}$/.test(newer), `the changed site is named ${newer}, as before (${BUILD})`);
    ({ server } = await startServer({ root, isolation: false, port }));
    const other = await browser.newPage();
    since = Date.now();
    await other.goto(address, { waitUntil: 'domcontentloaded' }).catch(() => {});
    const fresh = await until(other, 'the visit after the new build', 30, runningEverywhere, since - 1000);
    expect(fresh.build === newer, `a visit with the new build on the host ran ${fresh.build}, not ${newer}`);
    // The browser looks for a new worker after a navigation, when it likes: asked outright,
    // with the run ended (a busy page may keep the answer back).
    await other.evaluate(() => window.holbrix.lastFrameLine());
    await until(other, 'the look for a new worker', 30, async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        await registration.update();
        return registration.active && !registration.installing && !registration.waiting;
    });
    await other.close();
    await page.bringToFront();
    const said = await until(page, 'the newer version\'s notice', 30, (build) => window.holbrix.newerBuild === build &&
        window.holbrix.notice, newer);
    expect(/newer version/.test(said) && /reload/.test(said), `the notice: "${said}"`);
    since = Date.now();
    await page.goto(address, { waitUntil: 'domcontentloaded' }).catch(() => {});
    const renewed = await until(page, 'the reload it asked for', 30, runningEverywhere, since - 1000);
    expect(renewed.build === newer && !/newer version/.test(renewed.notice), `the reload ran build ${renewed.build} (${renewed.notice}), not the new ${newer}`);
    // Offline again: the new build's files, kept as a whole.
    await stop();
    since = Date.now();
    await page.goto(address, { waitUntil: 'domcontentloaded' }).catch(() => {});
    const renewedOffline = await until(page, 'the new build with the host stopped', 30, runningEverywhere, since - 1000);
    expect(renewedOffline.build === newer, `offline after the update the page runs ${renewedOffline.build}`);
    const builds = await page.evaluate(keptBuilds);
    expect(builds.every((name) => !name.endsWith(` ${BUILD}`)) && builds.some((name) => name.endsWith(` ${newer}`)),
        `kept after the update: ${builds.join(', ')}`);
}, async () => {
    await browser?.close();
    await stop();
    if (root) {
        await fs.rm(root, { recursive: true, force: true });
    }
});
finish('page offline');
