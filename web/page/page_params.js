// The page's address parameters: what each asks for, and a line for each value refused.
//   ?threads=N     at most N threads in all (1: the page's own only)
//   ?walk=portable the module without SIMD (?walk=simd: the default)
//   ?overlay       the overlay shown from the start (?overlay=0: hidden, as without it)
//   ?scale=1       one canvas pixel to one device pixel where the window has room for that
//   ?check         no run: the page waits for window.holbrix.check (?check=0: the run, as without it)
//   ?verify        no run: the page checks its frames against the histories beside it (?verify=0: the run)
// A switch (overlay, check, verify) is on when given alone or as 1, off as 0 or when absent;
// any other value is refused and taken as on, since the parameter was given.

// What each switch does when it is on, for the line of a refused value.
const SWITCHES = {
    overlay: 'showing the overlay (O hides it)',
    check: 'waiting for the check instead of running the demo',
    verify: 'checking the frames instead of running the demo',
};

export function readParams(search) {
    const params = new URLSearchParams(search);
    const refused = [];
    const given = (name) => params.has(name);
    const value = (name) => params.get(name);

    const switchOn = (name) => {
        if (!given(name) || value(name) === '0') {
            return false;
        }
        if (!['', '1'].includes(value(name))) {
            refused.push(`?${name}=${value(name)} is neither 1 nor 0: ${SWITCHES[name]}.`);
        }
        return true;
    };

    let threads = Infinity;
    if (given('threads')) {
        const asked = value('threads');
        if (/^[0-9]+$/.test(asked) && Number(asked) >= 1) {
            threads = Number(asked);
        } else {
            refused.push(`?threads=${asked} is not a whole number from 1 up: using every thread the page can have.`);
        }
    }

    let portable = false;
    if (given('walk') && value('walk') !== 'simd') {
        if (value('walk') === 'portable') {
            portable = true;
        } else {
            refused.push(`?walk=${value('walk')} is neither portable nor simd: using the SIMD walk where the browser has it.`);
        }
    }

    const overlay = switchOn('overlay');

    let oneToOne = false;
    if (given('scale')) {
        if (value('scale') === '1') {
            oneToOne = true;
        } else {
            refused.push(`?scale=${value('scale')} is not 1: the picture fills the window.`);
        }
    }

    const check = switchOn('check');
    const verify = switchOn('verify');
    return { threads, portable, overlay, oneToOne, check, verify, refused };
}
