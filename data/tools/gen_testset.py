#!/usr/bin/env python3
"""Builds the conversion test set data/testset/sentences.tsv.

A few hundred clauses of natural modern Chinese, each with its toneless
Pinyin, for measuring how often the Pinyin method converts a whole sentence
and each character right. The text is the Simplified Chinese translation (the
zh_CN message catalogs) of GNU programs Debian ships; every package below is
GPL-3+ by its /usr/share/doc/<package>/copyright, which covers the catalogs
(their po/ files fall under "Files: *" or the program's licence). findutils
is left out: its copyright file puts "Files: *", and so its po/ files, under
the GFDL. The readings come from pinyin-pro 3.29.5 (npm, MIT, the pinned
package fetch_inputs.py fetches), run in context by pinyin_pro_sentences.mjs.

Steps, each a rule:
- Catalogs: every translation of every .mo file named in SOURCES, read
  directly (the header entry and untranslated messages skipped); the files
  are pinned by SHA-256, the packages by version.
- Clauses: a translation is split at clause punctuation (CLAUSE_BREAKS). A
  clause holding a format directive or escape (DIRECTIVE), markup or usage
  syntax (MARKUP), an ASCII or full-width letter (a Latin word) or a digit is
  dropped whole: its words are not all typed as Pinyin. Of the rest only the
  Han characters survive (quotes, spaces and other marks go); clauses of
  MIN_HAN to MAX_HAN of them are candidates. Letters and digits are dropped
  rather than kept because the keys of a Pinyin method cannot spell them.
- Duplicates: a text seen in several catalogs counts once, for the first
  package in SOURCES order.
- Readings: pinyin-pro's reading of every character of the clause, with the
  words of READING_FIXES read as given there (the chosen clauses were read
  by hand); clauses of SOURCE_ERRORS are left out. A pair is dropped when a
  reading is no syllable of data/tables/pinyin_syllables.txt or the
  character lacks that reading (or any) in the committed encode table
  data/tables/PYEncodeData.cpp.
- Sample: TARGET pairs, taken round robin over the packages, and within each
  package round robin over the length bands of BANDS, each band in the order
  of SHA-256(SEED, package, text), so the choice is fixed, varied and spread
  over sources and lengths. Written grouped by package, in that order.

Output: a header of "#" lines (the generator, each source with its version,
licence and catalogs, the column names), then one line per pair:
id, package, text, syllables joined by "'", the same without separators.

  gen_testset.py                 write data/testset/ (the set and its
                                 checksum list SHA256SUMS-testset)
  gen_testset.py --out DIR       write into DIR instead (a dry run)
  gen_testset.py --check         regenerate into a temporary folder and
                                 compare (77 when an input is not here)

Nothing here touches the network: scripts/setup installs the packages
(scripts/packages/testset) and fetches pinyin-pro.
"""

import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import unicodedata
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kqdata  # noqa: E402
from kqsyllables import read_syllables  # noqa: E402

