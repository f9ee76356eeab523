// An Xvfb display of the driver's own, found free by Xvfb itself (-displayfd): parallel tests
// never share one, so no window of another test takes the page's focus.
import { endProcess, startProcess } from './processes.mjs';

export async function startPrivateDisplay({ width, height }) {
    const xvfb = startProcess('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
        { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    const number = await new Promise((resolve, reject) => {
        let text = '';
        const timer = setTimeout(() => reject(new Error('Xvfb gave no display within 10 s')), 10000);
        xvfb.stdio[3].on('data', (chunk) => {
            text += chunk;
            if (text.includes('\n')) {
                clearTimeout(timer);
                resolve(text.trim());
            }
        });
        xvfb.exited.then(({ code, error }) => {
            clearTimeout(timer);
            reject(new Error(`Xvfb ended at its start (${error ? error.message : `status ${code}`}): ${xvfb.errorTail}`));
        });
    }).catch(async (error) => {
        await endProcess(xvfb);
        throw error;
    });
    return { name: `:${number}`, stop: () => endProcess(xvfb) };
}
