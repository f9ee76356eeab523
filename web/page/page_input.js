// The page's keys, clicks and touches: Escape ends the run (in fullscreen too), F or a click goes
// fullscreen and F leaves it (a held key's repeats ignored), O toggles the overlay, S saves the run (run_history.js).
// On a touch screen the same actions have buttons (#touch), shown from the first touch of a finger on (a
// mouse or a pen never shows them), or from the start where the main pointer is coarse:
// fullscreen in and out (the button's label says which), the overlay, and the end of the run;
// hidden while the run is over (index.html's style). A tap on the picture goes fullscreen as a
// click does, and Play again is a button anyway.
//
// In fullscreen the browser keeps Escape for itself to leave fullscreen. Where the Keyboard Lock
// API exists (Chromium) the page locks Escape while it is fullscreen, so that one press reaches
// it; elsewhere (Firefox, Safari) leaving fullscreen other than by F (or its button) counts as
// Escape.
const fullscreenElement = () => document.fullscreenElement || document.webkitFullscreenElement || null;

export function listenToInput({ stage, onEscape, onOverlay, onSaveRun = () => {} }) {
    let leavingByF = false;
    // Fullscreen was entered and its end not yet seen. Set where the page learns of it first
    // (the request granted, or the change event): a busy browser may deliver the change events
    // late, when the state they report is already the next one.
    let inFullscreen = false;

    function enterFullscreen() {
        // Safari before 16.4 has only the prefixed call, and it returns no promise.
        const enter = stage.requestFullscreen || stage.webkitRequestFullscreen;
        if (!enter) {
            return;
        }
        leavingByF = false;
        // Refused outside a user gesture or where fullscreen is not allowed: nothing to do.
        Promise.resolve(enter.call(stage, { navigationUI: 'hide' })).then(() => {
            inFullscreen = true;
            if (navigator.keyboard && navigator.keyboard.lock) {
                return navigator.keyboard.lock(['Escape']);
            }
            return undefined;
        }).catch(() => {});
    }

    function leaveFullscreen() {
        const leave = document.exitFullscreen || document.webkitExitFullscreen;
        if (fullscreenElement() && leave) {
            Promise.resolve(leave.call(document)).catch(() => {});
        }
    }

    function toggleFullscreen() {
        if (fullscreenElement()) {
            leavingByF = true;
            leaveFullscreen();
        } else {
            enterFullscreen();
        }
    }

    // Each end of fullscreen once: a browser with both the standard and the prefixed events
    // sends both.
    function fullscreenChanged() {
        if (fullscreenElement() !== null) {
            inFullscreen = true;
            return;
        }
        if (!inFullscreen) {
            return;
        }
        inFullscreen = false;
        navigator.keyboard?.unlock?.();
        if (leavingByF) {
            leavingByF = false;
        } else {
            onEscape(); // the browser's own Escape, or its fullscreen ended some other way
        }
    }
    document.addEventListener('fullscreenchange', fullscreenChanged);
    document.addEventListener('webkitfullscreenchange', fullscreenChanged);

    function endRun() {
        onEscape();
        leaveFullscreen();
    }

    addEventListener('keydown', (event) => {
        if (event.ctrlKey || event.altKey || event.metaKey || event.repeat) {
            return;
        }
        if (event.key === 'Escape') {
            endRun();
        } else if (event.key === 'f' || event.key === 'F') {
            toggleFullscreen();
        } else if (event.key === 'o' || event.key === 'O') {
            onOverlay();
        } else if (event.key === 's' || event.key === 'S') {
            onSaveRun();
        } else {
            return;
        }
        event.preventDefault();
    });

    stage.addEventListener('click', (event) => {
        // The buttons are clicked for themselves, not for fullscreen.
        if (event.target.closest('button, a')) {
            return;
        }
        if (!fullscreenElement()) {
            enterFullscreen();
        }
    });

    listenToTouch({ toggleFullscreen, onOverlay, endRun });
}

// The touch buttons, each doing what its key does. Absent from a page without #touch.
function listenToTouch({ toggleFullscreen, onOverlay, endRun }) {
    const bar = document.getElementById('touch');
    if (!bar) {
        return;
    }
    const fullscreenButton = document.getElementById('touch-fullscreen');
    const actions = { 'touch-fullscreen': toggleFullscreen, 'touch-overlay': onOverlay, 'touch-end': endRun };
    for (const [id, action] of Object.entries(actions)) {
        document.getElementById(id).addEventListener('click', (event) => {
            event.stopPropagation();
            action();
        });
    }
    const label = () => {
        fullscreenButton.textContent = fullscreenElement() ? 'Leave fullscreen' : 'Fullscreen';
    };
    document.addEventListener('fullscreenchange', label);
    document.addEventListener('webkitfullscreenchange', label);
    label();
    const show = () => {
        bar.hidden = false;
    };
    addEventListener('pointerdown', (event) => {
        if (event.pointerType === 'touch') {
            show();
        }
    }, { capture: true });
    // A pen may come as touch events too (Safari's touchType 'stylus').
    addEventListener('touchstart', (event) => {
        if ([...event.changedTouches].some((touch) => touch.touchType !== 'stylus')) {
            show();
        }
    }, { capture: true, passive: true });
    if (globalThis.matchMedia?.('(pointer: coarse)').matches) {
        show();
    }
}
