#!/usr/bin/env python3
"""Checks the character readings of the built-in dictionaries' content
against their references, independently of how the generator shares them.

Reads what gen_builtin_dicts.py wrote (base.tsv, core.tsv), the committed
list of readings no reference gives (data/tables/unattested_readings.txt)
and the two counted reading sources (libime's per-reading probabilities of
single characters, rime pinyin_simp's reading weights). Checks:
  - no phrase of the base or the core uses a reading no reference gives;
  - every polyphonic character's readings, ordered by base cost, never put
    a reading that libime (where its probabilities differ), or else rime
    (where its weights differ), ranks lower above one it ranks higher, nor
    a reading neither source lists above one that a source lists;
  - among the 3,000 cheapest characters no two readings of one character
    cost the same;
  - the words of WORD_READINGS take their reading in context first, in the
    base (cheapest) and in the core (most frequent): a word's readings go
    by its sources' weights, not by its characters' (受不了 shou'bu'liao);
  - the variant forms of VARIANTS stay behind their standard forms in the
    core (妳好 behind 你好).

Usage: check_readings.py DIR    exit 0 when every check holds
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kqdata  # noqa: E402

TOP = 3000
MAX_SHOWN = 20

# Words whose reading in context is not their characters' most frequent
# readings, with that reading (facts of a standard dictionary).
WORD_READINGS = [
    ("受不了", "shou'bu'liao"), ("不了", "bu'liao"), ("了不起", "liao'bu'qi"), ("了解", "liao'jie"),
    ("觉得", "jue'de"), ("睡觉", "shui'jiao"), ("长大", "zhang'da"), ("行长", "hang'zhang"),
    ("银行", "yin'hang"), ("还是", "hai'shi"), ("重新", "chong'xin"), ("朝阳", "chao'yang"),
]
# A variant form and its standard form, same reading.
VARIANTS = [("妳好", "你好"), ("妳们", "你们")]


def load_phrases(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            text, pinyin, value = line.rstrip("\n").split("\t")
            out.append((text, pinyin.split("'"), int(value)))
    return out


def load_unattested():
    out = set()
    with open(os.path.join(kqdata.TABLES_DIR, "unattested_readings.txt"), encoding="utf-8") as f:
        for line in f:
            if not line.startswith("#"):
                c, s = line.rstrip("\n").split("\t")
                out.add((c, s))
    return out


def order_problem(costs, sources):
    """The first pair of readings (a cheaper than b) that a counted source
    orders the other way, as text; None when there is none."""
    ranked = sorted(costs, key=lambda s: costs[s])
    for i, a in enumerate(ranked):
        for b in ranked[i + 1:]:
            if costs[a] == costs[b]:
                continue
            for name, weights in sources:
                if len(set(weights.get(s) for s in costs)) <= 1:
                    continue  # tells nothing about this character
                wa, wb = weights.get(a), weights.get(b)
                if wa is None and wb is None:
                    continue
                if wa is None or (wb is not None and wb > wa):
                    return "%s ranks %s above %s" % (name, b, a)
                if wa != wb:
                    break  # this source decides, and agrees
            listed = [s for s in (a, b) if any(s in w for _, w in sources)]
            if listed == [b]:
                return "%s is listed, %s is not" % (b, a)
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__.split("\n\n")[-1].strip(), file=sys.stderr)
        return 2
    base = load_phrases(os.path.join(sys.argv[1], "base.tsv"))
    core = load_phrases(os.path.join(sys.argv[1], "core.tsv"))
    unattested = load_unattested()
    libime = {chr(cp): d for cp, d in kqdata.load_libime_chars().items()}
    rime = {chr(cp): d for cp, d in kqdata.load_rime_chars().items()}
    problems = []

    for name, phrases in (("base", base), ("core", core)):
        for text, syls, _ in phrases:
            bad = [(c, s) for c, s in zip(text, syls) if (c, s) in unattested]
            if bad:
                problems.append("%s: %s %s reads %s %s, which no reference gives" % (
                    name, text, "'".join(syls), bad[0][0], bad[0][1]))

    readings = {}
    for text, syls, cost in base:
        if len(text) == 1:
            readings.setdefault(text, {})[syls[0]] = cost
    cheapest = sorted(readings, key=lambda c: (min(readings[c].values()), c))[:TOP]
    for c, costs in sorted(readings.items()):
        if len(costs) < 2:
            continue
        why = order_problem(costs, (("libime", libime.get(c, {})), ("rime", rime.get(c, {}))))
        if why:
            problems.append("base: the readings of %s are out of order: %s" % (c, why))
    for c in cheapest:
        values = list(readings[c].values())
        if len(values) != len(set(values)):
            problems.append("base: %s, among the %d cheapest characters, has tied readings %s" % (
                c, TOP, readings[c]))

    for name, phrases, better in (("base", base, lambda a, b: a < b), ("core", core, lambda a, b: a > b)):
        best = {}
        for text, syls, value in phrases:
            if text not in best or better(value, best[text][0]):
                best[text] = (value, "'".join(syls))
        for text, pinyin in WORD_READINGS:
            if text not in best:
                problems.append("%s: %s is missing" % (name, text))
            elif best[text][1] != pinyin:
                problems.append("%s: %s reads %s first, not %s" % (name, text, best[text][1], pinyin))
        if name == "core":
            for variant, standard in VARIANTS:
                if variant in best and (standard not in best or not better(best[standard][0], best[variant][0])):
                    problems.append("core: the variant %s is not behind %s" % (variant, standard))

    for p in problems[:MAX_SHOWN]:
        print("FAIL " + p)
    if len(problems) > MAX_SHOWN:
        print("... and %d more" % (len(problems) - MAX_SHOWN))
    print("%d base phrases, %d core phrases, %d polyphonic characters checked: %d problems" % (
        len(base), len(core), sum(1 for v in readings.values() if len(v) > 1), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
