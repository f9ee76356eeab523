// The run being watched, kept whole: the elapsed microseconds handed to each of its frames, and
// its text in the frame tool's history format (one count a line after a first comment line that
// names the build), which render-frames --us-file, scripts/video --us-file and the page's replay
// read back.
import { saveBlob } from './save_file.js';
import { VERSION, COMMIT } from './site_build.js';

// The first line of a saved run; the readers skip a first line that starts with '#'.
export const HISTORY_COMMENT = `# holbrix ${VERSION} ${COMMIT}: a run's elapsed microseconds, one frame a line`;

// The counts of one run, frame 1 first: every frame, from the run's start to its end.
export function createRunHistory() {
    let counts = [];
    return {
        // Frame by frame, as it is handed to the frame (a whole number or a BigInt).
        add: (elapsed) => counts.push(BigInt(elapsed)),
        clear: () => {
            counts = [];
        },
        get frames() { return counts.length; },
        text: () => historyText(counts),
    };
}

export function historyText(counts) {
    return [HISTORY_COMMENT, ...counts.map(String)].join('\n') + '\n';
}

// The saved run's file name: the version, and the moment it was saved in UTC (no ':' for the
// file systems that refuse it).
export function historyFileName(date = new Date()) {
    const stamp = date.toISOString().replace(/\.\d+Z$/, 'Z').replace(/:/g, '-');
    return `holbrix-${VERSION}-run-${stamp}.us`;
}

// Hands `text` to the browser as a download of `name`.
export function saveText(text, name) {
    saveBlob(new Blob([text], { type: 'text/plain' }), name);
}
