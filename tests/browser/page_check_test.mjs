// The page's check mode in Chromium: the checked-in histories drawn by the page's own threads
// must give the lines of the checked-in files, served isolated (workers) or not (one thread).
//
//   node page_check_test.mjs SITE ROOT [QUERY] [--no-isolation]
// QUERY is added to the page's address after ?check (e.g. "&walk=portable", "&threads=3").
import { readFileSync } from 'node:fs';
import { pageState, waitForStart } from '../../tools/web/chromium.mjs';
import { openSession } from '../../tools/web/session.mjs';
import { histories } from '../support/frame_histories.mjs';
import { expect, finish, guarded } from './report.mjs';

const args = process.argv.slice(2);
const isolation = !args.includes('--no-isolation');
const [site, root, extra = ''] = args.filter((arg) => arg !== '--no-isolation');
const query = new URLSearchParams(extra);
const name = `check ${extra || 'default'}${isolation ? '' : ' without isolation'}`;

let session = null;
await guarded(async () => {
    session = await openSession({ site, isolation, query: `?check${extra}` });
    const { page } = session;
    const state = await waitForStart(page);
    expect(state !== 'failed', `the page failed: ${await pageState(page)}`);
    const seen = await page.evaluate(() => ({
        isolated: window.holbrix.isolated, crossOriginIsolated: self.crossOriginIsolated,
        threads: window.holbrix.threads, simd: window.holbrix.simd, notice: window.holbrix.notice,
        processors: navigator.hardwareConcurrency,
    }));
    expect(seen.isolated === isolation && seen.crossOriginIsolated === isolation,
        `isolated ${seen.isolated}, crossOriginIsolated ${seen.crossOriginIsolated}, served ${isolation ? 'with' : 'without'} the headers`);
    const asked = query.has('threads') ? Number(query.get('threads')) : Infinity;
    const threads = isolation ? Math.min(8, seen.processors, asked) : 1;
    expect(seen.threads === threads, `${seen.threads} threads, not ${threads}`);
    expect(seen.simd === (query.get('walk') !== 'portable'), `simd ${seen.simd} with ${extra || 'no parameters'}`);
    expect(isolation === (seen.notice === ''), `the notice is "${seen.notice}"`);
    // The workers are the page's own Web Workers, all of them started.
    const deadline = Date.now() + 30000;
    while (page.workers().length !== threads - 1 && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    expect(page.workers().length === threads - 1, `${page.workers().length} workers, not ${threads - 1}`);

    for (const history of histories(root)) {
        const lines = await page.evaluate((runs) => window.holbrix.check(runs), history.runs);
        const got = lines.join('\n') + '\n';
        const expected = readFileSync(history.expected, 'utf8');
        if (expect(got === expected, `lines differ from ${history.expected}:\n--- expected\n${expected}--- got\n${got}`)) {
            console.log(`${lines.length} lines equal ${history.expected}`);
        }
    }
    expect((await page.evaluate(() => window.holbrix.state)) !== 'failed', `the page failed: ${await pageState(page)}`);
}, async () => session && session.close());
finish(name);
