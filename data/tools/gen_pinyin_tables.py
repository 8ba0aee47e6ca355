#!/usr/bin/env python3
"""Generates the Pinyin syllable, encode and tone tables of the engine.

Outputs (in data/tables/ unless --out names another folder):
  pinyin_syllables.txt  the toneless syllables, one a line; line order gives
                        the Pinyin ids (0 empty, 1 the separator "'", 2 on)
  PYEncodeTables.h      counts and declarations of the tables
  PYEncodeData.cpp      the syllable table and pool, the encode table (letter
                        range 0..255, Han range from 256), tone items, tone data
  unattested_readings.txt  the encode table's readings that no reference
                        gives (pinyin-pro, kMandarin, kHanyuPinyin): the
                        built-in dictionaries leave them out, the ids stay

Inputs (kqdata.py names packages, versions and licences):
  GBK's Han characters as Python's gbk codec decodes them, told Han by
    UnicodeData.txt (unicode-data): CJK ideographs and U+3007.
  Readings: pinyin-pro's character data (npm, MIT) with Unihan kMandarin,
    kXHC1983 and kTGHZ2013 (unicode-data); kHanyuPinyin only for a character
    with nothing else; a compatibility ideograph with nothing at all takes the
    readings of its canonical character.
  Reading order, default first: per pair of readings the first source that
    tells them apart decides: libime's per-reading log10 probabilities of its
    single-character entries (libime-data, dumped with libime-bin), then rime
    pinyin_simp weights (rime-data-pinyin-simp), Unihan kHanyuPinlu counts,
    pinyin-pro's order, kMandarin's order; a source that lists a reading
    ranks it above one it does not list; the Pinyin id breaks what is left.
  Tones: pinyin-pro's tone-marked readings; for a syllable pinyin-pro lacks,
    those of the first Unihan field that has it. Phrase tones are never used:
    they carry tone sandhi.

Encode ids and Pinyin ids are stored in users' dictionary files, so the ids
named in frozen_ids.txt may never change: the generator stops when its output
would renumber them (new ids may only be appended; see data/README.md).

Usage: data/tools/gen_pinyin_tables.py [--out DIR]
(regen_tables.py runs every generator and refreshes tables.sha256.)
"""

import argparse
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kqdata  # noqa: E402

TOOL = "gen_pinyin_tables.py"
FROZEN_FILE = kqdata.FROZEN_FILE

# The letter range, ids 0..255: ids 33..126 are the printable ASCII
# characters, the full-width digits and letters sit 128 above their ASCII
# forms. The value is the ASCII form, letters lower-cased. Other ids are empty.
ALPHA_TOTAL = 256
ALPHA_RANGES = [
    # first id, first code unit, first value, count, lower-case letters
    (33, 0x0021, 0x21, 94, True),
    (176, 0xFF10, 0x30, 10, False),
    (193, 0xFF21, 0x61, 26, False),
    (225, 0xFF41, 0x61, 26, False),
]

SYLLABLES_HEADER = (
    "# Toneless Pinyin syllables in ASCII order; \u00fc is spelt v. Line order gives the\n"
    "# Pinyin ids: id 0 is the empty syllable, 1 the separator \"'\", the first\n"
    "# syllable below is id 2. Pinyin ids are stored in dictionary files: append only.\n")

UNIHAN_SET = ("kMandarin", "kXHC1983", "kTGHZ2013")
# A reading is attested when pinyin-pro or one of these gives it; kXHC1983
# alone lists other characters' readings (市 fu is 巿's) and the first syllable
# of two-syllable unit names (呎 ying for yingchi).
UNIHAN_REFERENCES = ("kMandarin", "kHanyuPinyin")
UNIHAN_LAST = ("kHanyuPinyin",)
# Where pinyin-pro lacks a syllable, its tones come from the first of these.
UNIHAN_TONE_ORDER = ("kMandarin", "kXHC1983", "kTGHZ2013", "kHanyuPinyin")


