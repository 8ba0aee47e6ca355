#!/usr/bin/env python3
"""Shuangpin keymaps of the Pinyin tables.

Generates data/tables/PYKeymapData.cpp: the ten keyboard scheme records
(0 none, 1 nine-key digits, 2 full Pinyin, 3 to 9 shuangpin) and the keymaps
of the seven shuangpin schemes.

Inputs:
- data/tables/pinyin_syllables.txt, this project's syllable list.
- The speller algebra of five schemas of the Debian package
  rime-data-double-pinyin, version 0.0~git20190120.69bf85d-4+b1, licence
  GPL-3 (per its debian/copyright), installed under /usr/share/rime-data.
  Only the key assignments the rules spell out are taken over; the rules are
  replayed here on our own syllable list.
- Two layouts that package lacks, declared below from their public key charts.

Scheme assignment (the scheme ids are stored in preferences and sent to the
cloud service, so they never move):

  3  智能ABC    double_pinyin_abc.schema.yaml    zero initial: lead key o
  4  微软双拼   double_pinyin_mspy.schema.yaml   zero initial: lead key o; ing on ;
  5  自然码     double_pinyin.schema.yaml        zero initial: own first letter
  6  紫光双拼   LAYOUT_6 below                  zero initial: lead key o; ing on ;
  7  小鹤双拼   double_pinyin_flypy.schema.yaml  zero initial: own first letter
  8  拼音加加   double_pinyin_pyjj.schema.yaml   zero initial: own first letter
  9  layout 9  LAYOUT_9 below                  zero initial: lead key o; ing on ;

Rerun: python3 data/tools/gen_keymaps.py [--out DIR] [--rime-data DIR]
(data/tools/regen_tables.py runs this with the other generators and rewrites
data/tables/SHA256SUMS-split). The inputs are checked against the SHA-256
sums pinned below: a changed package changes keymaps that users have learnt,
so it must be looked at by hand (update the pinned sums, then regenerate).

Rules
-----
- Replaying a schema: every syllable starts as its own spelling; xform
  rewrites a spelling the pattern matches, derive adds the rewritten one
  beside it, erase drops a match, xlit maps letters one by one. Every
  resulting spelling of exactly two keys is an entry; longer or shorter ones
  (a lone o that a schema leaves as typed) are not.
- The syllabic nasals m n ng hm hng get no entries: no layout keys their
  missing final, and spelling them as typed would clash (ng is also n + eng).
- Every other syllable must get at least one two-key entry, else the
  generator fails: each keymap spells every syllable of the list.
- One-key entries: the key of each initial spells that initial (v -> zh under
  scheme 7), found as the first key of the initial's syllables, which must
  agree; and each lead key spells its own letter as a syllable (o -> o), so
  that a lone lead key still reads as something while the next key is typed.
- Entries are sorted by key string, then syllable (ASCII; ";" sorts before
  the letters); the key list is every character that occurs in a key.
"""

import argparse
import hashlib
import os
import re
import sys

from kqsyllables import INITIALS, NASALS, read_syllables, split_initial

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SYLLABLES = os.path.join(ROOT, "data", "tables", "pinyin_syllables.txt")
SCRIPT = "data/tools/gen_keymaps.py"
RIME_DATA = "/usr/share/rime-data"
PACKAGE = "rime-data-double-pinyin 0.0~git20190120.69bf85d-4+b1 (GPL-3)"
OUTPUT = "PYKeymapData.cpp"


# Schemes from schemas: (id, file, SHA-256, zero-initial style, lead keys).
RIME_SCHEMES = [
    (3, "double_pinyin_abc.schema.yaml",
     "bb57bc3f3436aa1e9c98e7ad1a7f2b84810dbedc971f659d9bdfe2b5c81eac4f", 1, "o"),
    (4, "double_pinyin_mspy.schema.yaml",
     "cf1321e253dc29ebe850c7c4a907dcc23bc062ab900d961f9fd5d3e4802c727c", 1, "o"),
    (5, "double_pinyin.schema.yaml",
     "763430a99d0cd693805766b49d60b9092bc2af0ca26eb107f1d044566ce765d3", 2, "aeo"),
    (7, "double_pinyin_flypy.schema.yaml",
     "6b522a7e9cb743474287a14678597460bd124369f32573dd63e8f04e7c41d4b9", 2, "aeo"),
    (8, "double_pinyin_pyjj.schema.yaml",
     "b2e682fb18f4c1903011b98a9a70d6631b3e947b40fd477dba854e48d4ad3425", 2, "aeo"),
]

