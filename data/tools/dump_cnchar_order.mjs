// Prints cnchar-order's stroke data: first its stroke names, one line per
// letter ("=", the letter, a tab, the name; a name with "|" covers two
// strokes of one letter), then one line per character (its code point in
// hex, a tab, its letters in writing order). Called by
// kqstrokes.load_cnchar_order with the unpacked package's folder; loads the
// package's one module, which needs no other package to hand out its data.
import { createRequire } from 'node:module';
import path from 'node:path';

const pkg = process.argv[2];
if (!pkg) {
  process.stderr.write('usage: node dump_cnchar_order.mjs <package folder>\n');
  process.exit(2);
}
const require = createRequire(import.meta.url);
const mod = require(path.join(pkg, 'cnchar.order.min.js'));
const dict = (mod && mod.dict) || (mod && mod.default && mod.default.dict);
if (!dict || typeof dict.orders !== 'object' || typeof dict.strokeTable !== 'object') {
  throw new Error('cnchar-order: no stroke data in the module');
}
const lines = [];
for (const letter of Object.keys(dict.strokeTable).sort()) {
  lines.push('=' + letter + '\t' + dict.strokeTable[letter].name);
}
const chars = Object.keys(dict.orders).sort((a, b) => a.codePointAt(0) - b.codePointAt(0));
for (const c of chars) {
  const letters = dict.orders[c];
  if (typeof letters !== 'string' || [...c].length !== 1) throw new Error('unexpected entry ' + c);
  lines.push(c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0') + '\t' + letters);
}
process.stdout.write(lines.join('\n') + '\n');
