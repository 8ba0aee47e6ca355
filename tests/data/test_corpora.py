#!/usr/bin/env python3
"""Checks the committed general corpus (data/corpus/general.txt) over its
content: every package it names is a source of the generator and holds runs,
each run is Han characters only, sorted and once per package, and no run
holds a clause of a set conversion is measured on (the test set's sentences,
the benchmark's dev set and chat set, in KQ_BENCH_DIR). Exits 77 when the
benchmark's sets are not there."""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "data", "tools"))
import gen_general_corpus as gen  # noqa: E402
import gen_testset  # noqa: E402


def read_corpus(path):
    """({package: [runs]} in file order, [source packages of the header])."""
    runs, sources, current = {}, [], None
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("# source\t"):
                sources.append(line.split("\t")[1])
            elif line.startswith("# runs\t"):
                current = line.split("\t", 1)[1]
                assert current not in runs, "%s:%d: package %s twice" % (path, n, current)
                runs[current] = []
            elif not line.startswith("#"):
                assert current is not None, "%s:%d: a run before the first package" % (path, n)
                runs[current].append(line)
    return runs, sources


def main():
    path = os.path.join(gen.OUT_DIR, gen.CORPUS)
    runs, sources = read_corpus(path)
    failures = []
    names = [p for p, _, _, _, _ in gen.SOURCES]
    if sources != names or list(runs) != names:
        failures.append("the packages named are not the generator's sources, in its order")
    for package, got in runs.items():
        if not got:
            failures.append("%s holds no run" % package)
        if got != sorted(set(got)):
            failures.append("%s: runs not sorted or not once each" % package)
        for r in got:
            if len(r) < gen.MIN_HAN or not all(gen_testset.is_han(c) for c in r):
                failures.append("%s: %r is not a run of Han characters" % (package, r))
    missing = [n for n in gen.HELD_OUT_SETS if not os.path.exists(os.path.join(gen.bench_dir(), n))]
    if missing:
        print("test_general_corpus: %s not in %s, the held-out check is skipped" % (", ".join(missing),
                                                                                  gen.bench_dir()))
        for f in failures:
            print("FAIL: " + f)
        return 1 if failures else 77
    clauses = gen.held_out_clauses()
    # A table of clauses of each set, so that a reader that lost a set fails.
    for clause in ("回头再聊", "并按如下所示配置", "读取超时"):
        if clause not in clauses:
            failures.append("the measured sets were not all read (%s is missing)" % clause)
    every = set().union(*runs.values()) if runs else set()
    held = [(r, c) for r in sorted(every) for c in clauses if c in r]
    for r, c in held[:10]:
        failures.append("run %s holds the measured clause %s" % (r, c))
    for f in failures:
        print("FAIL: " + f)
    print("test_general_corpus: %d packages, %d runs, %d measured clauses checked" % (
        len(runs), sum(len(v) for v in runs.values()), len(clauses)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