# Layouts declared by hand: the key of each final (as spelt after the
# initial; j q x y + u... keep their u), the keys of zh ch sh (every other
# initial is its own letter), and a syllable without initial is the lead key
# followed by the key of the whole syllable as a final.
LAYOUT_6 = {
    "initials": {"zh": "u", "ch": "a", "sh": "i"},
    "finals": {
        "q": "ao", "w": "en", "e": "e", "r": "an", "t": "eng", "y": "in uai", "u": "u",
        "i": "i", "o": "o uo", "p": "ai", "a": "a", "s": "ang", "d": "ie", "f": "ian",
        "g": "iang uang", "h": "ong iong", "j": "er iu", "k": "ei", "l": "uan", ";": "ing",
        "z": "ou", "x": "ia ua", "v": "v", "b": "iao", "n": "ue ve ui", "m": "un",
    },
    "lead": "o",
}
LAYOUT_9 = {
    "initials": {"zh": "v", "ch": "i", "sh": "u"},
    "finals": {
        "q": "iu", "w": "ia ua", "e": "e", "r": "uan er", "t": "ue ve", "y": "uai v", "u": "u",
        "i": "i", "o": "o uo", "p": "un", "a": "a", "s": "ong iong", "d": "iang uang", "f": "en",
        "g": "eng", "h": "ang", "j": "an", "k": "ao", "l": "ai", ";": "ing", "z": "ei",
        "x": "ie", "c": "iao", "v": "ui", "b": "ou", "n": "in", "m": "ian",
    },
    "lead": "o",
}
HAND_SCHEMES = [(6, LAYOUT_6), (9, LAYOUT_9)]

SCHEME_TOTAL = 10


def fail(message):
    sys.exit("gen_keymaps: " + message)


# ---- schemas ---------------------------------------------------------------

def read_algebra(path, digest):
    data = open(path, "rb").read()
    got = hashlib.sha256(data).hexdigest()
    if got != digest:
        fail("%s changed (sha256 %s, pinned %s)" % (path, got, digest))
    lines = data.decode("utf-8").split("\n")
    rules, alphabet = [], None
    in_speller = in_algebra = False
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if not line.startswith(" ") and stripped:
            in_speller = line.startswith("speller:")
            in_algebra = False
            continue
        if not in_speller or not stripped:
            continue
        indent = len(line) - len(line.lstrip(" "))
        if indent == 2:
            in_algebra = stripped.startswith("algebra:")
            m = re.match(r"alphabet:\s*(\S+)", stripped)
            if m:
                alphabet = m.group(1)
            continue
        if not in_algebra or stripped.startswith("#"):
            continue
        m = re.fullmatch(r"-\s+(\"?)([a-z]+/[^\"\s]*)\1\s*(#.*)?", stripped)
        if not m:
            fail("%s:%d: rule not understood: %s" % (path, number, stripped))
        rules.append(parse_rule(m.group(2), path, number))
    if not rules or not alphabet:
        fail("%s: no speller algebra" % path)
    return rules, alphabet


def parse_rule(text, path, number):
    parts = text.split("/")
    op = parts[0]
    if op in ("xform", "derive") and len(parts) == 4 and parts[3] == "":
        replacement = re.sub(r"\$(\d)", r"\\g<\1>", parts[2])
        return (op, re.compile(parts[1]), replacement)
    if op == "erase" and len(parts) == 3 and parts[2] == "":
        return (op, re.compile(parts[1]), None)
    if op == "xlit" and len(parts) == 4 and parts[3] == "" and len(parts[1]) == len(parts[2]):
        return (op, str.maketrans(parts[1], parts[2]), None)
    fail("%s:%d: rule not understood: %s" % (path, number, text))


def replay(rules, syllable):
    spellings = [syllable]
    for op, what, replacement in rules:
        out = []
        for s in spellings:
            if op == "xlit":
                out.append(s.translate(what))
            elif op == "erase":
                if not what.search(s):
                    out.append(s)
            elif op == "xform":
                out.append(what.sub(replacement, s) if what.search(s) else s)
            else:
                out.append(s)
                if what.search(s):
                    out.append(what.sub(replacement, s))
        spellings = list(dict.fromkeys(out))
    return spellings


def codes_from_schema(rules, alphabet, names):
    codes = {}
    for s in names:
        if s in NASALS:
            continue
        got = [c for c in replay(rules, s) if len(c) == 2]
        for c in got:
            if any(k not in alphabet for k in c):
                fail("code %r of %s uses a key outside %r" % (c, s, alphabet))
        codes[s] = got
    return codes


# ---- hand layouts ----------------------------------------------------------

def parse_finals(keys):
    finals = {}
    for key, group in keys.items():
        if not re.fullmatch(r"[a-z;]", key):
            fail("layout: %r is no key" % key)
        for f in group.split():
            if f in finals:
                fail("layout: final %r twice" % f)
            finals[f] = key
    return finals


def layout_codes(layout, names):
    finals = parse_finals(layout["finals"])
    codes = {}
    for s in names:
        if s in NASALS:
            continue
        ini, fin = split_initial(s)
        if ini:
            head = layout["initials"].get(ini, ini)
        else:
            head, fin = layout["lead"], s
        if fin not in finals:
            fail("layout has no key for the final of %s" % s)
        codes[s] = [head + finals[fin]]
    return codes


# ---- keymaps ---------------------------------------------------------------

