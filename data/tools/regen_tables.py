#!/usr/bin/env python3
"""Regenerates every committed table in data/tables/ and its checksums.

  regen_tables.py           regenerate into data/tables/ and rewrite every
                            checksum list
  regen_tables.py --check   regenerate into a temporary folder and compare it
                            byte for byte with data/tables/ (CTest runs this
                            once per group); exit 0 when equal, 1 when not, 77
                            when a group's pinned inputs are not installed
                            (that group is skipped, the test too)
  regen_tables.py --freeze  regenerate, then record the current id counts and
                            digests in frozen_ids.txt (only after a deliberate
                            change that appends ids; see data/README.md): the
                            Pinyin and encode ids with the pinyin group, the
                            Han ids with the stroke group
  --only GROUP              one group alone: "pinyin", "split", "spell",
                            "symbigram", "tld" or "stroke"

Six groups, each with its own inputs and checksum list:
  pinyin  gen_pinyin_tables.py and gen_simp_to_trad.py -> tables.sha256
          (Debian packages of scripts/packages/data, the npm cache that
          scripts/setup fills with fetch_inputs.py)
  split   gen_split_tables.py and gen_keymaps.py -> SHA256SUMS-split
          (the syllable list the pinyin group writes, and the schema files
          of scripts/packages/data-split)
  spell   gen_spell_table.py -> SHA256SUMS-spell
          (the pinyin group's inputs, for the encode and tone tables, and
          the frequency sources of scripts/packages/data-dicts)
  symbigram  gen_sym_bigram.py -> SHA256SUMS-symbigram
          (the same inputs as the spell group)
  tld     gen_tld_table.py -> SHA256SUMS-tld
          (the public suffix list of scripts/packages/data-tld)
  stroke  gen_stroke_encode.py -> SHA256SUMS-stroke
          (only committed tables: stroke_sequences.txt, stroke_alternates.txt,
          chaizi_parts.txt; so it never skips)
The split group reads the syllable list of the same run when the pinyin group
ran, else the committed one; the spell group takes the encode and tone tables
the pinyin group built in the same run, else builds them from the same
inputs; so does the symbigram group. Nothing here touches the network.
"""

import argparse
import filecmp
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kqdata  # noqa: E402
import gen_keymaps  # noqa: E402
import gen_pinyin_tables  # noqa: E402
import gen_simp_to_trad  # noqa: E402
import gen_spell_table  # noqa: E402
import gen_split_tables  # noqa: E402
import gen_stroke_encode  # noqa: E402
import gen_sym_bigram  # noqa: E402
import gen_tld_table  # noqa: E402

CHECKSUMS = {"pinyin": "tables.sha256", "split": "SHA256SUMS-split", "spell": "SHA256SUMS-spell",
             "symbigram": "SHA256SUMS-symbigram", "tld": "SHA256SUMS-tld", "stroke": "SHA256SUMS-stroke"}
SYLLABLES = "pinyin_syllables.txt"
SKIP = 77


def write_checksums(out_dir, group, names):
    lines = ["%s  %s\n" % (kqdata.sha256_file(os.path.join(out_dir, name)), name) for name in sorted(names)]
    kqdata.write_file(out_dir, CHECKSUMS[group], "".join(lines))
    return sorted(names) + [CHECKSUMS[group]]


def generate_pinyin(out_dir, run):
    names, summary = [], []
    n, s, tables = gen_pinyin_tables.generate(out_dir)
    run["tables"] = tables
    names += n
    summary += s
    n, s = gen_simp_to_trad.generate(out_dir)
    names += n
    summary += s
    return write_checksums(out_dir, "pinyin", names), summary, tables


def generate_split(out_dir, run):
    syllables = os.path.join(out_dir, SYLLABLES)
    if not os.path.exists(syllables):
        syllables = os.path.join(kqdata.TABLES_DIR, SYLLABLES)
    names, summary = [], []
    n, s = gen_split_tables.write_tables(out_dir, syllables)
    names += n
    summary += s
    n, s = gen_keymaps.write_tables(out_dir, syllables)
    names += n
    summary += s
    return write_checksums(out_dir, "split", names), summary, None


