// SHA-256 in hexadecimal under Node, as the page's frame lines take it from Web Crypto.
import { createHash } from 'node:crypto';

export const sha256hex = (bytes) => createHash('sha256').update(bytes).digest('hex');
