#!/usr/bin/env python3
"""Generates the engine's simplified-to-traditional table.

Output (in data/tables/ unless --out names another folder):
  KQSimpToTradData.cpp  G_SIMP_TO_TRAD_DATA: the simplified pool, the
                        traditional pool at the same offsets, the offsets
                        sorted by simplified string in UTF-16 unit order

Input: OpenCC's STCharacters and STPhrases (libopencc-data, Apache-2.0),
exported as text with opencc_dict (opencc).

Which entries:
  - every character whose first traditional form differs from itself;
  - every phrase whose first traditional form differs from converting it
    character by character with those entries (多只 -> 多隻, and 皇后, which
    keeps 后 against the character entry 后 -> 後);
  - only entries of 1 to 16 UTF-16 units whose traditional form has the
    same number of units, since the engine converts in place;
  - the pools hold at most 65,535 units, as the offsets are u16.
The engine takes the longest entry at each position.

Usage: data/tools/gen_simp_to_trad.py [--out DIR]
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kqdata  # noqa: E402

TOOL = "gen_simp_to_trad.py"
OUTPUT = "KQSimpToTradData.cpp"
MAX_UNITS = 16
POOL_LIMIT = 0xFFFF


def build(characters, phrases):
    """[(simplified, traditional)] sorted in UTF-16 unit order, and counts."""
    def fits(simp, trad):
        n = len(kqdata.u16_units(simp))
        return 1 <= n <= MAX_UNITS and n == len(kqdata.u16_units(trad))

    chars = {}
    dropped = 0
    for simp, trads in characters:
        if trads[0] == simp:
            continue
        if not fits(simp, trads[0]):
            dropped += 1
            continue
        if simp in chars:
            raise kqdata.InputError("STCharacters lists %s twice" % simp)
        chars[simp] = trads[0]

    entries = dict(chars)
    kept_phrases = 0
    for simp, trads in phrases:
        if len(simp) < 2 or simp in chars:
            continue
        if not fits(simp, trads[0]):
            dropped += 1
            continue
        if "".join(chars.get(c, c) for c in simp) == trads[0]:
            continue
        if simp in entries:
            raise kqdata.InputError("STPhrases lists %s twice" % simp)
        entries[simp] = trads[0]
        kept_phrases += 1

    ordered = sorted(entries.items(), key=lambda e: kqdata.u16_units(e[0]))
    pool = sum(len(kqdata.u16_units(s)) + 1 for s, _ in ordered)
    if pool > POOL_LIMIT or len(ordered) > POOL_LIMIT:
        raise kqdata.InputError("%d entries in %d units exceed the u16 pools" % (len(ordered), pool))
    return ordered, {"characters": len(chars), "phrases": kept_phrases, "dropped": dropped, "pool": pool}


def pool_lines(ordered, side):
    out, offset = [], 0
    for i, entry in enumerate(ordered):
        units = kqdata.u16_units(entry[side])
        out.append("    %s 0x0000, /* %d @%d %s */\n" % (
            " ".join("0x%04X," % u for u in units), i, offset, kqdata.comment_text(entry[side])))
        offset += len(units) + 1
    return out


def source_text(ordered, stats):
    offsets, offset = [], 0
    for simp, _ in ordered:
        offsets.append(offset)
        offset += len(kqdata.u16_units(simp)) + 1
    out = [kqdata.generated_banner(TOOL, [
        "Simplified to traditional: %d characters and %d phrases from OpenCC's" % (
            stats["characters"], stats["phrases"]),
        "STCharacters and STPhrases; see data/README.md.",
    ])]
    out.append("#include \"KQText.h\"\n\n")
    out.append("/* Simplified entries, NUL-terminated; comments give index and offset. */\n")
    out.append("static const u16 s_aSimp[%d] = {\n" % stats["pool"])
    out += pool_lines(ordered, 0)
    out.append("};\n\n")
    out.append("/* The traditional form of each entry, at the same offset. */\n")
    out.append("static const u16 s_aTrad[%d] = {\n" % stats["pool"])
    out += pool_lines(ordered, 1)
    out.append("};\n\n")
    out.append("/* Entry offsets, sorted by simplified string (UTF-16 unit order). */\n")
    out.append("static const u16 s_aOffset[%d] = {\n" % len(ordered))
    for i in range(0, len(offsets), 10):
        out.append("    %s /* %d */\n" % (" ".join("%d," % o for o in offsets[i:i + 10]), i))
    out.append("};\n\n")
    out.append("const _KQ_SIMP_TO_TRAD G_SIMP_TO_TRAD_DATA = {s_aSimp, s_aTrad, s_aOffset, %d};\n"
               % len(ordered))
    return "".join(out)


def generate(out_dir):
    ordered, stats = build(kqdata.load_opencc("STCharacters"), kqdata.load_opencc("STPhrases"))
    kqdata.write_file(out_dir, OUTPUT, source_text(ordered, stats))
    summary = ["simplified to traditional: %d entries (%d characters, %d phrases), pool %d units, "
               "%d entries of unequal or excessive length left out" % (
                   len(ordered), stats["characters"], stats["phrases"], stats["pool"], stats["dropped"])]
    return [OUTPUT], summary


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=kqdata.TABLES_DIR, help="output folder (default data/tables)")
    args = ap.parse_args()
    try:
        _, summary = generate(args.out)
    except kqdata.InputError as e:
        print("%s: %s" % (TOOL, e), file=sys.stderr)
        return 1
    for line in summary:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
