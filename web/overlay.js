// The overlay: frames per second, the frame time and the threads, toggled by the O key.
export function createOverlay(element, holbrix) {
    function render() {
        if (element.hidden) {
            return;
        }
        const { fps, frameMs, frames, clock, scene } = holbrix.counters;
        element.textContent =
            `${fps.toFixed(1)} fps   frame ${frameMs.toFixed(2)} ms\n` +
            `${holbrix.threads} thread${holbrix.threads === 1 ? '' : 's'}   ` +
            `${holbrix.simd ? 'SIMD walk' : 'portable walk'}\n` +
            `frame ${frames}   ${(clock / 65536).toFixed(2)} s   scene ${scene}`;
    }
    return {
        render,
        toggle() {
            element.hidden = !element.hidden;
            render();
        },
        show() {
            element.hidden = false;
            render();
        },
    };
}

// Frames per second over the last second, from the times the frames were drawn.
export class FrameRate {
    constructor() {
        this.times = [];
    }

    reset() {
        this.times.length = 0;
    }

    // Adds a frame drawn at `now` (ms) and gives the rate.
    add(now) {
        this.times.push(now);
        return this.at(now);
    }

    at(now) {
        while (this.times.length > 0 && this.times[0] <= now - 1000) {
            this.times.shift();
        }
        return this.times.length;
    }
}
