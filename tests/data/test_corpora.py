#!/usr/bin/env python3
"""Checks the committed corpora of data/corpus/ over their content: every
package the general corpus names is a source of its generator and holds
runs, each run of both corpora is Han characters only, sorted and once (per
package in the general corpus), and no run holds a clause of a set
conversion is measured on (the test set's sentences, the benchmark's dev set
and chat set, in KQ_BENCH_DIR). Exits 77 when the benchmark's sets are not
there."""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "data", "tools"))
import gen_corpus  # noqa: E402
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


def read_messages(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if not line.startswith("#")]


def main():
    path = os.path.join(gen.OUT_DIR, gen.CORPUS)
    runs, sources = read_corpus(path)
    messages = read_messages(os.path.join(gen_corpus.OUT_DIR, gen_corpus.CORPUS))
    failures = []
    if not messages or messages != sorted(set(messages)):
        failures.append("the message corpus is empty, or its runs are not sorted or not once each")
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
    for r in messages:
        if len(r) < gen_corpus.MIN_HAN or not all(gen_testset.is_han(c) for c in r):
            failures.append("message corpus: %r is not a run of Han characters" % r)
    missing = gen_corpus.missing_held_out_sets()
    if missing:
        print("test_corpora: %s; the held-out check is skipped" % "; ".join(missing))
        for f in failures:
            print("FAIL: " + f)
        return 1 if failures else 77
    clauses = gen_corpus.held_out_clauses()
    # A table of clauses of each set, so that a reader that lost a set fails.
    for clause in ("回头再聊", "并按如下所示配置", "读取超时"):
        if clause not in clauses:
            failures.append("the measured sets were not all read (%s is missing)" % clause)
    every = set().union(*runs.values()) if runs else set()
    for name, corpus in (("general corpus", every), ("message corpus", messages)):
        held = [(r, c) for r in sorted(corpus) for c in clauses if c in r]
        for r, c in held[:10]:
            failures.append("%s: run %s holds the measured clause %s" % (name, r, c))
    for f in failures:
        print("FAIL: " + f)
    print("test_corpora: general corpus %d packages, %d runs; message corpus %d runs; %d measured clauses" % (
        len(runs), sum(len(v) for v in runs.values()), len(messages), len(clauses)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