def letter_range():
    items = [(0, 0)] * ALPHA_TOTAL
    for first_id, unit, value, count, lower in ALPHA_RANGES:
        for i in range(count):
            v = value + i
            if lower and 0x41 <= v <= 0x5A:
                v += 0x20
            items[first_id + i] = (unit + i, v)
    return items


def unihan_tones(unihan, cp, fields):
    out = []
    for f in fields:
        out += [r for r, _ in unihan.get(cp, {}).get(f, [])]
    return out


def readings_of(cp, pinyin_pro, unihan):
    """Tone readings of a character: pinyin-pro and the main Unihan fields,
    else kHanyuPinyin."""
    tones = list(pinyin_pro.get(cp, [])) + unihan_tones(unihan, cp, UNIHAN_SET)
    if not tones:
        tones = unihan_tones(unihan, cp, UNIHAN_LAST)
    return tones


def first_positions(readings):
    """{syllable: -(position of its first reading)}: earlier ranks higher."""
    out = {}
    for i, r in enumerate(readings):
        out.setdefault(kqdata.toneless(r), -i)
    return out


def order_syllables(syllables, sources, pinyin_id):
    """Readings by frequency, most frequent first. Each source maps a syllable
    to a weight (higher is more frequent); comparing two readings, the first
    source that tells them apart decides, a listed reading above an unlisted
    one."""
    def key(s):
        k = []
        for weights in sources:
            k += [1, weights[s]] if s in weights else [0, 0]
        return k
    return sorted(syllables, key=lambda s: (tuple(-x for x in key(s)), pinyin_id[s]))


def build(inputs):
    """All table content from the loaded inputs."""
    unicode_data, pinyin_pro, unihan, libime, rime = inputs
    _, compat = unicode_data
    han = kqdata.gbk_han(unicode_data)

    # Each character's readings (tone-marked), and where they come from.
    chars = []  # (code point, code point whose data is used, tone readings)
    for cp in han:
        src = cp
        tones = readings_of(cp, pinyin_pro, unihan)
        if not tones and compat.get(cp):
            src = compat[cp]
            tones = readings_of(src, pinyin_pro, unihan)
        if tones:
            chars.append((cp, src, tones))

    # The syllables, ASCII order after the empty one and the separator.
    found = sorted({kqdata.toneless(t) for _, _, tones in chars for t in tones})
    syllables = ["", "'"] + found
    pinyin_id = {s: i for i, s in enumerate(syllables)}

    # The Han range, readings of a character by frequency.
    han_items = []  # (code unit, Pinyin id)
    rank = {}       # (code point, syllable) -> position among the character's readings
    for cp, src, tones in chars:
        syls = sorted({kqdata.toneless(t) for t in tones})
        pinlu = {}
        for r, count in unihan.get(src, {}).get("kHanyuPinlu", []):
            s = kqdata.toneless(r)
            pinlu[s] = pinlu.get(s, 0) + count
        sources = [
            libime.get(src, {}),
            rime.get(src, {}),
            pinlu,
            first_positions(pinyin_pro.get(src, [])),
            first_positions(unihan_tones(unihan, src, ("kMandarin",))),
        ]
        for i, s in enumerate(order_syllables(syls, sources, pinyin_id)):
            han_items.append((cp, pinyin_id[s]))
            rank[(cp, s)] = i

    # Tone readings per character, grouped by the encode order.
    tone_rows = []  # (code point, tone reading)
    for cp, src, _ in chars:
        listed = list(dict.fromkeys(pinyin_pro.get(src, [])))
        have = {kqdata.toneless(t) for t in listed}
        extra = []
        for s in sorted({kqdata.toneless(t) for t in readings_of(src, pinyin_pro, unihan)} - have,
                        key=lambda s: rank[(cp, s)]):
            for f in UNIHAN_TONE_ORDER:
                got = [r for r, _ in unihan.get(src, {}).get(f, []) if kqdata.toneless(r) == s]
                if got:
                    extra += list(dict.fromkeys(got))
                    break
        ordered = sorted(enumerate(listed + extra),
                         key=lambda it: (rank[(cp, kqdata.toneless(it[1]))], it[0]))
        tone_rows += [(cp, t) for _, t in ordered]
    tones = sorted({t for _, t in tone_rows},
                   key=lambda t: (pinyin_id[kqdata.toneless(t)], kqdata.tone_number(t), t))
    tone_id = {t: i for i, t in enumerate(tones)}
    tone_data = [(cp, tone_id[t]) for cp, t in tone_rows]

    # Readings no reference gives.
    unattested = []  # (code point, syllable), by code point and encode order
    for cp, src, readings in chars:
        refs = {kqdata.toneless(t) for t in pinyin_pro.get(src, []) + unihan_tones(unihan, src, UNIHAN_REFERENCES)}
        syls = sorted({kqdata.toneless(t) for t in readings}, key=lambda s: rank[(cp, s)])
        unattested += [(cp, s) for s in syls if s not in refs]

    encoded = {cp for cp, _, _ in chars}
    return {
        "unattested": unattested,
        "syllables": syllables,
        "alpha": letter_range(),
        "han": han_items,
        "tones": tones,
        "tone_data": tone_data,
        "chars": len(chars),
        "no_reading": [cp for cp in han if cp not in encoded],
    }


