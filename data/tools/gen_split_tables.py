#!/usr/bin/env python3
"""Split nodes, correction nodes and correction rules of the Pinyin tables.

Generates data/tables/PYSplitData.h and data/tables/PYSplitData.cpp: the
split nodes with their fuzzy flags, the correction nodes with their kinds and
platform bits, and the correction rules. Their Pinyin ids are those of the
syllable table in PYEncodeData.cpp (gen_pinyin_tables.py), which the engine
shares; PYSplitData.h records the id count so that the build refuses tables
made from another syllable list.

Input: data/tables/pinyin_syllables.txt only (this project's own list, one
syllable a line in Pinyin id order). Everything else is derived by the rules
below; no package data is read. Licence of the output: the project's,
GPL-3.0-or-later.

Rerun: python3 data/tools/gen_split_tables.py [--out DIR] [--syllables FILE]
(DIR defaults to data/tables; data/tools/regen_tables.py runs this with the
other generators and rewrites data/tables/SHA256SUMS-split). The output is
byte for byte the same for the same syllable list.

Split nodes (letter strings of 1 to 6 letters and the separator)
----------------------------------------------------------------
Every syllable S is parsed into an initial I and a final: I is the longest
of zh ch sh b p m f d t n l g k h j q x r z c s y w that begins S (empty for
a ai an ang ao e ei en eng er o ou). Readings {string, syllable, type,
fuzzy flags}:

  type 1  S itself, flags 0, unless S is its own initial (below).
  type 2  I alone, when I is not empty and differs from S.
  type 2  m and n for the nasals m and n, which are their own initials:
          a lone m or n is first the initial of ma, men, ni, nin..., so the
          nasal is read as an initial too and costs what one costs. Read in
          full it would cost nothing, take the best path from every
          abbreviation that ends in m or n (zgrm, rm) and split spelled
          syllables at no cost (xi'a'n). ng, hm and hng are no initials and
          stay type 1.
  type 4  every proper prefix of S longer than I (so "a" is a partial ai,
          "zho" a partial zhong, "zhu" a partial zhuang).
  type 8  the separator "'", read as Pinyin id 1.
  type 1, flag 0x20000: a lone a, e or o read as a whole syllable of two or
          more letters without initial that starts with it (a -> ai an ang
          ao, e -> ei en eng er, o -> ou).

Fuzzy variants are typed spellings V of S; each V gives the type 1 reading
{V, S} and the type 4 readings of its proper prefixes longer than V's
initial, all with the variant's flags:

  initial pairs   z/zh 0x1, c/ch 0x2, s/sh 0x4, f/h 0x8, l/n 0x10, l/r 0x20,
                  both directions (za -> zha, zha -> za, la -> na, la -> ra).
  final pairs     an/ang 0x100, en/eng 0x200, in/ing 0x400, ian/iang 0x800,
                  uan/uang 0x1000 (not after j q x y, where it spells üan),
                  both directions; the longer final is tried first, so
                  xian pairs with xiang under 0x800 only.
  one initial pair and one final pair combine (zan -> zhang, 0x101).
  v for u 0x2000  the u that starts the final typed as v, alone (cvn -> cun,
                  zhvang -> zhuang); never after l or n, where v spells the
                  vowel of lv and nv, nor after j q x y.
  jv qv xv yv     0x40000, the u of ju qu xu yu and their finals typed as v
                  (jv -> ju, xvan -> xuan), alone.
  wang/huang      0x10000, each read as the other, alone.

Initial-only readings under a pair: the typed initial of each initial pair
reads the other side's syllables with the pair bit, and in one direction
also with a bit of its own, so that a caller can allow that direction
without the pair: z c s for zh ch sh 0x100000 0x200000 0x400000 (allowed
under full Pinyin at all times: z is the usual abbreviation of zh), zh ch
sh for z c s 0x800000 0x1000000 0x2000000, f for h 0x4000000, l for n
0x8000000, l for r 0x10000000.

The syllabic nasals m n ng hm hng take no fuzzy variants, corrections,
rules or keymap entries: they have no final to pair or to key.

Reductions: of two readings of one string, syllable and type, the one whose
flags include the other's is dropped (it would only ever be accepted where
the other is, and as the fuzzier match); a partial reading is dropped where
the string reads the same syllable in full with no more flags. Every prefix
of a node string is itself a node (the splitter extends strings letter by
letter and drops a string whose prefix is no node); the generator checks
this rather than padding.

Items are grouped by string length 0 to 6, sorted by string (ASCII) within a
length; the readings of an item are sorted by type, Pinyin id and flags.

Corrections (typed strings of 2 to 7 letters)
---------------------------------------------
For every syllable S of two or more letters (not a, e, o and not the
nasals), the typos one slip away:

  kind 1  one key too many: a key inserted before or after a letter of S
          that repeats that letter or lies next to it (zhonng, zhongh).
  kind 2  one key missing: one letter of S left out (zhog, hong for zhong).
  kind 4  a neighbouring key hit instead of one letter (zhobg).
  kind 8  two adjacent, different letters swapped (zhogn, hzong).

"Next to" is QWERTY geometry: rows qwertyuiop, asdfghjkl, zxcvbnm offset by
0, 1/4 and 3/4 of a key; two keys are neighbours when their centres lie less
than 1.3 key widths apart (a: q w s z; g: t y f h v b).

Platform bits: 0x02, the extended set used with more corrections, holds
every typo; 0x01, the standard set, holds those that keep the first letter
(kinds 1, 2 and 4 that change or remove S's first letter, or insert before
it, are extended only) and every swap. A typo kept by several slips takes
the union.

A typo is dropped when it is of length 1, a split node string (the splitter
reads those as spelled) or a correction rule string (a rule reads it at no
cost). The remaining typos may still split into several syllables (xina for
xian is xi na): the corrected reading is costly and counted, so the spelled
split wins unless the dictionary prefers the corrected word.

Correction items are grouped by length 0 to 7 and sorted by string; their
data, one entry per syllable meant, by Pinyin id. The string pool shares
text: a string that already occurs in the pool points there.

Correction rules
----------------
Spellings written out in full for a short form, each a full match at no
cost; the bit is the rule's group in the option's rule mask:

  1  gn for a final ng       (bagn -> bang)
  2  mg for a final ng       (bamg -> bang)
  4  nmg for a final ng      (banmg -> bang)
  8  iou for iu              (liou -> liu)
  16 uei for ui              (chuei -> chui)
  32 uen for un              (cuen -> cun; not jun qun xun yun)

Rules are sorted by string; a rule string that is a split node string is an
error.
"""

