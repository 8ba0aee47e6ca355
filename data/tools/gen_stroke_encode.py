#!/usr/bin/env python3
"""Writes the stroke method's tables, data/tables/BHEncodeData.cpp.

Reads only committed tables of this project (Python 3 standard library, no
package needed):
  stroke_sequences.txt   each GBK Han character's standard sequence
  stroke_alternates.txt  the other sequences rime lists for it
  chaizi_parts.txt       each character's first-level parts
(both stroke tables from rime-data-stroke, LGPL-3, and cnchar-order, MIT; the
parts from cjk-decomp 0.4.0, Apache-2.0: gen_stroke_table.py and
gen_chaizi_table.py, data/README.md) and writes the twelve tables of
G_BH_ENCODE_DATA (engine/kernels/BHEncode.h):

  Han ids       the characters of stroke_sequences.txt in code point order
                (the ones without an encode id too, so that every GBK
                character can be typed by strokes). Stroke dictionaries store
                them: the first ids are frozen (frozen_ids.txt, "bhhan"), so
                only characters after the last code point may be appended.
  sequences     every distinct sequence, sorted by its stroke words (five
                3-bit codes to a u16, first stroke highest), the empty one
                first, a sentinel last; with the Han ids that have it.
  per Han id    its sequences, the standard one (its line of
                stroke_sequences.txt) first, then rime's others in order.
  components    a part with a Han id that is a part of at least MIN_USES
                characters, containment followed DEPTH levels down through
                the characters chaizi_parts.txt decomposes; ordered by stroke
                count, then by use (most used first), then code point; a
                numbered (glyph-less) part is neither listed nor expanded,
                and the characters it cuts are counted. A radical form is
                the unified character chaizi_parts.txt writes for it, with
                that character's standard strokes.
  larger ones   per component, the components that contain it.
  by sequence   per distinct component sequence, the components with it.

It stops, naming the file and line, at a line it does not understand, a
sequence of more than 64 strokes or a character with more than 255
sequences; and at more than 30,000 Han ids (the marks of the encoder state),
any u16 list index or count reaching 65,535 (0xFFFF is every list's "none"),
or tables that fail the closing check
(items unsorted, a sentinel missing, a first sequence other than the stroke
table's).

  gen_stroke_encode.py               write data/tables/BHEncodeData.cpp
  gen_stroke_encode.py --out DIR     write into DIR instead
  gen_stroke_encode.py --tables DIR  read the three tables (and
                                     frozen_ids.txt, when there) from DIR
regen_tables.py --only stroke runs it and writes SHA256SUMS-stroke.
"""

import argparse
import hashlib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kqdata  # noqa: E402

TOOL = "gen_stroke_encode.py"
OUTPUT = "BHEncodeData.cpp"
SEQUENCES = "stroke_sequences.txt"
ALTERNATES = "stroke_alternates.txt"
PARTS = "chaizi_parts.txt"
FROZEN_FILE = "frozen_ids.txt"

# Which parts become components. The widest choice whose lists fit u16
# indexes: DEPTH 2 already lists 91,145 containments at MIN_USES 1 (82,016
# at 20; it fits only from about 100, with 136 components), while DEPTH 1
# takes every part in 38,507.
PARAMS = {
    "MIN_USES": 1,  # characters a part must be in to be offered
    "DEPTH": 1,     # levels of parts followed down from a character
}

HAN_MAX = 30000        # the encoder state's mark arrays, by Han id
INDEX_LIMIT = 65536    # u16 list indexes; 0xFFFF is also every sentinel's "none"
STROKES_MAX = 64       # strokes of one sequence (a key string's length)
SEQUENCES_MAX = 255    # sequences of one character (a u8 count)
CODES = {c: i + 1 for i, c in enumerate("hspnz")}

_SEQ = "[hspnz]+"
_STROKE_LINE = re.compile("^([^\t#])\t(%s)$" % _SEQ)
_ALTERNATE_LINE = re.compile("^([^\t#])\t(%s(?: %s)*)$" % (_SEQ, _SEQ))
_PARTS_LINE = re.compile("^([^\t#])\t([^\t]+)$")


def lines_of(path):
    """(where, line) of a table's data lines; comments and blank lines left out."""
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield "%s:%d" % (path, n), line


