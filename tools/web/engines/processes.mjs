// The helper processes the drivers start themselves (Xvfb, WebKitWebDriver): each in a process
// group of its own, ended with its children, and killed when Node exits with them still running.
import { spawn } from 'node:child_process';

const running = new Set();

function signalGroup(child, signal) {
    try {
        process.kill(-child.pid, signal);
    } catch {
        // already gone
    }
}

process.on('exit', () => {
    for (const child of running) {
        signalGroup(child, 'SIGKILL');
    }
});

// spawn() in a group of its own; the last lines of its standard error are kept in
// child.errorTail for messages (unless options.stdio names other places for them).
export function startProcess(command, args, options = {}) {
    const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'], ...options, detached: true });
    running.add(child);
    child.errorTail = '';
    child.stderr?.on('data', (chunk) => {
        child.errorTail = (child.errorTail + chunk).slice(-2000);
    });
    child.exited = new Promise((resolve) => {
        child.once('exit', (code, signal) => {
            running.delete(child);
            resolve({ code, signal });
        });
        child.once('error', (error) => {
            running.delete(child);
            resolve({ code: null, signal: null, error });
        });
    });
    return child;
}

// Ends the process's group: TERM, then KILL after graceMs.
export async function endProcess(child, graceMs = 3000) {
    if (!running.has(child)) {
        return;
    }
    signalGroup(child, 'SIGTERM');
    const timer = setTimeout(() => signalGroup(child, 'SIGKILL'), graceMs);
    await child.exited;
    clearTimeout(timer);
    // Children that outlived the group's leader.
    signalGroup(child, 'SIGKILL');
}