import argparse
import math
import os
import sys

from kqsyllables import NASALS, read_syllables, split_initial

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SYLLABLES = os.path.join(ROOT, "data", "tables", "pinyin_syllables.txt")
SCRIPT = "data/tools/gen_split_tables.py"


# (typed initial, meant initial, pair flag, one-direction initial-only flag)
INITIAL_PAIRS = [
    ("z", "zh", 0x1, 0x100000), ("zh", "z", 0x1, 0x800000),
    ("c", "ch", 0x2, 0x200000), ("ch", "c", 0x2, 0x1000000),
    ("s", "sh", 0x4, 0x400000), ("sh", "s", 0x4, 0x2000000),
    ("f", "h", 0x8, 0x4000000), ("h", "f", 0x8, 0),
    ("l", "n", 0x10, 0x8000000), ("n", "l", 0x10, 0),
    ("l", "r", 0x20, 0x10000000), ("r", "l", 0x20, 0),
]
# Longest first: a final takes the first pair it belongs to.
FINAL_PAIRS = [("iang", "ian", 0x800), ("uang", "uan", 0x1000), ("ang", "an", 0x100),
               ("eng", "en", 0x200), ("ing", "in", 0x400)]
F_V_FOR_U = 0x2000
F_LONE_VOWEL = 0x20000
F_JQXY_V = 0x40000
F_WANG_HUANG = 0x10000

MAX_NODE_LEN = 6
MAX_CORRECT_LEN = 7

RULES = [  # (bit, what the syllable ends with, what is typed instead)
    (1, "ng", "gn"), (2, "ng", "mg"), (4, "ng", "nmg"), (8, "iu", "iou"), (16, "ui", "uei"),
    (32, "un", "uen"),
]

