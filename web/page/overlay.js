// The overlay: frame rate and time, threads and walk, frames drawn, clock and scene, memory,
// and whether it draws slowly without the focus or is over; toggled by the O key (or its touch
// button).
export function createOverlay(element, holbrix) {
    function render() {
        if (element.hidden) {
            return;
        }
        const { fps, frameMs, frames, clock, scene } = holbrix.counters;
        const live = !['ended', 'failed'].includes(holbrix.state);
        const lines = [
            // Once the run is over there is no rate: no frames come.
            live ? `${fps.toFixed(1)} fps   frame time ${frameMs.toFixed(2)} ms` : `last frame time ${frameMs.toFixed(2)} ms`,
            `${holbrix.threads} thread${holbrix.threads === 1 ? '' : 's'}   ${holbrix.simd ? 'SIMD walk' : 'portable walk'}   ` +
                `memory ${(holbrix.memoryBytes / 1e6).toFixed(1)} MB`,
            `frames drawn ${frames}   clock ${(clock / 65536).toFixed(2)} s   scene ${scene}`,
        ];
        if (holbrix.state === 'background') {
            lines.push('without the focus: drawing slowly, a few frames a second, until the page has it again');
        } else if (holbrix.state === 'ended') {
            lines.push('the run is over');
        }
        element.textContent = lines.join('\n');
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