# ---- The freeze -------------------------------------------------------------

def pinyin_digest(syllables, count):
    h = hashlib.sha256()
    for s in syllables[:count]:
        h.update(s.encode("ascii") + b"\n")
    return h.hexdigest()


def encode_digest(items, count):
    """Over the little-endian u16 pairs {code unit, value} of ids 0..count-1."""
    h = hashlib.sha256()
    for unit, value in items[:count]:
        h.update(bytes([unit & 0xFF, unit >> 8, value & 0xFF, value >> 8]))
    return h.hexdigest()


def read_frozen(path):
    """{'pinyin': (count, digest), 'encode': (count, digest), ...} or {} without a file."""
    return kqdata.read_frozen(path)


def check_frozen(tables, frozen):
    """Stops when the tables renumber frozen ids."""
    encode = tables["alpha"] + tables["han"]
    for kind, seq, digest in (("pinyin", tables["syllables"], pinyin_digest),
                              ("encode", encode, encode_digest)):
        if kind not in frozen:
            continue
        count, want = frozen[kind]
        if len(seq) < count or digest(seq, count) != want:
            raise kqdata.InputError(
                "the %s ids 0..%d would change, but users' dictionary files store them; "
                "see data/README.md (the freeze)" % (kind, count - 1))


def frozen_entries(tables):
    """{"pinyin": (count, digest), "encode": (count, digest)} for frozen_ids.txt."""
    encode = tables["alpha"] + tables["han"]
    syllables = tables["syllables"]
    return {"pinyin": (len(syllables), pinyin_digest(syllables, len(syllables))),
            "encode": (len(encode), encode_digest(encode, len(encode)))}


# ---- Output -----------------------------------------------------------------

def syllables_text(tables):
    return SYLLABLES_HEADER + "".join(s + "\n" for s in tables["syllables"][2:])


def counts(tables):
    syllables = tables["syllables"]
    return {
        "PY_PINYIN_ITEM_TOTAL": len(syllables),
        "PY_PINYIN_STR_SIZE": sum(len(s) + 1 for s in syllables),
        "PY_PINYIN_MAX_LEN": max(len(s) for s in syllables),
        "PY_ENCODE_ITEM_TOTAL": ALPHA_TOTAL + len(tables["han"]),
        "PY_ENCODE_ALPHA_TOTAL": ALPHA_TOTAL,
        "PY_ENCODE_HAN_TOTAL": len(tables["han"]),
        "PY_TONE_STR_SIZE": sum(len(kqdata.u16_units(t)) + 1 for t in tables["tones"]),
        "PY_TONE_ITEM_TOTAL": len(tables["tones"]),
        "PY_TONE_DATA_TOTAL": len(tables["tone_data"]),
    }


def unattested_text(tables):
    out = ["# generated by data/tools/%s, do not edit\n" % TOOL,
           "# readings of the encode table that neither pinyin-pro nor Unihan kMandarin or\n",
           "# kHanyuPinyin gives (kXHC1983 or kTGHZ2013 alone); character, tab, syllable.\n",
           "# The built-in dictionaries store no phrase under them; their ids stay.\n"]
    out += ["%s\t%s\n" % (chr(cp), s) for cp, s in tables["unattested"]]
    return "".join(out)