KEY_ROWS = ["qwertyuiop", "asdfghjkl", "zxcvbnm"]
KEY_ROW_SHIFT = [0.0, 0.25, 0.75]
NEIGHBOUR_DISTANCE = 1.3

P_STANDARD = 0x01
P_EXTENDED = 0x02
K_EXTRA, K_MISSING, K_NEIGHBOUR, K_SWAP = 1, 2, 4, 8


def fail(message):
    sys.exit("gen_split_tables: " + message)


# ---- split nodes -----------------------------------------------------------

def fuzzy_variants(s):
    """Typed spellings of syllable s with their flags, s itself first."""
    out = [(s, 0)]
    if s in NASALS:
        return out
    ini, fin = split_initial(s)
    initials = [(ini, 0)] + [(t, f) for t, m, f, _ in INITIAL_PAIRS if m == ini and ini]
    finals = [(fin, 0)]
    for a, b, flag in FINAL_PAIRS:
        if fin in (a, b):
            if flag == 0x1000 and ini in ("j", "q", "x", "y"):
                break
            finals.append((b if fin == a else a, flag))
            break
    for ti, fi in initials:
        for tf, ff in finals:
            if fi or ff:
                out.append((ti + tf, fi | ff))
    if fin.startswith("u") and ini:
        if ini in ("j", "q", "x", "y"):
            out.append((ini + "v" + fin[1:], F_JQXY_V))
        elif ini not in ("l", "n"):
            out.append((ini + "v" + fin[1:], F_V_FOR_U))
    if s == "wang":
        out.append(("huang", F_WANG_HUANG))
    if s == "huang":
        out.append(("wang", F_WANG_HUANG))
    return out


def split_readings(names):
    ids = {n: i for i, n in enumerate(names)}
    readings = set()  # (string, pinyin id, type, flags)
    readings.add(("'", 1, 8, 0))
    for pid, s in enumerate(names):
        if pid < 2:
            continue
        ini, _ = split_initial(s)
        if ini == s:
            readings.add((s, pid, 2, 0))
            continue
        if ini:
            readings.add((ini, pid, 2, 0))
            for typed, meant, pair, own in INITIAL_PAIRS:
                if meant == ini and s not in NASALS:
                    readings.add((typed, pid, 2, pair))
                    if own:
                        readings.add((typed, pid, 2, own))
        for typed, flags in fuzzy_variants(s):
            readings.add((typed, pid, 1, flags))
            tini, _ = split_initial(typed)
            for n in range(len(tini) + 1, len(typed)):
                readings.add((typed[:n], pid, 4, flags))
        if not ini and len(s) > 1 and s not in NASALS:
            readings.add((s[0], pid, 1, F_LONE_VOWEL))
    # Reductions.
    by_key = {}
    for r in readings:
        by_key.setdefault((r[0], r[1], r[2]), []).append(r[3])
    kept = set()
    for (string, pid, typ), flags in by_key.items():
        for f in flags:
            if any(g != f and (g & f) == g for g in flags):
                continue
            if typ == 4 and any((g & f) == g for g in by_key.get((string, pid, 1), [])):
                continue
            kept.add((string, pid, typ, f))
    for string, _, _, _ in kept:
        if len(string) > MAX_NODE_LEN:
            fail("split string too long: " + string)
    strings = {r[0] for r in kept}
    for string in strings:
        for n in range(1, len(string)):
            if string[:n] not in strings:
                fail("prefix %r of %r is no split node" % (string[:n], string))
    del ids
    return kept


def ordered_nodes(readings):
    strings = sorted({r[0] for r in readings}, key=lambda s: (len(s), s))
    data = {}
    for string, pid, typ, flags in readings:
        data.setdefault(string, []).append((typ, pid, flags))
    return [(s, sorted(data[s])) for s in strings]


# ---- corrections -----------------------------------------------------------

def key_neighbours():
    pos = {}
    for row, keys in enumerate(KEY_ROWS):
        for col, k in enumerate(keys):
            pos[k] = (col + KEY_ROW_SHIFT[row], float(row))
    near = {}
    for a, (ax, ay) in pos.items():
        near[a] = sorted(b for b, (bx, by) in pos.items()
                         if b != a and math.hypot(ax - bx, ay - by) < NEIGHBOUR_DISTANCE)
    return near