def keymap(scheme_id, codes, leads):
    entries = set()
    for s, cs in codes.items():
        if not cs:
            fail("scheme %d cannot spell %s" % (scheme_id, s))
        for c in cs:
            entries.add((c, s))
    first = {}
    for s, cs in codes.items():
        ini, _ = split_initial(s)
        if ini:
            for c in cs:
                first.setdefault(ini, set()).add(c[0])
    for ini in INITIALS:
        keys = first.get(ini, set())
        if len(keys) != 1:
            fail("scheme %d: initial %s on keys %r" % (scheme_id, ini, sorted(keys)))
        entries.add((keys.pop(), ini))
    for k in leads:
        if any(c == k for c, _ in entries):
            fail("scheme %d: lead key %s is also an initial" % (scheme_id, k))
        entries.add((k, k))
    for c, s in entries:
        if len(c) > 3 or len(s) > 7:
            fail("scheme %d: entry %r -> %r too long" % (scheme_id, c, s))
    ordered = sorted(entries)
    keys = "".join(sorted({k for c, _ in ordered for k in c}))
    return ordered, keys


def c_char(ch):
    return "'\\''" if ch == "'" else "'%s'" % ch


def generate(names, rime_dir):
    schemes = {}
    for sid, fname, digest, style, leads in RIME_SCHEMES:
        rules, alphabet = read_algebra(os.path.join(rime_dir, fname), digest)
        schemes[sid] = (codes_from_schema(rules, alphabet, names), style, leads, fname)
    for sid, layout in HAND_SCHEMES:
        schemes[sid] = (layout_codes(layout, names), 1, layout["lead"], "layout %d" % sid)

    out = ["/* generated by %s, do not edit */" % SCRIPT,
           "/* Inputs: data/tables/pinyin_syllables.txt; %s; the layouts declared in the"
           " generator. */" % PACKAGE,
           '#include "PYPinyin.h"', ""]
    counts = {}
    for sid in sorted(schemes):
        codes, style, leads, source = schemes[sid]
        entries, keys = keymap(sid, codes, leads)
        counts[sid] = (len(entries), sum(1 for c, _ in entries if len(c) == 2), len(keys))
        out.append("/* Scheme %d, from %s: %d entries, %d of two keys. */" %
                   (sid, source, len(entries), counts[sid][1]))
        out.append("static const _PY_KEYMAP_ITEM s_aKeymap%d[%d] = {" % (sid, len(entries)))
        for i, (c, s) in enumerate(entries):
            out.append('  /* %3d */ {"%s", "%s"},' % (i, c, s))
        out.append("};")
        out.append("static const char s_aKeys%d[%d] = {%s};" %
                   (sid, len(keys), ", ".join(c_char(k) for k in keys)))
        lead_init = ", ".join(c_char(k) for k in leads)
        out.append("static const _PY_KEYMAP_SCHEME s_stScheme%d = {s_aKeymap%d, s_aKeys%d, %d, %d, %d, %d, %d, {%s}};"
                   % (sid, sid, sid, len(entries), len(keys), sid, style, len(leads), lead_init))
        out.append("")
    out.append("/* Nine-key digits and full Pinyin: no keymap. */")
    out.append("static const _PY_KEYMAP_SCHEME s_stScheme1 = {nullptr, nullptr, 0, 0, 1, 0, 0, {}};")
    out.append("static const _PY_KEYMAP_SCHEME s_stScheme2 = {nullptr, nullptr, 0, 0, 2, 0, 0, {}};")
    out.append("")
    out.append("const _PY_KEYMAP_SCHEME *const G_PY_KEYMAP_SCHEMES[PY_SCHEME_TOTAL] = {")
    out.append("  nullptr, /* 0: none */")
    for sid in range(1, SCHEME_TOTAL):
        out.append("  &s_stScheme%d," % sid)
    out.append("};")
    out.append("")
    return "\n".join(out), counts


def write_tables(out_dir, syllables=SYLLABLES, rime_dir=RIME_DATA):
    """Writes PYKeymapData.cpp into out_dir; returns (file names, summary lines)."""
    text, counts = generate(read_syllables(syllables, fail), rime_dir)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, OUTPUT), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return [OUTPUT], ["scheme %d: %d entries, %d of two keys, %d keys" % (sid, n, two, keys)
                      for sid, (n, two, keys) in sorted(counts.items())]


def missing_inputs(rime_dir=RIME_DATA):
    """Reasons the pinned schema files are not all here (empty when they are)."""
    problems = []
    for _, fname, digest, _, _ in RIME_SCHEMES:
        path = os.path.join(rime_dir, fname)
        try:
            with open(path, "rb") as f:
                if hashlib.sha256(f.read()).hexdigest() != digest:
                    problems.append("%s is not the pinned one (%s)" % (path, PACKAGE))
        except OSError:
            problems.append("%s is not installed (scripts/packages/data-split)" % path)
    return problems


def main():
    ap = argparse.ArgumentParser(description="Generate the shuangpin keymaps.")
    ap.add_argument("--out", default=os.path.join(ROOT, "data", "tables"), help="output folder")
    ap.add_argument("--rime-data", default=RIME_DATA, help="folder of the schema files")
    ap.add_argument("--syllables", default=SYLLABLES, help="syllable list")
    args = ap.parse_args()
    for line in write_tables(args.out, args.syllables, args.rime_data)[1]:
        print(line)


if __name__ == "__main__":
    main()
