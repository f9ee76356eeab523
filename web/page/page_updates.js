// A newer build found by the page's service worker: it keeps the new build's files and, once it
// serves them, tells the open pages its build; a page of another build says that a reload gives
// the newer version.
import { BUILD } from './site_build.js';

export const UPDATE_TEXT = 'A newer version of the demo was found and kept for offline use: reload the page to run it.';

function serviceWorkers() {
    try {
        return globalThis.navigator?.serviceWorker ?? null;
    } catch {
        return null;
    }
}

// addNotice(UPDATE_TEXT) once, when a worker of another build announces itself.
export function listenToUpdates(addNotice) {
    globalThis.holbrix.build = BUILD;
    const container = serviceWorkers();
    if (!container) {
        return;
    }
    let said = false;
    container.addEventListener('message', (event) => {
        const build = event.data?.holbrixBuild;
        if (typeof build === 'string' && build !== '' && build !== BUILD && !said) {
            said = true;
            globalThis.holbrix.newerBuild = build;
            addNotice(UPDATE_TEXT);
        }
    });
    container.startMessages?.();
    // A page opened from the kept files learns of a newer build once the host answers again:
    // the browser is asked to look when the network comes back and when the page is shown. Not
    // waited for: the check may settle late while the page is busy.
    const lookForUpdate = () => {
        container.getRegistration?.().then((registration) => registration?.update()).catch(() => {});
    };
    addEventListener('online', lookForUpdate);
    document.addEventListener('visibilitychange', () => document.visibilityState === 'visible' && lookForUpdate());
}