def typos(s, near):
    """(typo, kind, platform bits) one slip away from s."""
    out = []
    n = len(s)
    # Kind 1: a key inserted next to letter i that repeats it or is its neighbour.
    for i in range(n):
        for k in [s[i]] + near[s[i]]:
            for at in (i, i + 1):
                t = s[:at] + k + s[at:]
                out.append((t, K_EXTRA, P_STANDARD | P_EXTENDED if at > 0 else P_EXTENDED))
    # Kind 2: one letter left out.
    for i in range(n):
        out.append((s[:i] + s[i + 1:], K_MISSING, P_STANDARD | P_EXTENDED if i > 0 else P_EXTENDED))
    # Kind 4: one letter replaced by a neighbour.
    for i in range(n):
        for k in near[s[i]]:
            out.append((s[:i] + k + s[i + 1:], K_NEIGHBOUR,
                        P_STANDARD | P_EXTENDED if i > 0 else P_EXTENDED))
    # Kind 8: two adjacent letters swapped.
    for i in range(n - 1):
        if s[i] != s[i + 1]:
            out.append((s[:i] + s[i + 1] + s[i] + s[i + 2:], K_SWAP, P_STANDARD | P_EXTENDED))
    return out


def rule_items(names, node_strings):
    items = {}
    for pid, s in enumerate(names):
        if pid < 2 or s in NASALS:
            continue
        ini, _ = split_initial(s)
        for bit, ending, written in RULES:
            if not s.endswith(ending):
                continue
            if bit == 32 and ini in ("j", "q", "x", "y"):
                continue
            t = s[:-len(ending)] + written
            if len(t) > MAX_CORRECT_LEN:
                fail("rule string too long: " + t)
            if t in node_strings:
                fail("rule string %r is a split node" % t)
            if t in items:
                fail("rule string %r twice" % t)
            items[t] = (pid, bit)
    return sorted(items.items())


def correction_nodes(names, node_strings, rule_strings):
    near = key_neighbours()
    found = {}  # typo -> {pid: [kind, platform]}
    for pid, s in enumerate(names):
        if pid < 2 or len(s) < 2 or s in NASALS:
            continue
        for t, kind, platform in typos(s, near):
            if t == s or len(t) < 2 or t in node_strings or t in rule_strings:
                continue
            entry = found.setdefault(t, {}).setdefault(pid, [kind, 0])
            if entry[0] != kind:
                fail("%r reaches %r by two kinds" % (t, s))
            entry[1] |= platform
    strings = sorted(found, key=lambda s: (len(s), s))
    return [(t, sorted((pid, p, k) for pid, (k, p) in found[t].items())) for t in strings]


def shared_pool(strings):
    """Offsets into one pool; a string already in the pool is not added again."""
    pool = []
    where = {}
    size = 0
    offsets = {}
    for s in sorted(set(strings), key=lambda s: (-len(s), s)):
        if s in where:
            offsets[s] = where[s]
            continue
        offsets[s] = size
        pool.append(s)
        for i in range(len(s)):
            for j in range(i + 1, len(s) + 1):
                where.setdefault(s[i:j], size + i)
        size += len(s)
    return "".join(pool), offsets


# ---- output ----------------------------------------------------------------

def c_string_lines(text, width=96):
    return ['  "%s"' % text[i:i + width] for i in range(0, len(text), width)] or ['  ""']


def segments(strings, max_len):
    seg = []
    for n in range(max_len + 1):
        idx = [i for i, s in enumerate(strings) if len(s) == n]
        first = idx[0] if idx else (seg[-1][1] if seg else 0)
        seg.append((first, (idx[-1] + 1) if idx else first))
    return seg


