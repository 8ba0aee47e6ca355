// Prints pinyin-pro's character readings for the Basic Multilingual Plane,
// one line per character: four hex digits, a tab, the tone-marked readings
// separated by spaces, most common first. Called by kqdata.load_pinyin_pro
// with the unpacked package's folder; reads the package's own data module
// and nothing else.
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const pkg = process.argv[2];
if (!pkg) {
  process.stderr.write('usage: node dump_pinyin_pro.mjs <package folder>\n');
  process.exit(2);
}
const url = pathToFileURL(path.join(pkg, 'dist', 'esm', 'data', 'dict1.mjs')).href;
const { default: dict } = await import(url);
const lines = [];
for (let code = 0; code < 0x10000; code++) {
  // Lone surrogates are no characters.
  if (code >= 0xd800 && code < 0xe000) continue;
  const readings = dict.get(String.fromCharCode(code));
  if (readings === undefined) continue;
  if (typeof readings !== 'string') throw new Error('unexpected entry at ' + code);
  lines.push(code.toString(16).toUpperCase().padStart(4, '0') + '\t' + readings);
}
process.stdout.write(lines.join('\n') + '\n');
