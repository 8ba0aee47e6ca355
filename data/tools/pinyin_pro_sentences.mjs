// Reads sentences of Han characters from standard input, one per line, and
// prints each one's toneless readings in context (u with diaeresis as v),
// separated by spaces, one line per input line. Called by gen_testset.py with
// the unpacked pinyin-pro package's folder; loads the package's own entry
// module and nothing else.
import { pathToFileURL } from 'node:url';
import path from 'node:path';
import { readFileSync } from 'node:fs';

const pkg = process.argv[2];
if (!pkg) {
  process.stderr.write('usage: node pinyin_pro_sentences.mjs <package folder> < sentences\n');
  process.exit(2);
}
const { pinyin } = await import(pathToFileURL(path.join(pkg, 'dist', 'esm', 'index.mjs')).href);
const text = readFileSync(0, 'utf8');
const lines = text.split('\n');
if (lines[lines.length - 1] === '') lines.pop();
const out = [];
for (const line of lines) {
  // Maximum-probability segmentation picks a polyphonic character's reading
  // from the words around it (银行 hang, 行长 zhang).
  const syllables = pinyin(line, { toneType: 'none', type: 'array', v: true, segmentit: 2 });
  out.push(syllables.join(' '));
}
process.stdout.write(out.map((l) => l + '\n').join(''));