def check_sequence(seq, where):
    if len(seq) > STROKES_MAX:
        raise kqdata.InputError("%s: a sequence of %d strokes, above %d" % (where, len(seq), STROKES_MAX))


def read_sequences(path):
    """{code point: standard sequence}."""
    out = {}
    for where, line in lines_of(path):
        m = _STROKE_LINE.match(line)
        if not m:
            raise kqdata.InputError("%s: not a character, a tab and h s p n z strokes" % where)
        cp = ord(m.group(1))
        if cp >= 0xFFFF:
            raise kqdata.InputError("%s: a character outside the BMP has no u16 code point" % where)
        if cp in out:
            raise kqdata.InputError("%s: a second line of %s" % (where, m.group(1)))
        check_sequence(m.group(2), where)
        out[cp] = m.group(2)
    return out


def read_alternates(path, standard):
    """{code point: [other sequences]} in the table's order."""
    out = {}
    for where, line in lines_of(path):
        m = _ALTERNATE_LINE.match(line)
        if not m:
            raise kqdata.InputError("%s: not a character, a tab and sequences of h s p n z" % where)
        cp = ord(m.group(1))
        if cp not in standard:
            raise kqdata.InputError("%s: %s has no standard sequence" % (where, m.group(1)))
        if cp in out:
            raise kqdata.InputError("%s: a second line of %s" % (where, m.group(1)))
        seqs = m.group(2).split(" ")
        if standard[cp] in seqs or len(set(seqs)) != len(seqs):
            raise kqdata.InputError("%s: a sequence listed twice" % where)
        if 1 + len(seqs) > SEQUENCES_MAX:
            raise kqdata.InputError("%s: %d sequences, above %d" % (where, 1 + len(seqs), SEQUENCES_MAX))
        for s in seqs:
            check_sequence(s, where)
        out[cp] = seqs
    return out


def read_parts(path, standard):
    """{code point: [part code point, or None for a numbered part]}."""
    out = {}
    for where, line in lines_of(path):
        m = _PARTS_LINE.match(line)
        parts = m.group(2).split(" ") if m else []
        if len(parts) < 2 or any(not (p.isdigit() or len(p) == 1) for p in parts):
            raise kqdata.InputError("%s: not a character, a tab and two or more parts" % where)
        cp = ord(m.group(1))
        if cp not in standard:
            raise kqdata.InputError("%s: %s has no strokes" % (where, m.group(1)))
        if cp in out:
            raise kqdata.InputError("%s: a second line of %s" % (where, m.group(1)))
        out[cp] = [None if p.isdigit() else ord(p) for p in parts]
    return out


# ---- Building ---------------------------------------------------------------

def words_of(seq):
    """The stroke words of a sequence: five 3-bit codes a word, first stroke
    in bits 14-12; a sequence of n strokes takes (n + 4) // 5 words."""
    out = []
    for i in range(0, len(seq), 5):
        w = 0
        for j, c in enumerate(seq[i:i + 5]):
            w |= CODES[c] << (12 - 3 * j)
        out.append(w)
    return tuple(out)


