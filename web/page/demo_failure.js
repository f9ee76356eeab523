// What stops the demo, made where the failure is seen: `kind` names the page's text for it
// (page_texts.js failure: 'noWebAssembly', 'module', 'memory' or 'worker'), `detail` what the
// browser or the module said (may be empty), shown under it.
export class DemoFailure extends Error {
    constructor(kind, detail = '') {
        super(detail);
        this.name = 'DemoFailure';
        this.kind = kind;
    }
}