def generate(names):
    readings = split_readings(names)
    nodes = ordered_nodes(readings)
    node_strings = {s for s, _ in nodes}
    rules = rule_items(names, node_strings)
    corrections = correction_nodes(names, node_strings, {t for t, _ in rules})

    # Split nodes.
    node_pool = "".join(s for s, _ in nodes)
    node_items, node_data = [], []
    off = 0
    for s, data in nodes:
        node_items.append((off, len(s), len(node_data), len(node_data) + len(data)))
        node_data.extend((flags, typ, pid) for typ, pid, flags in data)
        off += len(s)
    node_seg = segments([s for s, _ in nodes], MAX_NODE_LEN)

    # Corrections.
    cort_pool, cort_off = shared_pool([t for t, _ in corrections])
    cort_items, cort_data = [], []
    for t, data in corrections:
        cort_items.append((cort_off[t], len(t), len(cort_data), len(cort_data) + len(data)))
        cort_data.extend(data)
    cort_seg = segments([t for t, _ in corrections], MAX_CORRECT_LEN)

    counts = {
        "PY_SPLIT_PINYIN_TOTAL": len(names),
        "PY_NODE_MAX_LEN": max(len(s) for s, _ in nodes),
        "PY_NODE_ITEM_TOTAL": len(node_items),
        "PY_NODE_STR_SIZE": len(node_pool),
        "PY_NODE_DATA_TOTAL": len(node_data),
        "PY_CORRECT_NODE_MAX_LEN": max(len(t) for t, _ in corrections),
        "PY_CORRECT_NODE_ITEM_TOTAL": len(cort_items),
        "PY_CORRECT_NODE_STR_SIZE": len(cort_pool),
        "PY_CORRECT_NODE_DATA_TOTAL": len(cort_data),
        "PY_CORRECT_RULE_TOTAL": len(rules),
    }
    for name, value in counts.items():
        if value > 0xFFFF:
            fail("%s = %d does not fit a u16" % (name, value))
    if counts["PY_NODE_MAX_LEN"] != MAX_NODE_LEN or counts["PY_CORRECT_NODE_MAX_LEN"] != MAX_CORRECT_LEN:
        fail("unexpected longest strings")

    header = ["/* generated by %s, do not edit */" % SCRIPT,
              "/* Sizes of the split and correction tables in PYSplitData.cpp. PY_SPLIT_PINYIN_TOTAL is",
              "** the number of Pinyin ids of the syllable list they were made from. */",
              "#ifndef PYSPLITDATA_H", "#define PYSPLITDATA_H", "", '#include "PYPinyin.h"', ""]
    for name, value in counts.items():
        header.append("#define %-28s %d" % (name, value))
    header += ["#define %-28s %d" % ("PY_NODE_SEG_TOTAL", MAX_NODE_LEN + 1),
               "#define %-28s %d" % ("PY_CORRECT_NODE_SEG_TOTAL", MAX_CORRECT_LEN + 1), ""]
    header += ["extern const _PY_NODE_SEG G_PY_NODE_SEG[PY_NODE_SEG_TOTAL];",
               "extern const _PY_NODE_ITEM G_PY_NODE_ITEM[PY_NODE_ITEM_TOTAL];",
               "extern const char G_PY_NODE_STR[PY_NODE_STR_SIZE + 1];",
               "extern const _PY_NODE_DATA G_PY_NODE_DATA[PY_NODE_DATA_TOTAL];",
               "extern const _PY_CORRECT_NODE_SEG G_PY_CORRECT_NODE_SEG[PY_CORRECT_NODE_SEG_TOTAL];",
               "extern const _PY_CORRECT_NODE_ITEM G_PY_CORRECT_NODE_ITEM[PY_CORRECT_NODE_ITEM_TOTAL];",
               "extern const char G_PY_CORRECT_NODE_STR[PY_CORRECT_NODE_STR_SIZE + 1];",
               "extern const _PY_CORRECT_NODE_DATA G_PY_CORRECT_NODE_DATA[PY_CORRECT_NODE_DATA_TOTAL];",
               "extern const _PY_CORRECT_RULE_ITEM G_PY_CORRECT_RULE_ITEM[PY_CORRECT_RULE_TOTAL];",
               "", "#endif", ""]

    c = ["/* generated by %s, do not edit */" % SCRIPT,
         "/* Input: data/tables/pinyin_syllables.txt. The rules are in the generator's header. */",
         '#include "PYSplitData.h"', ""]

    c.append("/* Split nodes: {first item, end item} per string length 0 to %d. */" % MAX_NODE_LEN)
    c.append("const _PY_NODE_SEG G_PY_NODE_SEG[PY_NODE_SEG_TOTAL] = {")
    for n, (a, b) in enumerate(node_seg):
        c.append("  /* %d */ {%d, %d}," % (n, a, b))
    c.append("};")
    c.append("/* {string offset, length, first data, end data} */")
    c.append("const _PY_NODE_ITEM G_PY_NODE_ITEM[PY_NODE_ITEM_TOTAL] = {")
    for i, (o, n, a, b) in enumerate(node_items):
        c.append("  /* %4d */ {%d, %d, %d, %d}, /* %s */" % (i, o, n, a, b, nodes[i][0]))
    c.append("};")
    c.append("const char G_PY_NODE_STR[PY_NODE_STR_SIZE + 1] =")
    c += c_string_lines(node_pool)
    c[-1] += ";"
    c.append("/* {fuzzy flags, match type, Pinyin id} */")
    c.append("const _PY_NODE_DATA G_PY_NODE_DATA[PY_NODE_DATA_TOTAL] = {")
    for i, (flags, typ, pid) in enumerate(node_data):
        c.append("  /* %4d */ {0x%08X, %d, %d}, /* %s */" % (i, flags, typ, pid, names[pid]))
    c.append("};")
    c.append("")

    c.append("/* Correction nodes: {first item, end item} per string length 0 to %d. */" % MAX_CORRECT_LEN)
    c.append("const _PY_CORRECT_NODE_SEG G_PY_CORRECT_NODE_SEG[PY_CORRECT_NODE_SEG_TOTAL] = {")
    for n, (a, b) in enumerate(cort_seg):
        c.append("  /* %d */ {%d, %d}," % (n, a, b))
    c.append("};")
    c.append("/* {string offset, length, first data, end data, 0} */")
    c.append("const _PY_CORRECT_NODE_ITEM G_PY_CORRECT_NODE_ITEM[PY_CORRECT_NODE_ITEM_TOTAL] = {")
    for i, (o, n, a, b) in enumerate(cort_items):
        c.append("  /* %5d */ {%d, %d, %d, %d, 0}, /* %s */" % (i, o, n, a, b, corrections[i][0]))
    c.append("};")
    c.append("const char G_PY_CORRECT_NODE_STR[PY_CORRECT_NODE_STR_SIZE + 1] =")
    c += c_string_lines(cort_pool)
    c[-1] += ";"
    c.append("/* {Pinyin id meant, platform bits, kind} */")
    c.append("const _PY_CORRECT_NODE_DATA G_PY_CORRECT_NODE_DATA[PY_CORRECT_NODE_DATA_TOTAL] = {")
    for i, (pid, p, k) in enumerate(cort_data):
        c.append("  /* %5d */ {%d, %d, %d}, /* %s */" % (i, pid, p, k, names[pid]))
    c.append("};")
    c.append("")

    c.append("/* {string, Pinyin id meant, rule bit}, sorted by string. */")
    c.append("const _PY_CORRECT_RULE_ITEM G_PY_CORRECT_RULE_ITEM[PY_CORRECT_RULE_TOTAL] = {")
    for i, (t, (pid, bit)) in enumerate(rules):
        c.append('  /* %3d */ {"%s", %d, %d}, /* %s */' % (i, t, pid, bit, names[pid]))
    c.append("};")
    c.append("")
    return "\n".join(header), "\n".join(c), counts


def write_tables(out_dir, syllables=SYLLABLES):
    """Writes both files into out_dir; returns (file names, summary lines)."""
    header, source, counts = generate(["", "'"] + read_syllables(syllables, fail))
    os.makedirs(out_dir, exist_ok=True)
    names = []
    for name, text in (("PYSplitData.h", header), ("PYSplitData.cpp", source)):
        with open(os.path.join(out_dir, name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)
        names.append(name)
    return names, ["%-28s %d" % (name, value) for name, value in counts.items()]


def main():
    ap = argparse.ArgumentParser(description="Generate the Pinyin split and correction tables.")
    ap.add_argument("--out", default=os.path.join(ROOT, "data", "tables"), help="output folder")
    ap.add_argument("--syllables", default=SYLLABLES, help="syllable list")
    args = ap.parse_args()
    for line in write_tables(args.out, args.syllables)[1]:
        print(line)


if __name__ == "__main__":
    main()