# (Debian package, version, licence per its copyright file,
#  {catalog in LOCALE_DIR: SHA-256}), in the order duplicates are credited.
SOURCES = (
    ("bash", "5.2.15-2+b8", "GPL-3+", {
        "bash.mo": "8eaff54589dee4abd8cdee4dc6ac88bd824d3ee2a41142ece8a7e23ea2b9e041"}),
    ("binutils-common", "2.40-2", "GPL-3+", {
        "bfd.mo": "76c13f98b8f3f62c997999943b7028f765698d4ac95a66a94a430304ccd8a7f3",
        "binutils.mo": "0cb4afaaa116957a0623cd787139aac3ed5a9ce443abd828703a2cdc9f8f6aa6",
        "gas.mo": "81519807daccfd2b01f20563f587ec106d62bf4cd14e469cd8f7386a44b1998c",
        "gold.mo": "f25baedbbee0c330647b7b83f7f0b73c2b6ce11e94ec043158256dbe1155cb93",
        "ld.mo": "5103440abb674b298f683f0177f6962f06745c33ddbdca79231bd0ba09a1a387",
        "opcodes.mo": "f7b96fda9820e0b7a949c222d595046e85e45019d3d129dff2069cfc4b8112a3"}),
    ("coreutils", "9.1-1", "GPL-3+", {
        "coreutils.mo": "e2fecdab61998466370f373c1685f044b33d66ad5a1600d1f6ddf4acebb4815c"}),
    ("diffutils", "1:3.8-4", "GPL-3+", {
        "diffutils.mo": "b08c9400039e4aa272c6f4955489c7a8fd0b2c925075284f69d7ad34d35e7712"}),
    ("gettext", "0.21-12", "GPL-3+", {
        "gettext-tools.mo": "cd8d30613f7947f575ddbb734d6fab5bd683294ef824f3eba37db50457d3e80b"}),
    ("gettext-base", "0.21-12", "GPL-3+", {
        "gettext-runtime.mo": "97642368e5b0ca8539204ff92f1ff50877eed03a2f905c13beb71b5f76fa61ae"}),
    ("gnupg-l10n", "2.2.40-1.1+deb12u2", "GPL-3+", {
        "gnupg2.mo": "330b31aa7eb13a0b5705115e769bfac9dede3407ed3c2cb88669aa186707e7b2"}),
    ("grep", "3.8-5", "GPL-3+", {
        "grep.mo": "105d4ae156aa52756318863c835e787ae9c01a65a23faaac4760b299a89de578"}),
    ("make", "4.3-4.1", "GPL-3+", {
        "make.mo": "db754dc615e9f37cd9445a5b295e35bd227567aa23db01236544b1f2cebc1f7d"}),
    ("sed", "4.9-1", "GPL-3+", {
        "sed.mo": "84735b847c8cb71634d717845c78e0194b13dc6de6fcbf940c3e273e604c532e"}),
    ("tar", "1.34+dfsg-1.2+deb12u1", "GPL-3+", {
        "tar.mo": "fbab5c57e3dd5766884181b4fb29e7c144e94b2ff71a0fcf1d0c5a1ca8fd9ba9"}),
    ("wget", "1.21.3-1+deb12u1", "GPL-3+", {
        "wget.mo": "f27d7830cc4b752e4058bfba5b0afd0765dc3e8d46091cfbf05790984a002bdf"}),
)
LOCALE_DIR = "/usr/share/locale/zh_CN/LC_MESSAGES"

# Readings pinyin-pro gets wrong in the chosen clauses, found by reading all
# of them: in these catalogs 行 is mostly a line of text (hang) and 重 mostly
# "again" (chong). Each word is read so wherever it occurs; a fix that no
# chosen clause contains is an error, so a changed sample is read anew.
READING_FIXES = (
    ("命令行", "ming'ling'hang"),
    ("每行", "mei'hang"),
    ("行编辑", "hang'bian'ji"),
    ("截断行", "jie'duan'hang"),
    ("行前导", "hang'qian'dao"),
    ("一样的行", "yi'yang'de'hang"),
    ("位置行", "wei'zhi'hang"),
    ("任意行", "ren'yi'hang"),
    ("忽略行", "hu'lve'hang"),
    ("重定位", "chong'ding'wei"),
    ("重命名", "chong'ming'ming"),
    ("常数数据", "chang'shu'shu'ju"),
    ("运行列表", "yun'xing'lie'biao"),
    ("目标的标量", "mu'biao'de'biao'liang"),
)
# Clauses whose text is itself wrong, so a right conversion would count as
# an error; each must be a candidate.
SOURCE_ERRORS = {
    "测试时钟超市": "make: 超市 (supermarket) where 超时 (timeout) is meant",
}

CLAUSE_BREAKS = set("，。；：！？、…—,.;:!?()（）\n\r\t\v\f")
DIRECTIVE = set("%$\\{}`")
MARKUP = set("<>&[]=*#@|^~_+＜＞［］｛｝")
MIN_HAN, MAX_HAN = 4, 20
BANDS = ((4, 5), (6, 8), (9, 12), (13, 20))
TARGET = 400
SEED = "kqinput-testset-1"

OUT_DIR = os.path.join(kqdata.ROOT_DIR, "data", "testset")
TESTSET = "sentences.tsv"
CHECKSUMS = "SHA256SUMS-testset"
SYLLABLES = os.path.join(kqdata.TABLES_DIR, "pinyin_syllables.txt")
ENCODE_DATA = os.path.join(kqdata.TABLES_DIR, "PYEncodeData.cpp")
ENCODE_COUNTS = os.path.join(kqdata.TABLES_DIR, "PYEncodeTables.h")
SKIP = 77


