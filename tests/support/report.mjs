// The tests' bookkeeping under Node: failures said one per line, a closing line, the exit status.
let failures = 0;
let checks = 0;

// Records a check: ok, or a failure with its message.
export function expect(ok, message) {
    checks++;
    if (!ok) {
        failures++;
        console.log(`FAIL: ${message}`);
    }
    return ok;
}

export function fail(message) {
    return expect(false, message);
}

// Ends the test: a closing line and exit status 1 on any failure.
export function finish(name) {
    console.log(`${name}: ${failures ? `${failures} of ${checks} checks failed` : `all ${checks} checks passed`}`);
    process.exit(failures ? 1 : 0);
}

// Runs body(), turning what it throws into a failure, then always cleanup().
export async function guarded(body, cleanup = async () => {}) {
    try {
        await body();
    } catch (error) {
        fail(error.stack ?? String(error));
    } finally {
        await cleanup().catch((error) => fail(`cleaning up: ${error.message}`));
    }
}
