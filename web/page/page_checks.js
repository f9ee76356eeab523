// The page's frame checks: the lines of given runs (window.holbrix.check) and ?verify's
// comparison of the histories beside the page, drawn with the page's threads onto its canvas.
import { webCryptoSha256Hex } from './holbrix_module.js';
import { checkRuns, compareLines } from './frame_check.js';
import { HISTORY_FOLDER, loadHistories } from './frame_histories.js';
import { drawAndPresent } from './page_frame.js';

// The lines of `runs`, each listed frame drawn with the page's threads onto its canvas.
export function checkOnPage(demo, runs) {
    const draw = async (elapsed) => (await drawAndPresent(demo, elapsed)).quit;
    return checkRuns({ exports: demo.exports, memory: demo.memory, draw, sha256hex: webCryptoSha256Hex }, runs);
}

// The histories beside the page, checked with its threads: the comparison of every frame.
export async function verifyOnPage(demo) {
    const readText = async (name) => {
        const response = await fetch(new URL(`${HISTORY_FOLDER}/${name}`, import.meta.url));
        if (!response.ok) {
            throw new Error(`${HISTORY_FOLDER}/${name}: ${response.status} ${response.statusText}`);
        }
        return response.text();
    };
    const got = [];
    const expected = [];
    for (const history of await loadHistories(readText)) {
        got.push(...await checkOnPage(demo, history.runs));
        expected.push(...history.expected);
    }
    return compareLines(got, expected);
}