def sequence_of(words, count):
    """The h s p n z letters of count strokes packed in words."""
    letters = "hspnz"
    out = []
    for k in range(count):
        code = (words[k // 5] >> (12 - 3 * (k % 5))) & 7
        out.append(letters[code - 1] if 1 <= code <= 5 else "?")
    return "".join(out)


def containments(parts, han_id, depth):
    """({character: set of Han-id parts within depth levels}, characters cut
    by a numbered part)."""
    out, cut = {}, 0
    for cp in sorted(parts):
        seen, frontier, was_cut = set(), [cp], False
        for _ in range(depth):
            below = []
            for x in frontier:
                for p in parts.get(x, ()):
                    if p is None:
                        was_cut = True
                    elif p in han_id and p not in seen and p != cp:
                        seen.add(p)
                        below.append(p)
            frontier = below
        out[cp] = seen
        cut += was_cut
    return out, cut


def check_index(name, value):
    if value >= INDEX_LIMIT - 1:
        raise kqdata.InputError("%s reaches %d: u16 list indexes end at %d" % (name, value, INDEX_LIMIT - 2))


def build(standard, alternates, parts, params=PARAMS):
    """The twelve tables as Python lists, and the figures."""
    han = sorted(standard)
    if len(han) > HAN_MAX:
        raise kqdata.InputError("%d Han characters, above the %d the marks hold" % (len(han), HAN_MAX))
    han_id = {cp: i for i, cp in enumerate(han)}
    seqs_of = [[standard[cp]] + alternates.get(cp, []) for cp in han]

    distinct = sorted({s for seqs in seqs_of for s in seqs} | {""}, key=words_of)
    check_index("the sequence count", len(distinct))
    encode_index = {s: i for i, s in enumerate(distinct)}
    holders = [[] for _ in distinct]
    for h, seqs in enumerate(seqs_of):
        for s in seqs:
            holders[encode_index[s]].append(h)

    encode_item, bihua, han_data = [], [], []
    for s, hs in zip(distinct, holders):
        encode_item.append((len(bihua), len(han_data), len(s)))
        bihua.extend(words_of(s))
        han_data.extend(sorted(hs))
    encode_item.append((len(bihua), len(han_data), 0))  # sentinel: the ends
    check_index("the sequence-to-character list", len(han_data))

    han_encode_item, han_flags, han_encode_offset = [], [], []
    for seqs in seqs_of:
        han_encode_item.append(len(han_encode_offset))
        han_flags.append(len(seqs))
        han_encode_offset.extend(encode_index[s] for s in seqs)
    check_index("the character-to-sequence list", len(han_encode_offset))

    contains, cut = containments(parts, han_id, params["DEPTH"])
    uses = {}
    for cp, inside in contains.items():
        for p in inside:
            uses[p] = uses.get(p, 0) + 1
    chosen = [p for p, n in uses.items() if n >= params["MIN_USES"]]
    chosen.sort(key=lambda p: (len(standard[p]), -uses[p], p))
    check_index("the component count", len(chosen))
    radical_id = {p: i for i, p in enumerate(chosen)}

    holders_of, larger_of = {p: [] for p in chosen}, {p: [] for p in chosen}
    for cp, inside in contains.items():
        for p in inside:
            if p in radical_id:
                holders_of[p].append(han_id[cp])
                if cp in radical_id:
                    larger_of[p].append(radical_id[cp])
    radical_item, radical_han, radical_radical = [], [], []
    for p in chosen:
        radical_item.append((p, encode_index[standard[p]], len(radical_han), len(radical_radical),
                             len(standard[p])))
        radical_han.extend(sorted(holders_of[p]))
        radical_radical.extend(sorted(larger_of[p]))
    radical_item.append((0xFFFF, 0xFFFF, len(radical_han), len(radical_radical), 0))
    check_index("the component-to-character list", len(radical_han))
    check_index("the component-to-component list", len(radical_radical))

    by_sequence = {}
    for i, p in enumerate(chosen):
        by_sequence.setdefault(encode_index[standard[p]], []).append(i)
    encode_radical_item, encode_radical = [], []
    for e in sorted(by_sequence):
        encode_radical_item.append((e, len(encode_radical)))
        encode_radical.extend(by_sequence[e])
    encode_radical_item.append((0xFFFF, len(encode_radical)))
    check_index("the sequence-to-component list", len(encode_radical))

    tables = {
        "encode_item": encode_item, "unicode": han, "bihua": bihua, "han_data": han_data,
        "han_encode_item": han_encode_item, "han_flags": han_flags, "han_encode_offset": han_encode_offset,
        "radical_item": radical_item, "radical_han": radical_han, "radical_radical": radical_radical,
        "encode_radical_item": encode_radical_item, "encode_radical": encode_radical,
    }
    figures = {
        "alternates": sum(len(v) for v in alternates.values()),
        "with_alternates": len(alternates),
        "cut": cut,
        "decomposed": len(contains),
        "parts_with_han_id": len(uses),
    }
    return tables, figures


# ---- The closing check --------------------------------------------------------

def check_tables(t, standard, alternates):
    """Stops at a table that breaks the layout's rules; independent of build()."""
    def fail(what):
        raise kqdata.InputError("the built tables fail their check: %s" % what)

    items, bihua = t["encode_item"], t["bihua"]
    h_total, e_total = len(t["unicode"]), len(items) - 1
    if e_total < 1 or items[0] != (0, 0, 0) or items[1][0] != 0:
        fail("entry 0 is not the empty sequence")
    if items[-1] != (len(bihua), len(t["han_data"]), 0):
        fail("the sequence sentinel does not hold the ends")
    previous = None
    for i in range(1, e_total):
        off, first, n = items[i]
        words = tuple(bihua[off:items[i + 1][0]])
        if len(words) != (n + 4) // 5 or n < 1 or "?" in sequence_of(words, n) or \
                words != words_of(sequence_of(words, n)):
            fail("sequence %d is not %d packed strokes" % (i, n))
        if previous is not None and not previous < words:
            fail("sequence %d is not above the one before" % i)
        previous = words
        hs = t["han_data"][first:items[i + 1][1]]
        if not hs or hs != sorted(set(hs)) or hs[-1] >= h_total:
            fail("the characters of sequence %d are not sorted Han ids" % i)
    if t["unicode"] != sorted(set(t["unicode"])) or set(t["unicode"]) != set(standard):
        fail("the code points are not the stroke table's, ascending")
    pairs = set()
    for h, cp in enumerate(t["unicode"]):
        first = t["han_encode_item"][h]
        end = t["han_encode_item"][h + 1] if h + 1 < h_total else len(t["han_encode_offset"])
        seqs = t["han_encode_offset"][first:end]
        if len(seqs) != t["han_flags"][h] or not 1 <= len(seqs) <= SEQUENCES_MAX:
            fail("U+%04X lists %d sequences" % (cp, len(seqs)))
        spelled = [sequence_of(bihua[items[e][0]:items[e + 1][0]], items[e][2]) for e in seqs]
        if spelled[0] != standard[cp]:
            fail("the first sequence of U+%04X is not its line of %s" % (cp, SEQUENCES))
        if spelled[1:] != alternates.get(cp, []):
            fail("the other sequences of U+%04X are not its alternates" % cp)
        pairs.update((h, e) for e in seqs)
    listed = {(h, e) for e in range(1, e_total) for h in t["han_data"][items[e][1]:items[e + 1][1]]}
    if pairs != listed or len(t["han_data"]) != len(t["han_encode_offset"]):
        fail("the two directions of sequence and character differ")

    radicals = t["radical_item"]
    if radicals[-1] != (0xFFFF, 0xFFFF, len(t["radical_han"]), len(t["radical_radical"]), 0):
        fail("the component sentinel does not hold the ends")
    for i, (cp, e, fh, fr, n) in enumerate(radicals[:-1]):
        nh, nr = radicals[i + 1][2], radicals[i + 1][3]
        if i and n < radicals[i - 1][4]:
            fail("component %d has fewer strokes than the one before" % i)
        if cp not in standard or e >= e_total or items[e][2] != n or \
                sequence_of(bihua[items[e][0]:items[e + 1][0]], n) != standard[cp]:
            fail("component %d has not its character's standard strokes" % i)
        hs, rs = t["radical_han"][fh:nh], t["radical_radical"][fr:nr]
        if not hs or hs != sorted(set(hs)) or hs[-1] >= h_total or rs != sorted(set(rs)) or \
                (rs and rs[-1] >= len(radicals) - 1) or i in rs:
            fail("the lists of component %d are not sorted ids" % i)
    enc = t["encode_radical_item"]
    if enc[-1] != (0xFFFF, len(t["encode_radical"])):
        fail("the sequence-to-component sentinel does not hold the end")
    seen = []
    for i, (e, first) in enumerate(enc[:-1]):
        if i and not enc[i - 1][0] < e:
            fail("the sequence-to-component entries are not ascending")
        ids = t["encode_radical"][first:enc[i + 1][1]]
        if not ids or any(radicals[r][1] != e for r in ids):
            fail("sequence %d lists components of other strokes" % e)
        seen.extend(ids)
    if sorted(seen) != list(range(len(radicals) - 1)):
        fail("a component is missing from the sequence-to-component entries")


# ---- The freeze -----------------------------------------------------------------

def han_digest(unicode, count):
    """Over the little-endian u16 code points of Han ids 0..count-1."""
    h = hashlib.sha256()
    for cp in unicode[:count]:
        h.update(bytes([cp & 0xFF, cp >> 8]))
    return h.hexdigest()


def frozen_entries(tables):
    """{"bhhan": (count, digest)} for frozen_ids.txt."""
    u = tables["unicode"]
    return {"bhhan": (len(u), han_digest(u, len(u)))}


def check_frozen(tables, frozen):
    """Stops when the Han ids stroke dictionaries store would change."""
    if "bhhan" not in frozen:
        return
    count, want = frozen["bhhan"]
    if len(tables["unicode"]) < count or han_digest(tables["unicode"], count) != want:
        raise kqdata.InputError(
            "the Han ids 0..%d would change, but stroke dictionaries store them; only characters after "
            "the last code point may be appended (data/README.md, the freeze)" % (count - 1))


# ---- Output -----------------------------------------------------------------------

def flat(name, ctype, values, per_line=12, fmt="%d"):
    out = ["const %s %s[%d] = {\n" % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        out.append("    /* %d */ %s,\n" % (i, ", ".join(fmt % v for v in values[i:i + per_line])))
    out.append("};\n\n")
    return "".join(out)


def data_text(t, figures, params):
    items = t["encode_item"]
    counts = (len(t["unicode"]), len(items) - 1, len(t["han_data"]), len(t["radical_item"]) - 1,
              len(t["encode_radical_item"]) - 1)
    out = [kqdata.generated_banner(TOOL, [
        "The stroke method's tables: every GBK Han character with all its stroke",
        "sequences (stroke_sequences.txt, stroke_alternates.txt) and the",
        "components of chaizi_parts.txt (MIN_USES %d, DEPTH %d); see data/README.md."
        % (params["MIN_USES"], params["DEPTH"]),
        "Han ids, the indexes of G_BH_UNICODE_DATA, are stored in stroke dictionaries.",
        "Han ids %d, sequences %d, pairs %d, components %d, component sequences %d." % counts,
    ])]
    out.append("#include \"BHEncode.h\"\n\n")

    out.append("/* Sequence: {first word in G_BH_ENCODE_BIHUA_DATA, first Han id in\n"
               "** G_BH_ENCODE_HAN_DATA, strokes, 0}; ascending by stroke words, the empty\n"
               "** sequence first, the ends last. */\n")
    out.append("const _BH_ENCODE_ITEM G_BH_ENCODE_ITEM[%d] = {\n" % len(items))
    digits = str.maketrans("hspnz", "12345")
    for i, (off, first, n) in enumerate(items):
        if i == len(items) - 1:
            note = "end"
        else:
            note = sequence_of(t["bihua"][off:items[i + 1][0]], n).translate(digits) or "(empty)"
        out.append("    {%d, %d, %d, 0}, /* %d %s */\n" % (off, first, n, i, note))
    out.append("};\n\n")

    out.append("/* Han id -> code point, ascending. */\n")
    out.append(flat("G_BH_UNICODE_DATA", "u16", t["unicode"], 12, "0x%04X"))
    out.append("/* The stroke words of all sequences, back to back. */\n")
    out.append(flat("G_BH_ENCODE_BIHUA_DATA", "u16", t["bihua"], 12, "0x%04X"))
    out.append("/* Per sequence, the Han ids that have it. */\n")
    out.append(flat("G_BH_ENCODE_HAN_DATA", "u16", t["han_data"], 16))
    out.append("/* Per Han id, its first entry in G_BH_HAN_ENCODE_OFFSET. */\n")
    out.append(flat("G_BH_HAN_ENCODE_ITEM", "u16", t["han_encode_item"], 16))
    out.append("/* Per Han id, its number of sequences. */\n")
    out.append(flat("G_BH_HAN_FLAGS_ITEM", "u8", t["han_flags"], 32))
    out.append("/* Per Han id, its sequences (G_BH_ENCODE_ITEM indexes), the standard first. */\n")
    out.append(flat("G_BH_HAN_ENCODE_OFFSET", "u16", t["han_encode_offset"], 16))

    out.append("/* Component: {code point, sequence, first in G_BH_RADICAL_HAN_DATA, first in\n"
               "** G_BH_RADICAL_RADICAL_DATA, strokes}; by strokes, then most used first. */\n")
    out.append("const _BH_RADICAL_ITEM G_BH_RADICAL_ITEM[%d] = {\n" % len(t["radical_item"]))
    for i, (cp, e, fh, fr, n) in enumerate(t["radical_item"]):
        note = "end" if cp == 0xFFFF else kqdata.comment_text(chr(cp))
        out.append("    {0x%04X, %d, %d, %d, %d, {0, 0, 0}}, /* %d %s */\n" % (cp, e, fh, fr, n, i, note))
    out.append("};\n\n")
    out.append("/* Per component, the Han ids of the characters that contain it. */\n")
    out.append(flat("G_BH_RADICAL_HAN_DATA", "u16", t["radical_han"], 16))
    out.append("/* Per component, the components built on it. */\n")
    out.append(flat("G_BH_RADICAL_RADICAL_DATA", "u16", t["radical_radical"], 16))
    out.append("/* Component sequence: {G_BH_ENCODE_ITEM index, first in G_BH_ENCODE_RADICAL_DATA}. */\n")
    out.append("const _BH_ENCODE_RADICAL_ITEM G_BH_ENCODE_RADICAL_ITEM[%d] = {\n" % len(t["encode_radical_item"]))
    for i, (e, first) in enumerate(t["encode_radical_item"]):
        out.append("    {%d, %d}, /* %d */\n" % (e, first, i))
    out.append("};\n\n")
    out.append("/* Per component sequence, the components with those strokes. */\n")
    out.append(flat("G_BH_ENCODE_RADICAL_DATA", "u16", t["encode_radical"], 16))

    out.append("const _BH_ENCODE_DATA G_BH_ENCODE_DATA = {\n")
    for name, value in zip(("nHanTotal", "nEncodeTotal", "nHanEncodeTotal", "nRadicalTotal",
                            "nEncodeRadicalTotal"), counts):
        out.append("    %d, /* %s */\n" % (value, name))
    for name in ("G_BH_ENCODE_ITEM", "G_BH_UNICODE_DATA", "G_BH_ENCODE_BIHUA_DATA", "G_BH_ENCODE_HAN_DATA",
                 "G_BH_HAN_ENCODE_ITEM", "G_BH_HAN_FLAGS_ITEM", "G_BH_HAN_ENCODE_OFFSET", "G_BH_RADICAL_ITEM",
                 "G_BH_RADICAL_HAN_DATA", "G_BH_RADICAL_RADICAL_DATA", "G_BH_ENCODE_RADICAL_ITEM",
                 "G_BH_ENCODE_RADICAL_DATA"):
        out.append("    %s,\n" % name)
    out.append("};\n")
    return "".join(out)


def generate(out_dir, tables_dir=None, params=PARAMS):
    """Writes BHEncodeData.cpp into out_dir; returns (names, summary, tables)."""
    src = tables_dir or kqdata.TABLES_DIR
    standard = read_sequences(os.path.join(src, SEQUENCES))
    alternates = read_alternates(os.path.join(src, ALTERNATES), standard)
    parts = read_parts(os.path.join(src, PARTS), standard)
    tables, figures = build(standard, alternates, parts, params)
    check_tables(tables, standard, alternates)
    check_frozen(tables, kqdata.read_frozen(os.path.join(src, FROZEN_FILE)))
    kqdata.write_file(out_dir, OUTPUT, data_text(tables, figures, params))
    t = tables
    summary = [
        "stroke tables: Han ids %d, sequences %d (the empty one included; %d words), character-sequence pairs %d "
        "(%d alternates of %d characters)" % (len(t["unicode"]), len(t["encode_item"]) - 1, len(t["bihua"]),
                                              len(t["han_data"]), figures["alternates"], figures["with_alternates"]),
        "stroke tables: components %d (MIN_USES %d, DEPTH %d, of %d parts with a Han id), %d component sequences; "
        "lists: characters %d, larger components %d, by sequence %d"
        % (len(t["radical_item"]) - 1, params["MIN_USES"], params["DEPTH"], figures["parts_with_han_id"],
           len(t["encode_radical_item"]) - 1, len(t["radical_han"]), len(t["radical_radical"]),
           len(t["encode_radical"])),
        "stroke tables: %d of %d decomposed characters cut by numbered parts" % (figures["cut"],
                                                                                  figures["decomposed"]),
    ]
    return [OUTPUT], summary, tables


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=kqdata.TABLES_DIR, help="output folder (default data/tables)")
    ap.add_argument("--tables", help="read the committed tables from this folder instead")
    args = ap.parse_args()
    try:
        _, summary, _ = generate(args.out, args.tables)
    except (kqdata.InputError, OSError) as e:
        print("%s: %s" % (TOOL, e), file=sys.stderr)
        return 1
    for line in summary:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
