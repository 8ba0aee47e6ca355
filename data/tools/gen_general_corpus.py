#!/usr/bin/env python3
"""Builds the general corpus data/corpus/general.txt.

Everyday modern Chinese that neither the language model nor the message
corpus gives much of: the dialogue, stories and descriptions of the
Simplified Chinese translations (the zh_CN catalogs) of games Debian ships.
The built-in dictionaries' generator counts its words and pairs
(gen_builtin_dicts.py, PARAMS "general_*") apart from the message corpus's.
Every package below is under a licence a GPL-3.0-or-later program may use,
by its copyright file, which covers its translations.

Steps, each a rule:
- Catalogs: every translation of every .mo file named in SOURCES, read with
  gen_testset.py's reader; the files are pinned by SHA-256, the packages by
  version.
- Runs: a translation is cut at every character that is not Han; runs of at
  least MIN_HAN Han characters are kept (gen_corpus.py's rule).
- What is measured stays unseen: a run that any catalog of the test set's
  packages also holds, or that contains a clause of data/testset's
  sentences or of the shared benchmark's dev set or chat set
  (HELD_OUT_SETS in the folder KQ_BENCH_DIR names, by default
  /work/shared/bench), is left out.
- Runs are written by package (a "# runs" line names it), each package's
  sorted and counted once: the dictionaries' generator tells a word of many
  games from a name of one story by the packages that use it.

Output: a header of "#" lines (the generator, each source with its version,
licence and catalogs), then one run per line.

  gen_general_corpus.py            write data/corpus/ (general.txt and its
                                   checksum list SHA256SUMS-general)
  gen_general_corpus.py --out DIR  write into DIR instead (a dry run)
  gen_general_corpus.py --check    regenerate into a temporary folder and
                                   compare (77 when an input is not here)

Nothing here touches the network: `scripts/setup --with-optional` installs
the packages (scripts/packages-optional/corpus-general, about 900 MB).
"""

import os
import sys
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kqdata  # noqa: E402
import gen_corpus  # noqa: E402
import gen_testset  # noqa: E402

WESNOTH_DIR = "/usr/share/games/wesnoth/1.16/locale/zh_CN/LC_MESSAGES"
WIDELANDS_DIR = "/usr/share/games/widelands/data/locale/zh_CN/LC_MESSAGES"
LOCALE_DIR = gen_testset.LOCALE_DIR

