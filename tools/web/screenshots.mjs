// The live page in a headless browser engine: a screenshot of each scene, then the run to its end.
//
//   node screenshots.mjs [--browser chromium|firefox|webkit] --at "S0 S1 S2" SITE OUT
// Serves SITE, opens the page (it starts by itself) and saves OUT/web-scene-0.png, -1 and -2
// S0, S1 and S2 seconds after the page began to run (the scripts' HOLBRIX_SCENE_SECONDS,
// scripts/common.sh), printing "screenshot: PATH" for each; then waits for the demo's own end at
// 50 s. Exits with 1 and one line on standard error when the page fails or a step does not come
// in time.
import { mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { ENGINES, openSession } from './session.mjs';

const args = process.argv.slice(2);
let engine = 'chromium';
if (args[0] === '--browser') {
    engine = args[1];
    args.splice(0, 2);
}
let SCREENSHOT_SECONDS = [];
if (args[0] === '--at' && args.length > 1) {
    SCREENSHOT_SECONDS = args[1].trim().split(/\s+/).map(Number);
    args.splice(0, 2);
}
const [site, out] = args;
if (!ENGINES.includes(engine) || !site || !out || args.length !== 2 || SCREENSHOT_SECONDS.length === 0 ||
    !SCREENSHOT_SECONDS.every((seconds) => seconds > 0)) {
    console.error(`usage: node screenshots.mjs [--browser ${ENGINES.join('|')}] --at "S0 S1 S2" SITE OUT`);
    process.exit(2);
}

let session = null;
let status = 0;
try {
    mkdirSync(out, { recursive: true });
    for (let scene = 0; scene < SCREENSHOT_SECONDS.length; scene++) {
        rmSync(path.join(out, `web-scene-${scene}.png`), { force: true });
    }
    session = await openSession({ engine, site });
    const state = await session.waitForStart();
    if (state !== 'active') {
        throw new Error(`the page did not start: ${await session.pageState()}`);
    }
    const started = Date.now();
    for (let scene = 0; scene < SCREENSHOT_SECONDS.length; scene++) {
        const due = started + SCREENSHOT_SECONDS[scene] * 1000;
        const what = await session.waitFor(`scene ${scene}'s time`, (at) => {
            const h = window.holbrix;
            if (h.state !== 'active') {
                return `state ${h.state}`;
            }
            return Date.now() >= at ? 'due' : null;
        }, SCREENSHOT_SECONDS[scene] * 1000 + 30000, due);
        if (what !== 'due') {
            throw new Error(`the page stopped before the screenshot of scene ${scene} (${what}): ${await session.pageState()}`);
        }
        const shot = path.resolve(out, `web-scene-${scene}.png`);
        await session.screenshot(shot);
        console.log(`screenshot: ${shot}`);
    }
    await session.waitFor('the demo ending by itself', () => window.holbrix.state === 'ended', 30000);
    console.log(`the page's run ended after ${Math.round((Date.now() - started) / 1000)} s`);
} catch (error) {
    console.error(`screenshots: ${error.message}`);
    status = 1;
} finally {
    if (session) {
        await session.close();
    }
}
process.exit(status);