def header_text(tables):
    c = counts(tables)
    out = [kqdata.generated_banner(TOOL, [
        "Counts and declarations of the Pinyin syllable, encode and tone tables",
        "(PYEncodeData.cpp). The engine's PYEncode module reads them.",
    ])]
    out.append("#ifndef PYENCODETABLES_H\n#define PYENCODETABLES_H\n\n#include \"PYEncode.h\"\n\n")
    for name, value in c.items():
        out.append("#define %s %d\n" % (name, value))
    out.append("\n")
    out.append("extern const _PY_PINYIN_ITEM G_PY_PINYIN_ITEM[PY_PINYIN_ITEM_TOTAL];\n")
    out.append("extern const char G_PY_PINYIN_STR[PY_PINYIN_STR_SIZE];\n")
    out.append("extern const _PY_ENCODE_ITEM G_PY_ENCODE_ITEM[PY_ENCODE_ITEM_TOTAL];\n")
    out.append("extern const u16 G_PY_TONE_STR[PY_TONE_STR_SIZE];\n")
    out.append("extern const _PY_TONE_ITEM G_PY_TONE_ITEM[PY_TONE_ITEM_TOTAL];\n")
    out.append("extern const _PY_TONE_DATA G_PY_TONE_DATA[PY_TONE_DATA_TOTAL];\n")
    out.append("\n#endif\n")
    return "".join(out)


def data_text(tables):
    syllables = tables["syllables"]
    out = [kqdata.generated_banner(TOOL, [
        "The Pinyin syllables, the encode table and the tone tables, from GBK's Han",
        "characters with readings from pinyin-pro and Unihan, ordered by the",
        "frequencies of libime, rime pinyin_simp and Unihan; see data/README.md.",
        "Encode ids and Pinyin ids are stored in users' dictionary files.",
    ])]
    out.append("#include \"PYEncodeTables.h\"\n\n")

    out.append("/* Pinyin id: {offset into G_PY_PINYIN_STR, length} */\n")
    out.append("const _PY_PINYIN_ITEM G_PY_PINYIN_ITEM[PY_PINYIN_ITEM_TOTAL] = {\n")
    offset = 0
    for i, s in enumerate(syllables):
        out.append("    {%d, %d}, /* %d %s */\n" % (offset, len(s), i, s or "(empty)"))
        offset += len(s) + 1
    out.append("};\n\n")

    out.append("/* Each spelling NUL-terminated; the literal's own NUL ends the last. */\n")
    out.append("const char G_PY_PINYIN_STR[PY_PINYIN_STR_SIZE] =\n")
    for i, s in enumerate(syllables):
        end = "" if i == len(syllables) - 1 else "\\0"
        out.append("    \"%s%s\"%s\n" % (s.replace("'", "\\'"), end, ";" if end == "" else ""))
    out.append("\n")

    out.append("/* Encode id: {UTF-16 code unit, value}; the value is the ASCII form in the\n"
               "** letter range (ids below PY_ENCODE_ALPHA_TOTAL), the Pinyin id above. */\n")
    out.append("const _PY_ENCODE_ITEM G_PY_ENCODE_ITEM[PY_ENCODE_ITEM_TOTAL] = {\n")
    for i, (unit, value) in enumerate(tables["alpha"]):
        note = "" if unit == 0 else " %s" % kqdata.comment_text(chr(unit))
        out.append("    {0x%04X, %d}, /* %d%s */\n" % (unit, value, i, note))
    for i, (unit, pid) in enumerate(tables["han"], ALPHA_TOTAL):
        out.append("    {0x%04X, %d}, /* %d %s %s */\n" % (unit, pid, i, chr(unit), syllables[pid]))
    out.append("};\n\n")

    out.append("/* Tone-marked syllables, UTF-16, each NUL-terminated. */\n")
    out.append("const u16 G_PY_TONE_STR[PY_TONE_STR_SIZE] = {\n")
    items, offset = [], 0
    for i, t in enumerate(tables["tones"]):
        units = kqdata.u16_units(t)
        out.append("    %s 0x0000, /* %d %s */\n" % (" ".join("0x%04X," % u for u in units), i, t))
        items.append((offset, len(units)))
        offset += len(units) + 1
    out.append("};\n\n")

    out.append("/* Tone item: {offset into G_PY_TONE_STR, length} */\n")
    out.append("const _PY_TONE_ITEM G_PY_TONE_ITEM[PY_TONE_ITEM_TOTAL] = {\n")
    for i, ((off, n), t) in enumerate(zip(items, tables["tones"])):
        out.append("    {%d, %d}, /* %d %s */\n" % (off, n, i, t))
    out.append("};\n\n")

    out.append("/* Tone data: {UTF-16 code unit, tone item}, by code unit; a character's\n"
               "** tone readings follow the order of its encode ids. */\n")
    out.append("const _PY_TONE_DATA G_PY_TONE_DATA[PY_TONE_DATA_TOTAL] = {\n")
    for i, (unit, tid) in enumerate(tables["tone_data"]):
        out.append("    {0x%04X, %d}, /* %d %s %s */\n" % (unit, tid, i, chr(unit), tables["tones"][tid]))
    out.append("};\n")
    return "".join(out)


