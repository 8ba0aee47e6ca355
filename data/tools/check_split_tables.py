#!/usr/bin/env python3
"""Regenerates the split and keymap tables into a temporary folder and
compares them byte for byte with the committed ones in data/tables.

Exit 0 when they are the same, 1 when they differ or a generator fails, 77
(skipped) when the schema files of rime-data-double-pinyin are not
installed. Run by CTest as PYSplitTables.Regenerate; by hand:
    python3 data/tools/check_split_tables.py
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.join(os.path.dirname(HERE), "tables")
RIME_DATA = "/usr/share/rime-data"
SCHEMAS = ["double_pinyin.schema.yaml", "double_pinyin_abc.schema.yaml", "double_pinyin_mspy.schema.yaml",
           "double_pinyin_flypy.schema.yaml", "double_pinyin_pyjj.schema.yaml"]
GENERATORS = ["gen_split_tables.py", "gen_keymaps.py"]


def main():
    missing = [s for s in SCHEMAS if not os.path.isfile(os.path.join(RIME_DATA, s))]
    if missing:
        print("skipped: %s not installed (scripts/setup installs rime-data-double-pinyin)" % ", ".join(missing))
        return 77
    with open(os.path.join(TABLES, "SHA256SUMS-split"), encoding="ascii") as f:
        names = [line.split("  ", 1)[1].strip() for line in f if line.strip()]
    with tempfile.TemporaryDirectory() as out:
        for g in GENERATORS:
            run = subprocess.run([sys.executable, os.path.join(HERE, g), "--out", out],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if run.returncode:
                print("%s failed:\n%s" % (g, run.stderr))
                return 1
        produced = sorted(n for n in os.listdir(out))
        if produced != sorted(names):
            print("generators wrote %s, SHA256SUMS-split lists %s" % (produced, sorted(names)))
            return 1
        differ = []
        for n in names:
            with open(os.path.join(out, n), "rb") as a, open(os.path.join(TABLES, n), "rb") as b:
                if a.read() != b.read():
                    differ.append(n)
        if differ:
            print("regenerated tables differ from the committed ones: %s" % ", ".join(differ))
            return 1
    print("%d tables regenerate byte for byte" % len(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