def generate_spell(out_dir, run):
    names, summary = gen_spell_table.generate(out_dir, run.get("tables"))
    return write_checksums(out_dir, "spell", names), summary, None


def generate_symbigram(out_dir, run):
    names, summary = gen_sym_bigram.generate(out_dir, run.get("tables"))
    return write_checksums(out_dir, "symbigram", names), summary, None


def generate_tld(out_dir, run):
    names, summary = gen_tld_table.generate(out_dir)
    return write_checksums(out_dir, "tld", names), summary, None


def generate_stroke(out_dir, run):
    names, summary, tables = gen_stroke_encode.generate(out_dir)
    return write_checksums(out_dir, "stroke", names), summary, tables


def no_inputs_missing():
    return []


GROUPS = {  # in the order they run: split, spell and symbigram read what pinyin made
    "pinyin": (kqdata.missing_inputs, generate_pinyin),
    "split": (gen_keymaps.missing_inputs, generate_split),
    "spell": (gen_spell_table.missing_inputs, generate_spell),
    "symbigram": (gen_sym_bigram.missing_inputs, generate_symbigram),
    "tld": (gen_tld_table.missing_inputs, generate_tld),
    "stroke": (no_inputs_missing, generate_stroke),
}

# The groups whose ids users' files store: what --freeze records of their tables.
FROZEN = {
    "pinyin": gen_pinyin_tables.frozen_entries,
    "stroke": gen_stroke_encode.frozen_entries,
}


def compare(tmp, names):
    """(absent, differ): generated files not committed, or committed otherwise."""
    absent = [n for n in names if not os.path.exists(os.path.join(kqdata.TABLES_DIR, n))]
    differ = [n for n in names if n not in absent and not filecmp.cmp(
        os.path.join(tmp, n), os.path.join(kqdata.TABLES_DIR, n), shallow=False)]
    return absent, differ


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    mode = ap.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true", help="compare a fresh generation with data/tables")
    mode.add_argument("--freeze", action="store_true", help="record the current ids in frozen_ids.txt")
    ap.add_argument("--only", choices=sorted(GROUPS), help="regenerate or check one group")
    args = ap.parse_args()
    groups = [g for g in GROUPS if args.only in (None, g)]
    if args.freeze and not any(g in FROZEN for g in groups):
        ap.error("--freeze needs the pinyin or the stroke group")

    ready, skipped = [], []
    for g in groups:
        problems = GROUPS[g][0]()
        for p in problems:
            print("regen_tables: %s: %s" % (g, p), file=sys.stderr)
        (skipped if problems else ready).append(g)
    if skipped and not args.check:
        return 1
    for g in skipped:
        print("regen_tables: %s: inputs missing, regeneration check skipped" % g, file=sys.stderr)

    absent, differ, produced = [], [], 0
    run = {}  # what one group hands the next in the same run
    try:
        if not args.check:
            for g in ready:
                _, summary, tables = GROUPS[g][1](kqdata.TABLES_DIR, run)
                if args.freeze and g in FROZEN:
                    kqdata.write_frozen(kqdata.TABLES_DIR, FROZEN[g](tables))
                for line in summary:
                    print(line)
            return 0
        with tempfile.TemporaryDirectory() as tmp:
            for g in ready:
                names, summary, _ = GROUPS[g][1](tmp, run)
                for line in summary:
                    print(line)
                a, d = compare(tmp, names)
                absent += a
                differ += d
                produced += len(names)
    except kqdata.InputError as e:
        print("regen_tables: %s" % e, file=sys.stderr)
        return 1
    for n in absent:
        print("regen_tables: data/tables/%s is not committed" % n, file=sys.stderr)
    for n in differ:
        print("regen_tables: data/tables/%s differs from a fresh generation" % n, file=sys.stderr)
    if absent or differ:
        return 1
    if ready:
        print("regen_tables: %d files reproduced byte for byte (%s)" % (produced, ", ".join(ready)))
    return SKIP if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