def load_inputs():
    return (kqdata.load_unicode_data(), kqdata.load_pinyin_pro(), kqdata.load_unihan(),
            kqdata.load_libime_chars(), kqdata.load_rime_chars())


def check_limits(tables):
    c = counts(tables)
    for name, value in c.items():
        if value > 0xFFFF:
            raise kqdata.InputError("%s is %d, above what a u16 holds" % (name, value))
    # 0xFFFF is every lookup's "none"; no id may take it.
    if c["PY_ENCODE_ITEM_TOTAL"] > 0xFFFF or c["PY_PINYIN_ITEM_TOTAL"] > 0xFFFF:
        raise kqdata.InputError("too many ids")


def generate(out_dir, frozen_path=None):
    """Writes the tables into out_dir; returns (file names, summary lines)."""
    tables = build(load_inputs())
    check_limits(tables)
    check_frozen(tables, read_frozen(frozen_path or os.path.join(kqdata.TABLES_DIR, FROZEN_FILE)))
    names = []
    for name, text in (("pinyin_syllables.txt", syllables_text(tables)),
                       ("PYEncodeTables.h", header_text(tables)),
                       ("PYEncodeData.cpp", data_text(tables)),
                       ("unattested_readings.txt", unattested_text(tables))):
        kqdata.write_file(out_dir, name, text)
        names.append(name)
    c = counts(tables)
    per_char = {}
    for unit, _ in tables["han"]:
        per_char[unit] = per_char.get(unit, 0) + 1
    summary = [
        "syllables %d (Pinyin ids 0..%d, longest %d letters)" % (
            c["PY_PINYIN_ITEM_TOTAL"] - 2, c["PY_PINYIN_ITEM_TOTAL"] - 1, c["PY_PINYIN_MAX_LEN"]),
        "encode ids %d: letter range %d, Han entries %d for %d characters (at most %d readings)" % (
            c["PY_ENCODE_ITEM_TOTAL"], ALPHA_TOTAL, c["PY_ENCODE_HAN_TOTAL"], tables["chars"],
            max(per_char.values())),
        "GBK Han characters without any reading: %d" % len(tables["no_reading"]),
        "readings no reference gives: %d" % len(tables["unattested"]),
        "tone items %d (pool %d units), tone data %d" % (
            c["PY_TONE_ITEM_TOTAL"], c["PY_TONE_STR_SIZE"], c["PY_TONE_DATA_TOTAL"]),
    ]
    return names, summary, tables


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=kqdata.TABLES_DIR, help="output folder (default data/tables)")
    args = ap.parse_args()
    try:
        _, summary, _ = generate(args.out)
    except kqdata.InputError as e:
        print("%s: %s" % (TOOL, e), file=sys.stderr)
        return 1
    for line in summary:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