def missing_inputs():
    """Reasons the pinned inputs are not all here (empty when they are)."""
    problems = []
    for package, version, _, catalogs in SOURCES:
        have = kqdata.installed_version(package)
        if have is None:
            problems.append("Debian package %s is not installed" % package)
            continue
        if have != version:
            problems.append("Debian package %s is %s, the test set was made from %s" % (package, have, version))
            continue
        for name, digest in sorted(catalogs.items()):
            path = os.path.join(LOCALE_DIR, name)
            if not os.path.exists(path):
                # Slimmed images leave /usr/share/locale out when installing.
                problems.append("%s is missing (package %s installed without its translations?)" % (path, package))
            elif kqdata.sha256_file(path) != digest:
                problems.append("%s is not the pinned catalog" % path)
    if shutil.which("node") is None:
        problems.append("program node is missing")
    marker = os.path.join(kqdata.npm_package_dir(kqdata.NPM_PINYIN_PRO), "INTEGRITY")
    try:
        with open(marker, encoding="ascii") as f:
            if f.read().strip() != kqdata.NPM_PINYIN_PRO["integrity"]:
                problems.append("%s in the cache is not the pinned one" % marker)
    except OSError:
        problems.append("npm %s@%s is not fetched (scripts/setup)" % (
            kqdata.NPM_PINYIN_PRO["name"], kqdata.NPM_PINYIN_PRO["version"]))
    return problems


# ---- Catalogs --------------------------------------------------------------

