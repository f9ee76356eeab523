// ?verify's box on the page: what is compared, a row per frame, the count, and last what it
// means for this browser; closed by its button or by the button that starts a run.

// The line over the rows, for someone who has never heard of the demo's tests.
export const VERIFY_EXPLANATION =
    'This browser has drawn the frames the demo is tested with, and each is compared here with the same frame ' +
    'of the reference build, which every build of the demo must match: for the picture drawn inside the demo ' +
    '(internal) and the picture shown (output), a fingerprint of every pixel (its SHA-256, first 16 hex digits shown) ' +
    'beside the reference\'s. Identical: both fingerprints the same, so the frame is the same bit for bit.';

// The verdict in plain words, under the count.
export const VERIFY_EXACT = 'This browser draws every frame exactly as the reference build does.';
export const VERIFY_DIFFERENT = 'This browser does not draw every frame as the reference build does. ' +
    'Please send this box\'s text, with the name and version of this browser and of its operating system, ' +
    'to whoever publishes the page.';
export const VERIFY_UNCHECKED = 'The frames could not be checked here, so this says nothing about this browser yet. ' +
    'Reloading the page may let it check them.';

// The plain verdict for a compareLines result: no frames compared say nothing of the browser.
export function verdictOf(result) {
    if (result.frames === 0) {
        return VERIFY_UNCHECKED;
    }
    return result.identical === result.frames ? VERIFY_EXACT : VERIFY_DIFFERENT;
}

// The result of the frame check (frame_check.js's compareLines) as the box shows it.
export function verifyText(result) {
    const short = (digests, key) => (digests ? digests[key].slice(0, 16) : 'none');
    const rows = result.rows.map((row) =>
        `frame ${String(row.frame).padStart(2)}  ${row.same ? 'identical' : 'DIFFERENT'}  ` +
        `internal ${short(row.got, 'internal')} expected ${short(row.expected, 'internal')}  ` +
        `output ${short(row.got, 'output')} expected ${short(row.expected, 'output')}`);
    return [VERIFY_EXPLANATION, ...rows, result.line, verdictOf(result)].join('\n');
}

// Shows `box` with `line` while the frames are drawn; gives showResult(result) and
// showLine(line) for what comes of it. The box's close button and the run's button (`again`)
// hide it.
export function openVerifyView(box, again = document.getElementById('again')) {
    // The explanation wraps to the width of the rows; the rows keep their columns.
    const explanation = document.createElement('div');
    explanation.style.whiteSpace = 'normal';
    const rows = document.createElement('span');
    const close = document.createElement('button');
    close.type = 'button';
    close.id = 'verify-close';
    close.textContent = '×';
    close.title = 'Close';
    close.setAttribute('aria-label', 'Close');
    const hide = (event) => {
        event?.stopPropagation();
        box.hidden = true;
    };
    close.addEventListener('click', hide);
    again?.addEventListener('click', () => hide());
    box.replaceChildren(close, explanation, rows);
    box.hidden = false;
    const show = (text) => {
        const [first, ...rest] = text.split('\n');
        explanation.textContent = first;
        rows.textContent = rest.join('\n');
    };
    show(`${VERIFY_EXPLANATION}\nverify: drawing the test frames in this browser…`);
    return {
        showResult: (result) => show(verifyText(result)),
        // A line in place of the rows (the check could not run), and what it means.
        showLine: (line) => show(`${VERIFY_EXPLANATION}\n${line}\n${VERIFY_UNCHECKED}`),
    };
}
