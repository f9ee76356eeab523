// What stops the demo, made where the failure is seen: `kind` names the page's text for it
// (page_texts.js failure: 'noWebAssembly', 'module', 'notFound', 'refused', 'damaged', 'memory',
// 'worker' or 'internal'), `detail` what the browser or the module said (may be empty), shown under it,
// and `fields` the words the text names ({ FILE, STATUS }).
export class DemoFailure extends Error {
    constructor(kind, detail = '', fields = {}) {
        super(detail);
        this.name = 'DemoFailure';
        this.kind = kind;
        this.fields = fields;
    }
}