# (Debian package, version, licence per its copyright file, folder,
#  {catalog: SHA-256}).
SOURCES = (
    ("wesnoth-1.16-data", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-anl.mo": "f781c42072b399c0ec9e6c7469864040bba5eac2f465b0b92d381089e6aff17a",
        "wesnoth-editor.mo": "946f8d1259147c5ac7c297bfa29e97f0f4629df69d5bc8df397356d7b27a1001",
        "wesnoth-help.mo": "f812f92a760a740a0c8c069852e406555fe5aa2c9950030b304ba8a765bfa0bb",
        "wesnoth-lib.mo": "7d9e29bea8355517493c794114770f92919b2efa861307449aeaca914afcb602",
        "wesnoth-multiplayer.mo": "e44f0cf47be4b4744333247047e803482583d9fccb74275969b9c9220d437835",
        "wesnoth-tutorial.mo": "1a48eb410cb6e6819a0d336a3a8b98c231afec25b73014315019011246c5a5eb",
        "wesnoth-units.mo": "f0dab4870cf001cd92e4513188ccf51e9edf0b6006f3e20d0141fa905a013c71",
        "wesnoth-wc.mo": "719d6b8b778f06dc182b3a04a5b6ae9adcfe9f04a057288b9406f21ce7e76bb8",
        "wesnoth.mo": "d31889e16236dbcbc5978c8d5ad8f0f660c153317c1590f40a28398cdb4a8a32",
    }),
    ("wesnoth-1.16-did", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-did.mo": "12fb4252436bdfd66600ab01c5fd0c61e712257a75d2f08f5f46ee02a8474db1",
    }),
    ("wesnoth-1.16-dm", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-dm.mo": "052d3d751054126802f2ee7ef130c8c9dfb5767108f6d1be3dbd9aa47adb45e0",
    }),
    ("wesnoth-1.16-dw", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-dw.mo": "97c3a4601be831e2842d44743d10dff59b3b919e1b9793f37410f3b58f70c3ee",
    }),
    ("wesnoth-1.16-ei", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-ei.mo": "fa507dbd87ec3b6eeb049e64ea4adf4003ce6e8e8f0d397c9ec17022f9f8a265",
    }),
    ("wesnoth-1.16-httt", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-httt.mo": "f5719ec65e4d14efabd26b40e9beb9efdf6536738666b7da3fb521276dad9403",
    }),
    ("wesnoth-1.16-l", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-l.mo": "94f257b5107ffdf3484b386a1f69ad17a13e5a7d88f9eca2f8de200a32e4cab7",
    }),
    ("wesnoth-1.16-low", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-low.mo": "81ceae561213f86b98129f0ed929db78ecc15c9eb0f5c7f6887f45058eed232f",
    }),
    ("wesnoth-1.16-nr", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-nr.mo": "ff0181eac7ed6d6a20d706881b1ec7c953205e04d33d89749c22fc162200d2cc",
    }),
    ("wesnoth-1.16-sof", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-sof.mo": "54b018cb67a6f6b11397a5ced74f9e3038932f82434733aa32fc979fab471c84",
    }),
    ("wesnoth-1.16-sota", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-sota.mo": "1a239e9ddb4bbc08890c5e30ffe2cd451bd9f5865193a4e0e5bf5156ac72096a",
    }),
    ("wesnoth-1.16-sotbe", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-sotbe.mo": "17e1b2ac32b9443030c91546cdbee04d2bd9eaa6781364d857bed421b2294ce7",
    }),
    ("wesnoth-1.16-ttb", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-tb.mo": "ff6f653cdc9104566b631ffc1ab749b3a20d20728b04228bf1dfc020b7f1f3bb",
    }),
    ("wesnoth-1.16-thot", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-thot.mo": "1e28fd28665c0101c14ee09bb7856d4b470a2584099ebfe3eaac5488110c026d",
    }),
    ("wesnoth-1.16-trow", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-trow.mo": "cd11223755f05f42cbce5549eb8bb99ff9a8f41fb070e3772131fed56cd70caa",
    }),
    ("wesnoth-1.16-tsg", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-tsg.mo": "769a260d2c76a83227d39e8ca59a01e1befdade9573c17ccf8ad0aff90a8a6a3",
    }),
    ("wesnoth-1.16-utbs", "1:1.16.9-1", "GPL-2+", WESNOTH_DIR, {
        "wesnoth-utbs.mo": "123b273343b674921c195b08e9a3889d77e35292a90223af0c82f628e4fdf340",
    }),
    ("warzone2100-data", "4.3.3-3", "GPL-2+", LOCALE_DIR, {
        "warzone2100.mo": "5a26fe71476f30b5cf9788793c6da9d59f7bbc3014bb6222109df9d73f4edc50",
    }),
    ("freeciv-data", "3.0.6-1+deb12u1", "GPL-2+", LOCALE_DIR, {
        "freeciv-core.mo": "b35b7fd5a2c9d6d17a8f758e57d3c758d23c5cf2cd813b8167bf643e1af5abdb",
    }),
    ("widelands-data", "2:1.1-3", "GPL-2+", WIDELANDS_DIR, {
        "maps.mo": "cb1b151f576007db013ca519e149d45934ece826580387762239f624065ae9e9",
        "scenario_atl01.wmf.mo": "249e44424459b1ec45bfe0c79b87b22fe4cabbb677363df9269c325ecf08d1d8",
        "scenario_dummy.wmf.mo": "c72181d46decd66783cb398c9eec069c3177dbab2e00f275709af491a354eb03",
        "scenario_emp01.wmf.mo": "dea9d0e1ca3f971f660ea4411c25ca3c1741c49a8dd37973d68126b416f6ce6b",
        "scenario_emp02.wmf.mo": "d47549cf6c6ae03a65e2bccc51faf8e1dc5fd74fb65360a40ff3524ec353d943",
        "scenario_tutorial01_basic_control.wmf.mo": "27abe21f50f2609a0736352a093b6e576605f743df222287bb05ebf30d51a404",
        "scenario_tutorial03_seafaring.wmf.mo": "a2baaec0dad33474f10fb45ccedf978be290707e1c6240dddadd6ad07062e973",
        "texts.mo": "c6a38f62d567db4dc76426fd64cb87b93c46f7729b749dfced92d2a679ee83d7",
        "tribes.mo": "e33a989f08028391ef0b4e1cf0c0a91efa729395649a6cb38cfe2a301116e499",
        "tribes_encyclopedia.mo": "08f60980e67227c1ee9326be45815d4070dfef5ac4a2c6a48ebd8c4453efb1f1",
        "widelands.mo": "cdfcff656ff8b9387b00866f996a888c2cb0a3a3a3d8c05ee2ecb2ad9b8f96b6",
        "win_conditions.mo": "f8945a9efefafc7ca9db0ab0d6151580af5a942a0e15c5f8229ee0214fdd1383",
        "world.mo": "ee1d88ac876917e1864c76b9bbf915e3adb8044928a2b1200363210a024ebbef",
    }),
)
MIN_HAN = gen_corpus.MIN_HAN
OUT_DIR = os.path.join(kqdata.ROOT_DIR, "data", "corpus")
CORPUS = "general.txt"
CHECKSUMS = "SHA256SUMS-general"
HELD_OUT_SETS = gen_corpus.HELD_OUT_SETS
SKIP = 77


