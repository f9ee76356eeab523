// The page's address parameters: what each asks for, and a line for each value refused.
//   ?threads=N     at most N threads in all (1: the page's own only)
//   ?walk=portable the module without SIMD (?walk=simd: the default)
//   ?overlay       the overlay shown from the start (?overlay=0: hidden, as without it)
//   ?scale=1       one canvas pixel to one device pixel where the window has room for that
//   ?check         no run: the page waits for window.holbrix.check
//   ?verify        no run: the page checks its frames against the histories beside it
export function readParams(search) {
    const params = new URLSearchParams(search);
    const refused = [];
    const given = (name) => params.has(name);
    const value = (name) => params.get(name);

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

    let overlay = false;
    if (given('overlay')) {
        if (['', '1'].includes(value('overlay'))) {
            overlay = true;
        } else if (value('overlay') !== '0') {
            overlay = true;
            refused.push(`?overlay=${value('overlay')} is neither 1 nor 0: showing the overlay (O hides it).`);
        }
    }

    let oneToOne = false;
    if (given('scale')) {
        if (value('scale') === '1') {
            oneToOne = true;
        } else {
            refused.push(`?scale=${value('scale')} is not 1: the picture fills the window.`);
        }
    }

    return { threads, portable, overlay, oneToOne, check: given('check'), verify: given('verify'), refused };
}