def read_mo(path):
    """The translations of a GNU .mo file, every plural form; the header entry
    and empty translations left out. Every offset is checked against the file
    and the header must declare UTF-8."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 28:
        raise kqdata.InputError("%s: too short for a catalog" % path)
    magic = struct.unpack_from("<I", data)[0]
    order = {0x950412DE: "<", 0xDE120495: ">"}.get(magic)
    if order is None:
        raise kqdata.InputError("%s: not a GNU message catalog" % path)
    revision, count, originals, translations = struct.unpack_from(order + "4I", data, 4)
    if revision >> 16 > 1:
        raise kqdata.InputError("%s: catalog revision %#x" % (path, revision))

    def string(table, i):
        where = table + 8 * i
        if where + 8 > len(data):
            raise kqdata.InputError("%s: string table %d runs past the end" % (path, i))
        length, offset = struct.unpack_from(order + "2I", data, where)
        if offset + length >= len(data) or data[offset + length] != 0:
            raise kqdata.InputError("%s: string %d lies outside the file or is not terminated" % (path, i))
        return data[offset:offset + length]

    out, charset = [], None
    for i in range(count):
        msgid, msgstr = string(originals, i), string(translations, i)
        if msgid == b"":
            m = re.search(rb"^Content-Type: text/plain; charset=([A-Za-z0-9-]+)$", msgstr, re.M)
            charset = m.group(1).decode("ascii").upper() if m else None
            continue
        if msgstr:
            out.append(msgstr)
    if charset != "UTF-8":
        raise kqdata.InputError("%s: header declares charset %s, not UTF-8" % (path, charset))
    try:
        return [form for s in out for form in s.decode("utf-8").split("\0") if form]
    except UnicodeDecodeError as e:
        raise kqdata.InputError("%s: a translation is not UTF-8 (%s)" % (path, e)) from None


# ---- Clauses ---------------------------------------------------------------

def is_han(c):
    return c == "\u3007" or unicodedata.name(c, "").startswith(("CJK UNIFIED IDEOGRAPH", "CJK COMPATIBILITY IDEOGRAPH"))


def ascii_kind(c):
    """"letter" or "digit" for an ASCII or full-width one, else None."""
    f = unicodedata.normalize("NFKC", c)
    if len(f) != 1 or not f.isascii():
        return None
    return "letter" if f.isalpha() else "digit" if f.isdigit() else None


def clauses(message, stats):
    """The candidate clauses of one translation; stats counts the dropped."""
    pieces, cur = [], []
    for c in message:
        if c in CLAUSE_BREAKS:
            pieces.append("".join(cur))
            cur = []
        else:
            cur.append(c)
    pieces.append("".join(cur))
    for piece in pieces:
        if not any(is_han(c) for c in piece):
            continue
        if any(c in DIRECTIVE for c in piece):
            stats["clauses with a format directive or escape"] += 1
        elif any(c in MARKUP for c in piece):
            stats["clauses with markup or usage syntax"] += 1
        elif any(ascii_kind(c) == "letter" for c in piece):
            stats["clauses with a Latin word"] += 1
        elif any(ascii_kind(c) == "digit" for c in piece):
            stats["clauses with a digit"] += 1
        else:
            text = "".join(c for c in piece if is_han(c))
            if len(text) < MIN_HAN:
                stats["clauses of fewer than %d Han characters" % MIN_HAN] += 1
            elif len(text) > MAX_HAN:
                stats["clauses of more than %d Han characters" % MAX_HAN] += 1
            else:
                yield text


# ---- Tables ----------------------------------------------------------------

_ENCODE_LINE = re.compile(r"^    \{0x([0-9A-F]{4}), (\d+)\}, /\* (\d+)(?: (.*))? \*/$")


def load_readings(syllables):
    """{character: set of syllables} of the committed encode table's Han
    range; each line's comment must name its own character and syllable."""
    counts = {}
    with open(ENCODE_COUNTS, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^#define (PY_\w+) (\d+)$", line.strip())
            if m:
                counts[m.group(1)] = int(m.group(2))
    if "PY_ENCODE_ALPHA_TOTAL" not in counts or "PY_ENCODE_ITEM_TOTAL" not in counts:
        raise kqdata.InputError("%s: encode counts not found" % ENCODE_COUNTS)
    readings, seen, inside = {}, 0, False
    with open(ENCODE_DATA, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not inside:
                inside = line.startswith("const _PY_ENCODE_ITEM G_PY_ENCODE_ITEM[")
                continue
            if line == "};":
                break
            m = _ENCODE_LINE.match(line)
            if not m or int(m.group(3)) != seen:
                raise kqdata.InputError("%s:%d: not encode id %d" % (ENCODE_DATA, n, seen))
            seen += 1
            if int(m.group(3)) < counts["PY_ENCODE_ALPHA_TOTAL"]:
                continue
            code, value = int(m.group(1), 16), int(m.group(2))
            if not 2 <= value < len(syllables) + 2 or m.group(4) != "%s %s" % (chr(code), syllables[value - 2]):
                raise kqdata.InputError("%s:%d: entry and comment disagree" % (ENCODE_DATA, n))
            readings.setdefault(chr(code), set()).add(syllables[value - 2])
    if seen != counts["PY_ENCODE_ITEM_TOTAL"]:
        raise kqdata.InputError("%s: %d encode ids, %d declared" % (ENCODE_DATA, seen, counts["PY_ENCODE_ITEM_TOTAL"]))
    return readings


def pinyin_pro(texts):
    """Each text's syllables in context, from the pinned pinyin-pro."""
    pkg = os.path.join(kqdata.npm_package_dir(kqdata.NPM_PINYIN_PRO), "package")
    script = os.path.join(kqdata.TOOLS_DIR, "pinyin_pro_sentences.mjs")
    proc = subprocess.run(["node", script, pkg], input="".join(t + "\n" for t in texts).encode("utf-8"),
                          capture_output=True, check=False)
    if proc.returncode != 0:
        raise kqdata.InputError("pinyin_pro_sentences.mjs failed: %s" % proc.stderr.decode(errors="replace").strip())
    lines = proc.stdout.decode("utf-8").split("\n")
    if lines[-1] != "" or len(lines) != len(texts) + 1:
        raise kqdata.InputError("pinyin_pro_sentences.mjs answered %d lines for %d texts" % (len(lines) - 1, len(texts)))
    return [line.split(" ") for line in lines[:-1]]


# ---- The sample ------------------------------------------------------------

def band_of(n):
    return next(i for i, (lo, hi) in enumerate(BANDS) if lo <= n <= hi)


def rank(package, text):
    return hashlib.sha256(("%s\0%s\0%s" % (SEED, package, text)).encode("utf-8")).hexdigest()


def sample(pairs):
    """TARGET pairs of {package: [(text, syllables)]}: round robin over the
    packages, within one over its bands, each band in rank order."""
    queues = {}
    for package, items in pairs.items():
        bands = [[] for _ in BANDS]
        for text, syls in sorted(items, key=lambda p: rank(package, p[0])):
            bands[band_of(len(text))].append((text, syls))
        queues[package] = {"bands": bands, "next": 0}
    chosen = {package: [] for package in pairs}
    total = 0
    while total < TARGET:
        progress = False
        for package, _, _, _ in SOURCES:
            q = queues.get(package)
            if q is None or total == TARGET:
                continue
            for step in range(len(BANDS)):
                band = q["bands"][(q["next"] + step) % len(BANDS)]
                if band:
                    chosen[package].append(band.pop(0))
                    q["next"] = (q["next"] + step + 1) % len(BANDS)
                    total += 1
                    progress = True
                    break
        if not progress:
            raise kqdata.InputError("only %d pairs to choose from, %d wanted" % (total, TARGET))
    return chosen


def fix_readings(text, syls):
    """pinyin-pro's syllables with READING_FIXES applied at every occurrence."""
    if len(syls) != len(text):
        return syls
    out = list(syls)
    for word, pinyin in READING_FIXES:
        fixed = pinyin.split("'")
        if len(fixed) != len(word):
            raise kqdata.InputError("READING_FIXES: %s has %d syllables" % (word, len(fixed)))
        at = text.find(word)
        while at >= 0:
            out[at:at + len(word)] = fixed
            at = text.find(word, at + 1)
    return out


def fail(message):
    raise kqdata.InputError(message)


def generate(out_dir):
    syllables = read_syllables(SYLLABLES, fail)
    known = set(syllables)
    readings = load_readings(syllables)

    stats = Counter()
    owner, order = {}, []
    messages = Counter()
    for package, _, _, catalogs in SOURCES:
        for name in sorted(catalogs):
            for message in read_mo(os.path.join(LOCALE_DIR, name)):
                messages[package] += 1
                for text in clauses(message, stats):
                    if text in owner:
                        stats["duplicate clauses"] += 1
                        continue
                    owner[text] = package
                    order.append(text)

    for text in sorted(SOURCE_ERRORS):
        if text not in owner:
            raise kqdata.InputError("SOURCE_ERRORS: %s is no candidate clause" % text)
    order = [t for t in order if t not in SOURCE_ERRORS]
    stats["clauses whose text is wrong (SOURCE_ERRORS)"] += len(SOURCE_ERRORS)

    pairs = {}
    dropped = Counter()
    for text, syls in zip(order, pinyin_pro(order)):
        syls = fix_readings(text, syls)
        if len(syls) != len(text):
            dropped["reading count differs from the characters"] += 1
        elif any(c not in readings for c in text):
            dropped["a character without an encode entry"] += 1
        elif any(s not in known for s in syls):
            dropped["a reading that is no syllable of ours"] += 1
        elif any(s not in readings[c] for c, s in zip(text, syls)):
            dropped["a character lacking the reading in the encode table"] += 1
        else:
            pairs.setdefault(owner[text], []).append((text, syls))
    chosen = sample(pairs)
    for word, _ in READING_FIXES:
        if not any(word in text for items in chosen.values() for text, _ in items):
            raise kqdata.InputError("READING_FIXES: no chosen clause contains %s; read the sample anew" % word)

    lines = [
        "# generated by data/tools/gen_testset.py, do not edit",
        "# Pinyin conversion test set: clauses of the zh_CN message catalogs of the Debian packages",
        "# below, readings in context from npm pinyin-pro %s (MIT) checked against the encode" %
        kqdata.NPM_PINYIN_PRO["version"],
        "# table; see data/README.md. Columns: id, package, text, syllables joined by ', keys.",
    ]
    for package, version, licence, catalogs in SOURCES:
        lines.append("# source\t%s\t%s\t%s\t%s" % (package, version, licence, " ".join(sorted(catalogs))))
    lines.append("# id\tpackage\ttext\tpinyin\tkeys")
    n = 0
    lengths = Counter()
    for package, _, _, _ in SOURCES:
        for text, syls in chosen.get(package, []):
            n += 1
            lengths[len(text)] += 1
            lines.append("t%04d\t%s\t%s\t%s\t%s" % (n, package, text, "'".join(syls), "".join(syls)))
    os.makedirs(out_dir, exist_ok=True)
    kqdata.write_file(out_dir, TESTSET, "\n".join(lines) + "\n")
    kqdata.write_file(out_dir, CHECKSUMS, "%s  %s\n" % (kqdata.sha256_file(os.path.join(out_dir, TESTSET)), TESTSET))

    summary = ["gen_testset: %d messages, %d candidate clauses, %d pairs with checked readings, %d chosen" % (
        sum(messages.values()), len(order), sum(len(v) for v in pairs.values()), n)]
    summary += ["  left out: %d %s" % (v, k) for k, v in sorted(stats.items())]
    summary.append("  pairs dropped by the reading checks: %d" % sum(dropped.values()))
    summary += ["    %d with %s" % (v, k) for k, v in sorted(dropped.items())]
    for package, _, _, _ in SOURCES:
        summary.append("  %-16s %5d messages %5d pairs %4d chosen" % (
            package, messages[package], len(pairs.get(package, [])), len(chosen.get(package, []))))
    summary.append("  lengths: " + ", ".join("%d: %d" % (k, lengths[k]) for k in sorted(lengths)))
    summary.append("  characters: %d" % sum(k * v for k, v in lengths.items()))
    return summary


def main():
    return kqdata.committed_set_main("gen_testset", __doc__, OUT_DIR, (TESTSET, CHECKSUMS), generate, missing_inputs,
                                     SKIP)

if __name__ == "__main__":
    sys.exit(main())