def missing_inputs():
    """Reasons the pinned inputs are not all here (empty when they are)."""
    problems = gen_corpus.catalog_problems([(p, v, f, c) for p, v, _, f, c in SOURCES])
    for package, version, _, _ in gen_testset.SOURCES:
        if kqdata.installed_version(package) != version:
            problems.append("Debian package %s (the test set's) is not %s" % (package, version))
    return problems + gen_corpus.missing_held_out_sets()


def source_runs():
    """{package: set of runs} of SOURCES."""
    out = {}
    for package, _, _, folder, catalogs in SOURCES:
        got = out.setdefault(package, set())
        for name in sorted(catalogs):
            for message in gen_testset.read_mo(os.path.join(folder, name)):
                got.update(gen_corpus.runs(message))
    return out


def holds_clause(run, clauses):
    return any(c in run for c in clauses)


def generate(out_dir):
    held = set().union(*gen_corpus.catalog_runs(gen_testset.SOURCES).values())
    clauses = gen_corpus.held_out_clauses()
    kept, stats = {}, Counter()
    for package, got in sorted(source_runs().items()):
        for r in got:
            if r in held:
                stats["runs the test set's catalogs hold"] += 1
            elif holds_clause(r, clauses):
                stats["runs holding a clause of a measured set"] += 1
            else:
                stats[package] += 1
                kept.setdefault(package, set()).add(r)
    lines = [
        "# generated by data/tools/gen_general_corpus.py, do not edit",
        "# Runs of Han characters from the zh_CN catalogs of the Debian packages below,",
        "# one a line, sorted; see data/README.md.",
    ]
    for package, version, licence, _, catalogs in SOURCES:
        lines.append("# source\t%s\t%s\t%s\t%s" % (package, version, licence, " ".join(sorted(catalogs))))
    for package, _, _, _, _ in SOURCES:
        lines.append("# runs\t%s" % package)
        lines += sorted(kept.get(package, ()))
    os.makedirs(out_dir, exist_ok=True)
    kqdata.write_file(out_dir, CORPUS, "\n".join(lines) + "\n")
    kqdata.write_file(out_dir, CHECKSUMS, "%s  %s\n" % (kqdata.sha256_file(os.path.join(out_dir, CORPUS)), CORPUS))
    every = set().union(*kept.values())
    summary = ["gen_general_corpus: %d runs, %d characters (%d and %d without duplicates)" % (
        sum(len(k) for k in kept.values()), sum(len(r) for k in kept.values() for r in k), len(every),
        sum(len(r) for r in every))]
    summary += ["  left out: %d %s" % (stats[k], k) for k in ("runs the test set's catalogs hold",
                                                            "runs holding a clause of a measured set")]
    summary += ["  %-28s %6d runs" % (p, len(kept.get(p, ()))) for p, _, _, _, _ in SOURCES]
    return summary


def main():
    return kqdata.committed_set_main("gen_general_corpus", __doc__, OUT_DIR, (CORPUS, CHECKSUMS), generate,
                                     missing_inputs, SKIP)


if __name__ == "__main__":
    sys.exit(main())
