// ?verify's box on the page: what is compared, a row per frame, the verdict last; closed by its
// button or by Play again.

// The line over the rows, for someone who has never seen the histories.
export const VERIFY_EXPLANATION =
    'Each frame drawn here against the frame histories every build of the demo is checked with: ' +
    'the SHA-256 digests of its internal picture and of its output picture (first 16 hex digits shown), ' +
    'beside the ones those files expect. Identical: both digests the same, so the frame is the same bit for bit.';

// The result of the frame check (frame_check.js's compareLines) as the box shows it.
export function verifyText(result) {
    const short = (digests, key) => (digests ? digests[key].slice(0, 16) : 'none');
    const rows = result.rows.map((row) =>
        `frame ${String(row.frame).padStart(2)}  ${row.same ? 'identical' : 'DIFFERENT'}  ` +
        `internal ${short(row.got, 'internal')} expected ${short(row.expected, 'internal')}  ` +
        `output ${short(row.got, 'output')} expected ${short(row.expected, 'output')}`);
    return [VERIFY_EXPLANATION, ...rows, result.line].join('\n');
}

// Shows `box` with `line` while the frames are drawn; gives showResult(result) and
// showLine(line) for what comes of it. The box's close button and Play again (`again`) hide it.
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
    show(`${VERIFY_EXPLANATION}\nverify: drawing the checked-in frames…`);
    return {
        showResult: (result) => show(verifyText(result)),
        // A line in place of the rows (the check could not run).
        showLine: (line) => show(`${VERIFY_EXPLANATION}\n${line}`),
    };
}
