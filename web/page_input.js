// The page's keys and clicks: Escape ends the run, F or a click goes fullscreen, O toggles the
// overlay.
export function listenToInput({ stage, onEscape, onOverlay }) {
    // Safari before 16.4 has only the prefixed calls, and they return no promise.
    function toggleFullscreen() {
        if (document.fullscreenElement || document.webkitFullscreenElement) {
            const leave = document.exitFullscreen || document.webkitExitFullscreen;
            Promise.resolve(leave.call(document)).catch(() => {});
        } else {
            const enter = stage.requestFullscreen || stage.webkitRequestFullscreen;
            if (enter) {
                // Refused outside a user gesture or where fullscreen is not allowed: nothing to do.
                Promise.resolve(enter.call(stage, { navigationUI: 'hide' })).catch(() => {});
            }
        }
    }

    addEventListener('keydown', (event) => {
        if (event.ctrlKey || event.altKey || event.metaKey || event.repeat) {
            return;
        }
        if (event.key === 'Escape') {
            onEscape();
        } else if (event.key === 'f' || event.key === 'F') {
            toggleFullscreen();
        } else if (event.key === 'o' || event.key === 'O') {
            onOverlay();
        } else {
            return;
        }
        event.preventDefault();
    });

    stage.addEventListener('click', (event) => {
        // The "Play again" button is clicked for itself, not for fullscreen.
        if (event.target.closest('button, a')) {
            return;
        }
        if (!document.fullscreenElement && !document.webkitFullscreenElement) {
            toggleFullscreen();
        }
    });
}
