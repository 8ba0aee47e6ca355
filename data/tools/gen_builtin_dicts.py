#!/usr/bin/env python3
"""Extracts the content of the built-in Pinyin images from open data.

Writes, into the output folder, what data/tools/kqdictgen turns into images:
  base.tsv    text, pinyin, cost (best first)
  core.tsv    text, pinyin, frequency (most frequent first)
  bigram.bin  little-endian u32: the pair count n, then n firsts, n seconds
              and n weights; base line numbers, 0xFFFFFFFF for <BOS>,
              0xFFFFFFFE for <EOS>
  chaizi.tsv  components, their pinyin, the character, its pinyin
  params.tsv  the date and the base constants
  stats.txt   counts and the constants, for data/README.md

Sources (Debian packages, versions pinned in DICT_INPUTS; all GPL-3-compatible):
  libime-data      sc.dict (words and readings, dumped with libime_pinyindict
                   from libime-bin) and zh_CN.lm (unigram, bigram and
                   trigram log-probabilities); LGPL-2.1+
  rime-essay       essay.txt word counts, traditional script, converted with
                   OpenCC t2s (opencc, libopencc-data); LGPL-3
  rime-data-pinyin-simp  pinyin_simp.dict.yaml readings and weights; Apache-2.0
  libpinyin-data   phrase counts (gb_char, gbk_char, opengram, merged .bin)
                   and bigram counts (bigram.db, read with db5.3_dump from
                   db5.3-util), whose start token gives the sentence begin;
                   GPL-3+
  data/tables/chaizi_components.txt  first-level decompositions (committed,
                   derived by gen_chaizi_table.py from cjk-decomp)
  data/tables/unattested_readings.txt  readings of the encode table that no
                   reference gives (committed, by gen_pinyin_tables.py); no
                   phrase is stored under them
and the readings of the engine's encode table (kqdictgen readings), so that
every phrase written can be encoded.

Costs are -log base 0.9996 of a probability (2499.5 ln 1/p): the scale on
which the engine's fixed penalties are written (5755 is a factor of 10).
Every weight of the mix is in PARAMS below.

The engine mixes a stored pair b after a phrase of cost w as 0.2 w + 0.8 b,
and a pair it lacks as 0.8 w + 0.2 B. With compensate_mix the stored values
are chosen so that a sentence costs what the language model's backed-off
bigram gives it, up to one constant: with phi(x) the model's back-off
penalty after x (a potential), a phrase stores (w + phi - 0.2 B) / 0.8, a
pair (b + phi(x) - phi(a) - 0.2 w_stored(x)) / 0.8, and x before the
sentence end (K - phi(x) - 0.2 END) / 0.8 with K = 0.8 END + 0.2 B, so that
every step's phi cancels against the next; the corpora's clause ends then
add a shift of their own to that last step (end_weight below).

Usage: gen_builtin_dicts.py --readings FILE --out DIR
Deterministic: the same inputs give the same bytes. No network.
"""

import argparse
import array
import collections
import concurrent.futures
import functools
import glob
import json
import multiprocessing
import math
import os
import re
import shutil
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kqdata  # noqa: E402

# ---- Parameters: the mix, in one place -------------------------------------

PARAMS = {
    # Unigram probability of a word: sum over sources of weight x the word's
    # share of that source (absent: 0), renormalised. The core (the candidate
    # lists) and the other tables drawn from this mix take the broad one; the
    # base (sentences) leans on the language model, whose pairs and back-offs
    # it goes with, and keeps some of the others' everyday words.
    "source_weight": {"libime": 0.45, "essay": 0.30, "libpinyin": 0.25},
    "base_source_weight": {"libime": 0.70, "essay": 0.15, "libpinyin": 0.15},
    # The base holds every single-character reading and the most probable
    # words up to this size (its bigram image grows with it); a word that
    # only essay lists (no reading source, no other count) is a frequent
    # compound more than a word and goes to the core only.
    "base_phrases": 120000,
    "core_phrases": 560000,        # at most; the core is a superset of the base
    "max_length": 16,              # characters; longer phrases are dropped
    # A word without a listed reading takes its characters' default readings
    # when each polyphonic character's default has at least this share.
    "default_reading_share": 0.85,
    # A word whose sources weigh its readings (libime's P(reading | word),
    # else pinyin_simp's weights) shares its probability by them rather
    # than by its characters' reading shares, which miss fixed readings
    # (受不了 liao, 睡觉 jiao).
    "word_reading_weights": True,
    # Reading shares of a character: the first frequency source (libime,
    # then rime) that tells its readings apart decides, a reading it does
    # not list getting this share of the listed ones; when none does, the
    # readings some source lists share alike. Readings still alike follow
    # the encode table's order (its first real source that orders them),
    # each this ratio of the one before.
    "unlisted_reading_share": 1e-3,
    "ordered_reading_ratio": 0.5,
    # Probability floor of a character that no source counts.
    "char_floor": 1e-9,
    # Bigrams: libime's language model; with libpinyin_pairs libpinyin's
    # counts fill pairs it lacks, with absolute discounting and a least
    # history count, and with sentence_begin_pairs its start token gives
    # pairs after the sentence begin. Both lose accuracy (data/README.md).
    "libpinyin_pairs": False,
    "sentence_begin_pairs": False,
    "libpinyin_discount": 1.0,
    "libpinyin_min_history": 20,
    # The message corpus (data/corpus, software's own words): its words,
    # segmented by the mix above, take this share of the base's unigram
    # probability; its pairs of histories seen at least domain_min_history
    # times fill pairs the language model lacks, with absolute discounting.
    "domain_weight": 0.11,
    "domain_pairs": True,
    "domain_min_history": 20,
    "domain_discount": 1.0,
    # The general corpus (data/corpus/general.txt, story and dialogue text of
    # games), split the same way: its words take this share of the base's
    # unigram beside the message corpus's, and its pairs of histories seen
    # at least general_min_history times fill pairs that neither the model
    # nor the message corpus gives.
    "general_weight": 0.1,
    "general_pairs": True,
    "general_min_history": 20,
    # A word or pair of the general corpus counts only when this many of its
    # packages (games, campaigns) use it: the names of one story do not. A
    # single character needs all 20: most stories spell names with 哈, 德,
    # 尔 and 诺, and 哈 would pass 好 (henha as 很哈).
    "general_min_packages": 12,
    "general_single_min_packages": 20,
    "general_discount": 1.0,
    # Clause ends and starts: both corpora's runs end and start where a
    # clause does, so a word's share of run ends, P(end | x) with end_prior
    # runs' worth of the mean share mixed in, moves what the sentence end
    # costs after x by end_weight x ln(mean / P(end | x)) (a final 吧, not
    # 把), and its share of run starts moves what it costs first by
    # begin_weight x the same; the language model has neither. 0: every
    # phrase ends (starts) alike. The engine cannot tell a finished clause
    # from one still being typed, so only end_share of inputs are taken to
    # end one: the end costs -end_weight x ln(share P / mean + 1 - share),
    # at most -ln(1 - share) dearer, and 占个 in a clause being typed keeps
    # its word while a final 吧 still gains. Only the general corpus's ends:
    # the message corpus's strings end at labels (问号 beside 问好). The
    # full share (1.0) or both corpora turn guarded sentences (data/README.md).
    "end_weight": 1.0,
    "end_share": 0.25,
    "begin_weight": 0.0,
    "end_prior": 5.0,
    "end_corpora": ("general",),
    # Store weights that make the engine's fixed mix reproduce the backed-off
    # bigram (see above); B and END are then free shifts: B as large as the
    # cheapest phrase allows keeps strong pairs from clamping at 1; END moves
    # every sentence's cost alike, so only the engine's reliability test
    # (average cost per segment) sees it: 3000 keeps a plain sentence that
    # leans on initials (xainzai as 喜爱你在) behind a typo's correction.
    "compensate_mix": True,
    "backoff_cost": 40000,
    "end_cost": 3000,
    # A pair is kept when its mixed cost 0.2 w + 0.8 b differs from the
    # back-off cost 0.8 w + 0.2 B by at least this much.
    "pair_margin": 0,
    # Readings of a second phrase whose share is below this get no pairs.
    "pair_reading_share": 0.05,
    # Share of the word pairs kept, the largest weighted gains over the
    # back-off first: P(a) P(x | a) |cost of the pair - backed-off cost|;
    # sentence-end pairs are always kept.
    "pair_share": 0.7,
    # Without compensate_mix: back-off cost B = C_w + spread x C_bo, C_w the
    # token-weighted median base cost, C_bo the token-weighted median
    # back-off penalty of the language model, so that 0.8 w + 0.2 B ~ w +
    # C_bo near the median.
    "backoff_spread": 5.0,
    # Context threshold: the core frequency at this share of the core.
    "context_rank": 0.5,
    # Core frequency = probability x this, at least 1.
    "frequency_scale": 1e9,
    # Evidence: a phrase of two or more characters whose text only one
    # source family lists (libime's dictionary and model, rime's
    # pinyin_simp and essay, libpinyin; 县宰, 先宰, 我门) is left out of the
    # core below this core probability, and keeps this share of its
    # probability in the base. Both lose: the long phrases they drop save
    # more keystrokes than the characters they crowd out (data/README.md).
    "single_family_min_prob": 0.0,
    "base_single_family_share": 1.0,
    # A phrase with a character outside GB 2312 (a variant or traditional
    # form, 妳 beside 你) keeps this share of its core probability.
    "variant_share": 0.2,
    # Trigrams through compounds: the language model's bigrams (a, b) of
    # base words whose trigrams P(x | a b) most raise the bigram P(x | b),
    # by P(a) P(b | a) P(x | a b) log(P(x | a b) / P(x | b)) summed over x,
    # become the phrase "ab" (a's reading then b's) when it is of
    # trigram_lengths characters, costing what a then b cost and backing off
    # as b does (a word of the base already, 我在, keeps its cost; new ones of
    # up to trigram_sentence_only_length characters stay out of the core, as
    # they would crowd the lists, 了她 before 了他); trigram_pairs pairs (ab, x) from the trigrams that raise
    # P(x | b) at least trigram_ratio times, the largest gains first; and
    # trigram_incoming pairs (p, ab) of P(a | p) P(b | p a), the split
    # path's pair into a, from each a's trigram_incoming_each strongest
    # predecessors. 0 compounds: none.
    "trigram_compounds": 30000,
    "trigram_pairs": 300000,
    "trigram_incoming": 75000,
    "trigram_incoming_each": 100,
    "trigram_ratio": 1.5,
    "trigram_lengths": (2, 3),
    "trigram_core_share": 1.0,     # of a new compound's probability, in the core
    # Compounds of two single characters count only the trigrams at least
    # this many times the bigram (P(x | b) of a lone character is spread
    # thin, so small raises are common and weak).
    "trigram_single_ratio": 10.0,
    # New compounds of at most this many characters stay out of the core
    # (sentences only); 0: all in the core.
    "trigram_sentence_only_length": 2,
    # Texts of a chosen compound's reading whose trigrams qualify become
    # compounds too when their bigram mass P(a) P(b | a) is at least this
    # share of the chosen one's; None: none.
    "trigram_homophone_share": 0.05,
    "date": 20230204,              # the newest input's date
}

# The engine's fixed mix: a stored pair, a pair it lacks.
MIX_PAIR_UNIGRAM, MIX_PAIR = 0.2, 0.8
MIX_BACKOFF_UNIGRAM, MIX_BACKOFF = 0.8, 0.2

COST_LN = -math.log(0.9996)        # cost = ln(1/p) / COST_LN
COST_MAX = 65534
BIGRAM_BOS, BIGRAM_EOS = 0xFFFFFFFF, 0xFFFFFFFE

DICT_INPUTS = {
    "libime-data": ("1.0.16-1", "LGPL-2.1+"),
    "libime-bin": ("1.0.16-1", "LGPL-2.1+"),
    "rime-essay": ("0.0~git20230204.e0519d0-1", "LGPL-3"),
    "rime-data-pinyin-simp": ("0.0~git20230104.52b9c75-1", "Apache-2.0"),
    "libpinyin-data": ("2.8.1-1", "GPL-3+"),
    "db5.3-util": ("5.3.28+dfsg2-1", "Sleepycat (tool only)"),
    "opencc": ("1.1.6+ds1-1", "Apache-2.0"),
    "libopencc-data": ("1.1.6+ds1-1", "Apache-2.0"),
}


def _multiarch(path):
    """A file under the multiarch library folder (/usr/lib/<triplet>/...)."""
    found = sorted(glob.glob("/usr/lib/*-linux-gnu*/" + path))
    return found[0] if found else "/usr/lib/x86_64-linux-gnu/" + path


LIBIME_LM = _multiarch("libime/zh_CN.lm")
RIME_ESSAY = "/usr/share/rime-data/essay.txt"
LIBPINYIN_DIR = os.path.dirname(_multiarch("libpinyin/data/bigram.db"))
LIBPINYIN_LIBRARIES = {1: "gb_char.bin", 2: "gbk_char.bin", 3: "opengram.bin", 4: "merged.bin"}
LIBPINYIN_BOS = 1
CHAIZI_TABLE = os.path.join(kqdata.TABLES_DIR, "chaizi_components.txt")
CORPUS = os.path.join(kqdata.ROOT_DIR, "data", "corpus", "messages.txt")
GENERAL_CORPUS = os.path.join(kqdata.ROOT_DIR, "data", "corpus", "general.txt")
UNATTESTED_TABLE = os.path.join(kqdata.TABLES_DIR, "unattested_readings.txt")

ALNUM = re.compile("^[A-Za-z0-9]$")


def cost_of(p):
    if p <= 0:
        return COST_MAX
    return max(1, min(COST_MAX, int(round(math.log(1.0 / p) / COST_LN))))


def check_inputs():
    problems = []
    for package, (version, _) in sorted(DICT_INPUTS.items()):
        have = kqdata.installed_version(package)
        if have != version:
            problems.append("Debian package %s is %s, the images are made from %s" % (package, have or "missing", version))
    return problems


# ---- Readings ---------------------------------------------------------------

def load_readings(path):
    """{character: [syllables]} of the encode table, default first."""
    out = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 2 or len(parts[0]) != 1 or not re.match("^[a-z]+( [a-z]+)*$", parts[1]):
                raise kqdata.InputError("%s:%d: not a reading line" % (path, n))
            out[parts[0]] = parts[1].split(" ")
    return out


def load_unattested(path=UNATTESTED_TABLE):
    """{character: {syllables}} that no reference gives."""
    out = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 2 or len(parts[0]) != 1 or not re.match("^[a-z]+$", parts[1]):
                raise kqdata.InputError("%s:%d: not a character and a syllable" % (path, n))
            out.setdefault(parts[0], set()).add(parts[1])
    return out


def reading_weights(syls, sources, unlisted, ratio):
    """{syllable: weight} of one character's readings (syls in encode order,
    which its first real source decides) from its frequency sources
    ({syllable: weight} each, most trusted first), and the name of what
    decided. Equal weights are told apart by the encode order, each later
    one of a tie ratio times the one before."""
    w, how = None, "order"
    for name, listed in sources:
        have = {s: listed[s] for s in syls if s in listed}
        top = max(have.values(), default=0)
        if top <= 0:
            continue  # listed without a count
        if len(set(have.values())) > 1 or len(have) < len(syls):
            w, how = {s: max(have.get(s, 0), unlisted * top) for s in syls}, name
            break
    if w is None:
        listed = [s for s in syls if any(s in d for _, d in sources)] or list(syls)
        w = {s: 1.0 if s in listed else unlisted for s in syls}
    out = {}
    for i, s in enumerate(syls):
        out[s] = w[s] * ratio ** sum(1 for t in syls[:i] if w[t] == w[s])
    return out, how


class Readings:
    """Which (text, pinyin) pairs encode, and reading shares of characters.

    A reading no reference gives is dropped; the rest share the
    character's probability by its frequency sources (reading_weights)."""

    def __init__(self, table, libime_chars, rime_chars, unattested=None):
        unattested = load_unattested() if unattested is None else unattested
        self.table = {c: [s for s in syls if s not in unattested.get(c, ())] or syls[:1]
                      for c, syls in table.items()}
        self.sets = {c: set(s) for c, s in self.table.items()}
        self.share, self.decided = {}, {}
        for c, syls in self.table.items():
            if len(syls) == 1:
                self.share[c] = {syls[0]: 1.0}
                continue
            libime = {s: 10 ** v for s, v in libime_chars.get(c, {}).items()}
            w, how = reading_weights(syls, (("libime", libime), ("rime", rime_chars.get(c, {}))),
                                     PARAMS["unlisted_reading_share"], PARAMS["ordered_reading_ratio"])
            t = sum(w.values())
            self.share[c] = {s: v / t for s, v in w.items()}
            self.decided[c] = how
        # The default: the most probable reading (encode order on a tie).
        self.best = {c: max(syls, key=lambda s, c=c: (self.share[c][s], -syls.index(s)))
                     for c, syls in self.table.items()}

    def char_ok(self, c):
        return c in self.sets or bool(ALNUM.match(c))

    def text_ok(self, text):
        return 0 < len(text) <= PARAMS["max_length"] and all(self.char_ok(c) for c in text)

    def encodes(self, text, syls):
        if len(syls) != len(text):
            return False
        for c, s in zip(text, syls):
            if ALNUM.match(c):
                if s != c.lower():
                    return False
            elif s not in self.sets.get(c, ()):
                return False
        return True

    def char_share(self, c, s):
        if ALNUM.match(c):
            return 1.0
        return self.share[c].get(s, 0.0)

    def default(self, text):
        """Default-reading syllables, or None when a polyphonic character's
        default is not clearly dominant."""
        out = []
        for c in text:
            if ALNUM.match(c):
                out.append(c.lower())
                continue
            best = self.best[c]
            if self.share[c][best] < PARAMS["default_reading_share"]:
                return None
            out.append(best)
        return out


# ---- Sources ----------------------------------------------------------------

def load_libime_dict(weights=False):
    """{word: [syllable lists]} and {character: {syllable: log10 p}}; with
    weights, also {word: {syllables tuple: log10 P(reading | word)}}."""
    words, chars, word_weights = {}, {}, {}
    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, "sc.txt")
        kqdata.run(["libime_pinyindict", "-d", kqdata.LIBIME_SC_DICT, dump])
        with open(dump, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                parts = line.rstrip("\n").split(" ")
                if len(parts) != 3 or not re.match("^[a-z]+('[a-z]+)*$", parts[1]):
                    raise kqdata.InputError("sc.dict dump line %d not understood" % n)
                word, pinyin, weight = parts[0], parts[1].split("'"), float(parts[2])
                lst = words.setdefault(word, [])
                if pinyin not in lst:
                    lst.append(pinyin)
                if weights:
                    d = word_weights.setdefault(word, {})
                    d[tuple(pinyin)] = max(d.get(tuple(pinyin), -99.0), weight)
                if len(word) == 1:
                    d = chars.setdefault(word, {})
                    d[pinyin[0]] = max(d.get(pinyin[0], -99.0), weight)
    return (words, chars, word_weights) if weights else (words, chars)


def load_rime_simp():
    """{word: {syllables tuple: weight}} of pinyin_simp."""
    out = {}
    body = False
    with open(kqdata.RIME_PINYIN_SIMP, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not body:
                body = line == "..."
                continue
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 3 or not parts[2].isdigit() or not re.match("^[a-z]+( [a-z]+)*$", parts[1]):
                raise kqdata.InputError("%s:%d: not text, pinyin and weight" % (kqdata.RIME_PINYIN_SIMP, n))
            syls = tuple(kqdata._RIME_SPELLING.get(s, s) for s in parts[1].split(" "))
            d = out.setdefault(parts[0], {})
            d[syls] = d.get(syls, 0) + int(parts[2])
    if not body:
        raise kqdata.InputError("%s: no end of header" % kqdata.RIME_PINYIN_SIMP)
    return out


def rime_char_weights(rime):
    """{character: {syllable: weight}} of pinyin_simp's single characters."""
    out = {}
    for w, d in rime.items():
        if len(w) == 1:
            for syls, v in d.items():
                out.setdefault(w, {})[syls[0]] = out.get(w, {}).get(syls[0], 0) + v
    return out


def murmur64a(data):
    """KenLM's word hash (MurmurHash64A, seed 0)."""
    m, mask = 0xc6a4a7935bd1e995, (1 << 64) - 1
    n = len(data)
    h = (n * m) & mask
    full = n // 8
    for i in range(full):
        k = int.from_bytes(data[8 * i:8 * i + 8], "little")
        k = (k * m) & mask
        k ^= k >> 47
        k = (k * m) & mask
        h ^= k
        h = (h * m) & mask
    if n % 8:
        h ^= int.from_bytes(data[8 * full:], "little")
        h = (h * m) & mask
    h ^= h >> 47
    h = (h * m) & mask
    h ^= h >> 47
    return h


def read_libime_lm():
    """The bytes of libime's language model, checked to be the layout the
    loaders below read, and its offsets: counts n1, n2, n3, the vocabulary
    size, the quantiser, the unigrams and their end, and the bigram bit
    stream."""
    with open(LIBIME_LM, "rb") as f:
        b = f.read()
    if not b.startswith(b"mmap lm http://kheafield.com/code format version 5\n"):
        raise kqdata.InputError("%s: not a KenLM binary of format 5" % LIBIME_LM)
    order, model = b[88], struct.unpack_from("<I", b, 96)[0]
    n1, n2, n3 = struct.unpack_from("<3Q", b, 108)
    nv = struct.unpack_from("<Q", b, 136)[0]
    if order != 3 or model != 5 or nv + 1 != n1:
        raise kqdata.InputError("%s: not a quantised array trie of order 3" % LIBIME_LM)
    q = 136 + 8 * (nv + 2)
    if b[q:q + 3] != b"\x02\x08\x08":
        raise kqdata.InputError("%s: quantiser not 8-bit" % LIBIME_LM)
    u0 = q + 8 + 3 * 1024
    uend = u0 + 16 * (n1 + 2)
    bigrams_at = uend + 8 * ((n3 >> 4) + 2) + 7  # pointer table, then the bit stream
    return b, (n1, n2, n3, nv, q, u0, uend, bigrams_at)


def load_libime_lm():
    """Words, log10 unigram probability and back-off, and bigrams
    (previous ids, ids, probability codes, log10 P of each code) of libime's
    language model.

    The file is a KenLM binary (format 5, trie with 8-bit quantisation and
    compressed pointers, order 3). Layout read here: order (u8) at 88, model type 5 (u32) at 96, counts (u64)
    at 108;
    the sorted vocabulary hashes after a u64 count at 136 (id = 1 + rank;
    0 is <unk>); the quantiser (a header word, then 256 f32 probabilities and
    256 back-offs of the bigrams, 256 of the trigrams); the unigrams {f32
    prob, f32 back-off, u64 first bigram} x (n1 + 2); the bigram pointer
    table ((n3 >> 4) + 2 u64); then 38-bit bigram entries {18-bit previous
    word, 8-bit back-off code, 8-bit probability code, 4 pointer bits}, which
    the trie files under the later word. Word strings end the file, NUL
    separated from <unk>."""
    b, (n1, n2, n3, nv, q, u0, uend, bigrams_at) = read_libime_lm()
    hashes = struct.unpack_from("<%dQ" % nv, b, 144)
    rank = {h: i + 1 for i, h in enumerate(hashes)}
    qprob = struct.unpack_from("<256f", b, q + 8)
    uni = list(struct.iter_unpack("<ffQ", b[u0:u0 + 16 * (n1 + 2)]))
    strings = b.find(b"<unk>\0", bigrams_at)
    words = [None] * (n1 + 1)
    words[0] = "<unk>"
    for w in b[strings:].split(b"\0")[1:]:
        if not w:
            continue
        r = rank.get(murmur64a(w))
        if r is None:
            raise kqdata.InputError("%s: word not in the vocabulary" % LIBIME_LM)
        words[r] = w.decode("utf-8")
    if uni[n1][2] != n2:
        raise kqdata.InputError("%s: unigram pointers do not end at the bigram count" % LIBIME_LM)
    # Compact arrays: the result crosses a process boundary.
    prevs, curs, codes = array.array("I"), array.array("I"), array.array("B")
    mask = (1 << 18) - 1
    for cur in range(1, n1):
        lo, hi = uni[cur][2], uni[cur + 1][2]
        prev_id = -1
        for i in range(lo, hi):
            bit = i * 38
            at = bigrams_at + (bit >> 3)
            v = int.from_bytes(b[at:at + 8], "little") >> (bit & 7)
            prev = v & mask
            if prev <= prev_id or prev >= n1:
                raise kqdata.InputError("%s: bigram entries out of order" % LIBIME_LM)
            prev_id = prev
            prevs.append(prev)
            curs.append(cur)
            codes.append((v >> 26) & 255)
    unigrams = {words[i]: (uni[i][0], uni[i][1]) for i in range(1, n1) if words[i]}
    return words, unigrams, (prevs, curs, codes, qprob)



def load_libime_trigrams():
    """The language model's trigrams as parallel arrays: the first, second
    and third word's ids (as load_libime_lm numbers them) and the log10
    P(third | first second) of each.

    Each bigram entry ends in 4 pointer bits, the low bits of its first
    trigram's index; the pointer table after the unigrams (a u64 header,
    then (n3 >> 4) + 1 u64) holds, for each value of the high bits, the
    first bigram whose pointer has them. One more bigram entry closes the
    array. The trigram entries follow the bigram stream (its bytes rounded
    up, plus a u64 of padding): 26 bits each, {18-bit first word, 8-bit
    probability code} (the trigram quantiser's 256 f32 after the bigrams'
    two tables), filed under the bigram of the later two words."""
    b, (n1, n2, n3, _, q, u0, uend, bigrams_at) = read_libime_lm()
    qtri = struct.unpack_from("<256f", b, q + 8 + 2048)
    firsts = [f for _, _, f in struct.iter_unpack("<ffQ", b[u0:u0 + 16 * (n1 + 2)])]
    n_high = (n3 >> 4) + 1
    high = struct.unpack_from("<%dQ" % n_high, b, uend + 8)
    trigrams_at = bigrams_at + ((1 + n2) * 38 + 7) // 8 + 8
    if high[0] != 0 or trigrams_at + (n3 * 26 + 7) // 8 > len(b):
        raise kqdata.InputError("%s: trigram pointers out of range" % LIBIME_LM)
    mask = (1 << 18) - 1
    word_a, word_b, word_x, ln10_p = array.array("I"), array.array("I"), array.array("I"), array.array("f")
    k, cur, start = 0, 0, 0
    for i in range(n2 + 1):
        while k + 1 < n_high and high[k + 1] <= i:
            k += 1
        bit = i * 38
        at = bigrams_at + (bit >> 3)
        v = int.from_bytes(b[at:at + 8], "little") >> (bit & 7)
        nxt = k << 4 | (v >> 34) & 15
        if i:
            if nxt < start or nxt > n3:
                raise kqdata.InputError("%s: trigram pointers out of order" % LIBIME_LM)
            while firsts[cur + 1] <= i - 1:
                cur += 1
            for t in range(start, nxt):
                tb = t * 26
                at = trigrams_at + (tb >> 3)
                e = int.from_bytes(b[at:at + 8], "little") >> (tb & 7)
                word_a.append(e & mask)
                word_b.append(prev)
                word_x.append(cur)
                ln10_p.append(qtri[(e >> 18) & 255])
        prev, start = v & mask, nxt
    if start != n3:
        raise kqdata.InputError("%s: trigram pointers do not end at the trigram count" % LIBIME_LM)
    return word_a, word_b, word_x, ln10_p


def load_essay():
    """{word: count} of rime's essay, converted to simplified script."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "essay.txt")
        kqdata.run(["opencc", "-c", "t2s.json", "-i", RIME_ESSAY, "-o", out])
        counts = {}
        with open(out, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                parts = line.rstrip("\n").split("\t")
                if len(parts) != 2 or not parts[1].isdigit() or not parts[0]:
                    raise kqdata.InputError("essay line %d not understood" % n)
                counts[parts[0]] = counts.get(parts[0], 0) + int(parts[1])
    return counts


def load_libpinyin():
    """({token: text}, {text: count}) of libpinyin's phrase libraries.

    A .bin file: an 8-byte chunk header, then u32 total, u32 index begin,
    u32 items begin, u32 end and a '#'; the index holds, per token, the offset
    of its item from the items begin; an item is u8 length, u8 readings, u32
    count, length x UCS-4 characters, then the readings."""
    tokens, counts = {}, {}
    for lib, name in sorted(LIBPINYIN_LIBRARIES.items()):
        path = os.path.join(LIBPINYIN_DIR, name)
        with open(path, "rb") as f:
            d = f.read()[8:]
        _, i1, i2, i3 = struct.unpack_from("<4I", d, 0)
        if (d[16:17] != b"#" or not (17 <= i1 < i2 <= i3 <= len(d)) or (i2 - i1) % 4 != 1 or
                d[i2 - 1:i2] != b"#" or d[i3 - 1:i3] != b"#"):
            raise kqdata.InputError("%s: not a phrase library" % path)
        for tok, off in enumerate(struct.unpack_from("<%dI" % ((i2 - i1) // 4), d, i1)):
            at = i2 + off
            if tok == 0 or at + 6 > i3:
                continue
            length, _, count = struct.unpack_from("<BBI", d, at)
            if length == 0:
                continue
            text = "".join(map(chr, struct.unpack_from("<%dI" % length, d, at + 6)))
            tokens[lib << 24 | tok] = text
            counts[text] = counts.get(text, 0) + count
    return tokens, counts


def load_libpinyin_bigrams():
    """[(first token, total, [(second token, count)])] from bigram.db."""
    path = os.path.join(LIBPINYIN_DIR, "bigram.db")
    text = kqdata.run(["db5.3_dump", path]).decode("ascii")
    lines = text.split("\n")
    try:
        start = lines.index("HEADER=END") + 1
        end = lines.index("DATA=END")
    except ValueError:
        raise kqdata.InputError("%s: dump has no data section" % path)
    out = []
    for k in range(start, end, 2):
        key, value = bytes.fromhex(lines[k].strip()), bytes.fromhex(lines[k + 1].strip())
        if len(key) != 4 or len(value) < 4 or (len(value) - 4) % 8:
            raise kqdata.InputError("%s: record %d not understood" % (path, k))
        total = struct.unpack_from("<I", value)[0]
        pairs = list(struct.iter_unpack("<II", value[4:]))
        out.append((struct.unpack("<I", key)[0], total, pairs))
    return out


def load_corpus():
    """The runs of Han characters of the message corpus."""
    with open(CORPUS, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if not line.startswith("#") and line.strip()]


def load_general_corpus():
    """[(package, runs)] of the general corpus, whose "# runs" lines start
    each package's runs."""
    out = []
    with open(GENERAL_CORPUS, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("# runs\t"):
                out.append((line.split("\t", 1)[1], []))
            elif line and not line.startswith("#"):
                if not out:
                    raise kqdata.InputError("%s:%d: a run before the first package" % (GENERAL_CORPUS, n))
                out[-1][1].append(line)
    return out


def load_chaizi():
    rows = []
    with open(CHAIZI_TABLE, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 2 or len(parts[0]) != 1 or len(parts[1]) < 2:
                raise kqdata.InputError("%s:%d: not a character and its components" % (CHAIZI_TABLE, n))
            rows.append((parts[0], parts[1]))
    return rows


# ---- The mix ----------------------------------------------------------------

def mix_unigrams(lm_uni, essay, lp_counts, readings, weights=None):
    """{word: probability} over the words every character of which can be
    encoded, from the sources' shares weighted by weights (default the broad
    source_weight)."""
    weights = weights or PARAMS["source_weight"]
    sources = {}
    sources["libime"] = {w: 10 ** lp for w, (lp, _) in lm_uni.items()}
    total = sum(essay.values())
    sources["essay"] = {w: c / total for w, c in essay.items()}
    total = sum(lp_counts.values())
    sources["libpinyin"] = {w: c / total for w, c in lp_counts.items()}
    p = {}
    for name, table in sorted(sources.items()):
        lam = weights[name]
        for w, v in table.items():
            if readings.text_ok(w):
                p[w] = p.get(w, 0.0) + lam * v
    for c in readings.table:
        if c not in p:
            p[c] = PARAMS["char_floor"]
    total = sum(p.values())
    return {w: v / total for w, v in p.items()}


def segment(run, prob):
    """The most probable split of a run of text into words of prob; None
    when a character has none."""
    n, longest = len(run), PARAMS["max_length"]
    best, back = [0.0] + [math.inf] * n, [0] * (n + 1)
    for j in range(1, n + 1):
        for i in range(max(0, j - longest), j):
            p = prob.get(run[i:j], 0.0)
            if p > 0 and best[i] - math.log(p) < best[j]:
                best[j], back[j] = best[i] - math.log(p), i
    if best[n] == math.inf:
        return None
    out, j = [], n
    while j > 0:
        out.append(run[back[j]:j])
        j = back[j]
    return out[::-1]


def segment_runs(runs, prob):
    """The runs split by prob; a run with a character of no word is left out."""
    return [split for split in (segment(run, prob) for run in runs) if split]


def count_corpus(splits):
    """Word and pair counts of split runs."""
    words, pairs = collections.Counter(), collections.Counter()
    for split in splits:
        words.update(split)
        pairs.update(zip(split, split[1:]))
    return words, pairs


def count_spread_corpus(packages, min_packages, single_min_packages=0):
    """Word and pair counts of a corpus by package ([(package, split runs)]);
    a word or pair counts only when at least min_packages packages use it
    (a name of one story does not), a single character only when at least
    single_min_packages do."""
    words, pairs = collections.Counter(), collections.Counter()
    word_spread, pair_spread = collections.Counter(), collections.Counter()
    for _, splits in packages:
        w, p = count_corpus(splits)
        words.update(w)
        pairs.update(p)
        word_spread.update(w.keys())
        pair_spread.update(p.keys())
    def enough(k):
        return word_spread[k] >= (max(min_packages, single_min_packages) if len(k) == 1 else min_packages)
    return (collections.Counter({k: v for k, v in words.items() if enough(k)}),
            collections.Counter({k: v for k, v in pairs.items() if pair_spread[k] >= min_packages}))


def count_ends(splits):
    """Per word of split runs: how often it occurs, starts a run and ends
    one."""
    words, starts, ends = collections.Counter(), collections.Counter(), collections.Counter()
    for split in splits:
        words.update(split)
        starts[split[0]] += 1
        ends[split[-1]] += 1
    return words, starts, ends


def word_shift(t, shifts, compounds, last):
    """t's shift, or for a compound the shift of its longest last (last) or
    first word that has one: a compound ends as its last word and starts as
    its first."""
    shift = shifts.get(t)
    if shift is None and t in compounds:
        words = (t[i:] for i in range(1, len(t))) if last else (t[:i] for i in range(len(t) - 1, 0, -1))
        shift = next((shifts[w] for w in words if w in shifts), None)
    return shift


def end_shifts(words, ends, weight, prior, share=1.0):
    """{word: cost added to the sentence end after it (or its start)}:
    -weight x ln(share x P(end | word) / mean + 1 - share), P smoothed
    toward the mean share; at share 1, weight x ln(mean / P(end | word))."""
    total = sum(words.values())
    if weight <= 0 or not total:
        return {}
    mean = sum(ends.values()) / total
    return {w: -weight * math.log(share * (ends[w] + prior * mean) / (mean * (c + prior)) + 1 - share) / COST_LN
            for w, c in words.items()}


def mix_domain(prob, corpora):
    """prob with each corpus's words ((counts, weight) of corpora) taking
    its weight of it."""
    corpora = [(counts, lam, sum(counts.values())) for counts, lam in corpora]
    corpora = [(counts, lam, total) for counts, lam, total in corpora if total and lam > 0]
    rest = 1 - sum(lam for _, lam, _ in corpora)
    return {w: rest * p + sum(lam * counts.get(w, 0) / total for counts, lam, total in corpora)
            for w, p in prob.items()}


def is_variant_text(text):
    """Whether a character of text lies outside GB 2312 (a variant or
    traditional form: 妳 beside 你); letters and digits never do."""
    try:
        text.encode("gb2312")
        return False
    except UnicodeEncodeError:
        return True


def single_family(w, families):
    """Whether at most one source family lists the text w."""
    return sum(1 for f in families if w in f) <= 1


def thin_by_evidence(prob, families, single_share=1.0, variant_share=1.0, single_min=0.0):
    """prob without the phrases of two or more characters that only one
    source family lists and that are less probable than single_min, the
    other such phrases scaled by single_share, and those with a variant
    character by variant_share."""
    out = {}
    for w, p in prob.items():
        if len(w) > 1:
            if (single_share != 1.0 or single_min > 0.0) and single_family(w, families):
                if p < single_min:
                    continue
                p *= single_share
            if variant_share != 1.0 and is_variant_text(w):
                p *= variant_share
        out[w] = p
    return out


def listed_reading_weights(word, listed, libime_weights, rime):
    """{syllables tuple: weight} of a word's listed readings from the first
    source that weighs two or more of them (libime's P(reading | word),
    then pinyin_simp's weights), or None."""
    for table in ((libime_weights or {}).get(word), rime.get(word)):
        if not table:
            continue
        w = {tuple(s): table[tuple(s)] for s in listed if tuple(s) in table}
        if len(w) >= 2:
            if table is rime.get(word):
                return w if sum(w.values()) > 0 else None
            return {k: 10 ** v for k, v in w.items()}
    return None


def phrase_readings(word, libime_words, rime, readings, libime_weights=None):
    """[(syllables, share)] of a word: listed readings, else the default one.
    A word of two or more characters whose sources weigh its readings
    (受不了 shou'bu'liao against shou'bu'le) shares by those weights when
    word_reading_weights is on, else by its characters' reading shares."""
    listed = []
    candidates = libime_words.get(word, [])
    if word in rime:
        candidates = candidates + [list(s) for s in sorted(rime[word])]
    for syls in candidates:
        if syls not in listed and readings.encodes(word, syls):
            listed.append(syls)
    if len(word) == 1 and word in readings.table:
        listed = [[s] for s in readings.table[word]]
    if not listed:
        d = readings.default(word)
        if d is None or not readings.encodes(word, d):
            return []
        listed = [d]
    by_word = (listed_reading_weights(word, listed, libime_weights, rime)
               if len(word) > 1 and len(listed) > 1 and PARAMS["word_reading_weights"] else None)
    weights = []
    for syls in listed:
        if by_word is not None:
            weights.append(max(by_word.get(tuple(syls), 0.0), 1e-6 * max(by_word.values())))
            continue
        w = 1.0
        for c, s in zip(word, syls):
            w *= readings.char_share(c, s)
        weights.append(max(w, 1e-6))
    t = sum(weights)
    return [(syls, w / t) for syls, w in zip(listed, weights)]


def weighted_median(values):
    """Median of (value, weight) pairs by weight."""
    values = sorted(values)
    half = sum(w for _, w in values) / 2
    acc = 0.0
    for v, w in values:
        acc += w
        if acc >= half:
            return v
    return values[-1][0] if values else 0


def core_size_ok(nc, nb):
    """The core mapping reads C[(p Nc / Nb) x 900 / 1000 + 100] while
    p Nc / 1000 <= Nb: no per mille p may reach index 1000."""
    for p in range(1000):
        if p * nc // 1000 <= nb and (p * nc // nb) * 900 // 1000 + 100 > 999:
            return False
    return True


def backoff_penalties(lm_uni, c_bo):
    """{text: phi}: the cost of the language model's back-off after a word,
    -log of its back-off weight (never below 0); c_bo for a word it lacks
    (the dict's default)."""
    return {w: max(0.0, -bo * math.log(10) / COST_LN) for w, (_, bo) in lm_uni.items()}


def clamp_cost(v):
    """A stored cost or weight: rounded, within 1..65534."""
    return max(1, min(COST_MAX, int(round(v))))


def stored_unigram(w, phi, backoff):
    """The stored cost of a phrase of cost w whose back-off penalty is phi:
    the back-off mix then gives w + phi."""
    return clamp_cost((w + phi - MIX_BACKOFF * backoff) / MIX_BACKOFF_UNIGRAM)


def stored_pair(b, phi_first, phi_second, stored_second):
    """The stored weight of a pair whose target cost is b: the pair mix then
    gives b + phi(second) - phi(first); unclamped, as a float."""
    return (b + phi_second - phi_first - MIX_PAIR_UNIGRAM * stored_second) / MIX_PAIR


def stored_end_pair(phi, end, backoff):
    """The stored weight of a phrase's pair with the sentence end: the pair
    mix then gives K - phi, K = 0.8 END + 0.2 B being what the end costs
    after a phrase without one (whose phi is 0)."""
    k_end = MIX_BACKOFF_UNIGRAM * end + MIX_BACKOFF * backoff
    return clamp_cost((k_end - phi - MIX_PAIR_UNIGRAM * end) / MIX_PAIR)


# ---- Bigram pairs, computed in forked workers over shared state ------------

_PAIR_STATE = {}


def _pair_adder(keys, weights, gains):
    """add(first text, second text, ln P(second | first)): appends the pairs
    of every reading of the first and each reading of the second with
    enough share, with their stored weights and weighted gains over the
    back-off."""
    variants, firsts = _PAIR_STATE["variants"], _PAIR_STATE["firsts"]
    phi, ln_prob, compensate = _PAIR_STATE["phi"], _PAIR_STATE["ln_prob"], _PAIR_STATE["compensate"]

    def add(first, second, ln_p):
        # Against the back-off: ln P(x | a) - ln(bo(a) P(x)); reading shares cancel.
        delta = abs((ln_p - ln_prob[second]) / COST_LN + phi[first])
        for j, ln_share, below, above, stored in variants[second]:
            b = (-ln_p - ln_share) / COST_LN
            if compensate:
                b = stored_pair(b, phi[first], phi[second], stored)
            if below < b < above:
                continue
            w = clamp_cost(b)
            g = math.exp(ln_prob[first] + ln_p + ln_share) * delta
            for i, share in firsts[first]:
                keys.append(i << 20 | j)
                weights.append(w)
                gains.append(g * share)
    return add


def _lm_pairs(chunk):
    """Pairs of the language model's bigrams lo..hi: keys, weights, gains and
    the text pairs seen."""
    lo, hi = chunk
    prevs, curs, codes, qprob = _PAIR_STATE["lm"]
    text_id = _PAIR_STATE["text_id"]
    lm_tid = [text_id.get(w, -1) if w else -1 for w in _PAIR_STATE["lm_words"]]
    ln_code = [q * math.log(10) for q in qprob]
    keys, weights, gains, seen = array.array("Q"), array.array("H"), array.array("d"), array.array("Q")
    add = _pair_adder(keys, weights, gains)
    for k in range(lo, hi):
        a, b = lm_tid[prevs[k]], lm_tid[curs[k]]
        if a >= 0 and b >= 0:
            add(a, b, ln_code[codes[k]])
            seen.append(a << 20 | b)
    return keys, weights, gains, seen


def _lp_pairs(chunk):
    """Pairs of libpinyin's counts for the records lo..hi that the language
    model lacks (when libpinyin_pairs), and the sentence-begin pairs among
    them (when sentence_begin_pairs) as (line, target cost)."""
    lo, hi = chunk
    variants, lp_tid, seen_lm = _PAIR_STATE["variants"], _PAIR_STATE["lp_tid"], _PAIR_STATE["seen_lm"]
    d, min_hist = PARAMS["libpinyin_discount"], PARAMS["libpinyin_min_history"]
    keys, weights, gains, bos = array.array("Q"), array.array("H"), array.array("d"), []
    add = _pair_adder(keys, weights, gains)
    for first, total, seconds in _PAIR_STATE["lp"][lo:hi]:
        if total < min_hist:
            continue
        if first == LIBPINYIN_BOS:
            if not PARAMS["sentence_begin_pairs"]:
                continue
            for tok, count in seconds:
                t = lp_tid.get(tok, -1)
                if t >= 0 and count > d:
                    for j, ln_share, _, _, _ in variants[t]:
                        bos.append((j, t, -(math.log((count - d) / total) + ln_share) / COST_LN))
            continue
        a = lp_tid.get(first, -1)
        if a < 0 or not PARAMS["libpinyin_pairs"]:
            continue
        for tok, count in seconds:
            t = lp_tid.get(tok, -1)
            if t >= 0 and count > d and (a << 20 | t) not in seen_lm:
                add(a, t, math.log((count - d) / total))
    return keys, weights, gains, bos


def load_all(readings_path):
    """Every input, read in parallel (each loader is independent)."""
    loaders = {
        "libime_dict": functools.partial(load_libime_dict, True), "rime": load_rime_simp, "lm": load_libime_lm, "essay": load_essay,
        "libpinyin": load_libpinyin, "lp_bigrams": load_libpinyin_bigrams, "chaizi": load_chaizi,
        "corpus": load_corpus, "general": load_general_corpus,
    }
    if PARAMS["trigram_compounds"] > 0:
        loaders["trigrams"] = load_libime_trigrams
    with concurrent.futures.ProcessPoolExecutor(max_workers=len(loaders)) as pool:
        futures = {name: pool.submit(fn) for name, fn in loaders.items()}
        table = load_readings(readings_path)
        return table, {name: f.result() for name, f in futures.items()}


def trigram_compounds(base, lm_words, unigrams, lm_bigrams, trigrams, phi, c_bo, backoff, known):
    """Compound phrases of two base words (a, b) that carry the language
    model's trigrams: the new base lines (stored cost, text, pinyin, p), the
    new compounds' back-off penalties {text: phi(b)}, and the pairs to store
    [(compound text, x text, ln P(x | a b))]. A new compound line costs a's
    line then b's reading after a, so that without a pair of its own it
    costs what a then b cost; a compound the base holds as a word already
    (我在, which the model does not count) keeps its cost and takes the
    pairs. Last, the texts of the new compounds made as homophones of
    chosen ones, which serve sentences only."""
    lines = collections.defaultdict(list)
    for _, t, py, p in base:
        lines[t].append((p, py))
    total = {t: sum(p for p, _ in lst) for t, lst in lines.items()}
    tid = [w if w in lines else None for w in lm_words]
    prevs, curs, codes, qprob = lm_bigrams
    bigram = {}
    for a, b, code in zip(prevs, curs, codes):
        if tid[a] and tid[b]:
            bigram[a << 18 | b] = qprob[code]
    min_gain = math.log10(PARAMS["trigram_ratio"])
    single_gain = math.log10(PARAMS["trigram_single_ratio"])
    gains, cands = collections.defaultdict(float), collections.defaultdict(list)
    for a, b, x, lp in zip(*trigrams):
        ta, tb, tx = tid[a], tid[b], tid[x]
        if not (ta and tb and tx) or ta + tb in known or len(ta + tb) > PARAMS["max_length"]:
            continue
        bi_ab, bi_bx = bigram.get(a << 18 | b), bigram.get(b << 18 | x)
        if bi_ab is None or bi_bx is None or lp - bi_bx < (single_gain if len(ta + tb) == 2 else min_gain):
            continue
        g = total[ta] * 10 ** (bi_ab + lp) * (lp - bi_bx)
        gains[a << 18 | b] += g
        cands[a << 18 | b].append((g, tx, lp * math.log(10)))
    ranked = sorted(gains, key=lambda k: (-gains[k], tid[k >> 18], tid[k & 0x3FFFF]))
    chosen = ranked[:PARAMS["trigram_compounds"]]
    floor = PARAMS["pair_reading_share"]
    shortest, longest = PARAMS["trigram_lengths"]

    def readings(k):
        ta, tb = tid[k >> 18], tid[k & 0x3FFFF]
        return {pya + "'" + pyb for pa, pya in lines[ta] if pa >= floor * total[ta]
                for pb, pyb in lines[tb] if pb >= floor * total[tb]}
    share, namesake, wanted = PARAMS["trigram_homophone_share"], {}, {}
    if share is not None:
        # A compound's reading is not won by one of its texts for carrying
        # trigrams the others lack: every text of that reading whose
        # trigrams qualify (疼得 beside 疼的) is a compound too, when its
        # bigram mass is at least share of the chosen one's, at the chosen
        # readings only.
        mass = {k: total[tid[k >> 18]] * 10 ** bigram[k] for k in ranked}
        for k in chosen:
            for r in readings(k):
                if r not in wanted or mass[k] > wanted[r][0]:
                    wanted[r] = (mass[k], k)
        for k in ranked[len(chosen):]:
            if len(tid[k >> 18] + tid[k & 0x3FFFF]) > longest:
                continue
            best = max((wanted[r] for r in readings(k) if r in wanted), default=None)
            if best is not None and mass[k] >= share * best[0]:
                namesake[k] = tid[best[1] >> 18] + tid[best[1] & 0x3FFFF]
        chosen = chosen + [k for k in ranked[len(chosen):] if k in namesake]
    new_lines, new_phi, pairs, taken, homophones = [], {}, [], set(), set()
    for k in chosen:
        ta, tb = tid[k >> 18], tid[k & 0x3FFFF]
        if ta + tb in taken:  # 一个+人 beside 一+个人: the better split only
            continue
        taken.add(ta + tb)
        if ta + tb not in lines and not shortest <= len(ta + tb) <= longest:
            continue
        pairs.extend((g, ta + tb, tx, ln_p, namesake.get(k)) for g, tx, ln_p in cands[k])
        if ta + tb in lines:  # a word already (我在): its own cost, the pairs
            continue
        ln_ab = bigram[k] * math.log(10)
        new_phi[ta + tb] = phi.get(tb, c_bo)
        if k in namesake:
            homophones.add(ta + tb)
        for pa, pya in lines[ta]:
            if pa < floor * total[ta]:
                continue
            for pb, pyb in lines[tb]:
                if pb < floor * total[tb] or (k in namesake and pya + "'" + pyb not in wanted):
                    continue
                p = pa * math.exp(ln_ab) * pb / total[tb]
                cost = stored_unigram(cost_of(p), new_phi[ta + tb], backoff)
                new_lines.append((cost, ta + tb, pya + "'" + pyb, p))
    pairs = keep_within(pairs, PARAMS["trigram_pairs"])
    # Pairs into the new compounds: P(ab | p) = P(a | p) P(b | p a), P(b | a)
    # where the model lacks the trigram; largest gains over the back-off
    # first, as the split path has them through its pair (p, a).
    after = collections.defaultdict(list)
    for k in chosen:
        if tid[k >> 18] + tid[k & 0x3FFFF] in new_phi:
            after[k >> 18].append(k)
    trigram = {a << 36 | b << 18 | x: lp for a, b, x, lp in zip(*trigrams)}
    before = collections.defaultdict(list)
    for p, a, code in zip(prevs, curs, codes):
        if a in after and tid[p] and tid[p] + tid[a] not in new_phi:
            lp_pa, (_, bo_p), (lp_a, _) = qprob[code], unigrams[tid[p]], unigrams[tid[a]]
            before[a].append((total[tid[p]] * 10 ** lp_pa * abs(lp_pa - bo_p - lp_a), p, lp_pa))
    incoming = []
    for a, lst in before.items():
        lst.sort(key=lambda x: (-x[0], x[1]))
        for g, p, lp_pa in lst[:PARAMS["trigram_incoming_each"]]:
            for k in after[a]:
                lp = trigram.get(p << 36 | k, bigram[k])
                incoming.append((g * 10 ** lp, tid[p], tid[a] + tid[k & 0x3FFFF], (lp_pa + lp) * math.log(10),
                                 namesake.get(k)))
    pairs += keep_within(incoming, PARAMS["trigram_incoming"], reach=True)
    return new_lines, new_phi, pairs, homophones


def keep_within(pairs, n, reach=False):
    """The n largest-gain pairs (gain, first, second, ln P, namesake) of no
    namesake, and those of a homophone (its namesake a text) of at least
    the last kept one's gain, or with reach pairs into it from each first
    that has a kept pair into the namesake: a homophone's pairs go by the
    others' bar without displacing them, and it is reached from where its
    namesake is. Without the gain and the mark, largest gains first."""
    pairs.sort(key=lambda x: (-x[0], x[1], x[2]))
    kept = [x for x in pairs if not x[4]][:n]
    bar = kept[-1][0] if len(kept) == n and n else 0.0
    into = {(x[1], x[2]) for x in kept} if reach else set()
    out = kept + [x for x in pairs if x[4] and (x[0] >= bar or (x[1], x[4]) in into)]
    out.sort(key=lambda x: (-x[0], x[1], x[2]))
    return [x[1:4] for x in out]


def keep_by_gain(pairs, share):
    """The share of pairs ({key: (weight, gain)}) with the largest gains."""
    if share >= 1.0:
        return pairs
    n = int(round(len(pairs) * max(0.0, share)))
    ranked = sorted(pairs, key=lambda k: (-pairs[k][1], k))[:n]
    return {k: pairs[k] for k in ranked}


def generate(readings_path, out_dir, log=print):
    t0 = time.time()
    table, src = load_all(readings_path)
    libime_words, libime_chars, libime_word_weights = src["libime_dict"]
    rime = src["rime"]
    readings = Readings(table, libime_chars, rime_char_weights(rime))
    lm_words, lm_uni, lm_bigrams = src["lm"]
    essay = src["essay"]
    lp_tokens, lp_counts = src["libpinyin"]
    lp_bigrams = src["lp_bigrams"]
    chaizi = src["chaizi"]
    log("gen_builtin_dicts: inputs read in %.1f s" % (time.time() - t0))
    compensate = PARAMS["compensate_mix"]

    # Word probabilities, then phrases (word, reading) with theirs,
    # for the base (sentences) and the core (candidate lists).
    prob = mix_unigrams(lm_uni, essay, lp_counts, readings, PARAMS["base_source_weight"])
    # Each corpus is split once, for its counts and its clause ends.
    domain_splits = segment_runs(src["corpus"], prob)
    general_splits = [(package, segment_runs(runs, prob)) for package, runs in src["general"]]
    domain_words, domain_pairs = count_corpus(domain_splits)
    general_words, general_pairs = count_spread_corpus(general_splits, PARAMS["general_min_packages"],
                                                       PARAMS["general_single_min_packages"])
    end_shift, begin_shift = {}, {}
    if PARAMS["end_weight"] > 0 or PARAMS["begin_weight"] > 0:
        end_splits = {"domain": domain_splits, "general": [split for _, splits in general_splits for split in splits]}
        run_words, run_starts, run_ends = count_ends([split for name in PARAMS["end_corpora"]
                                                      for split in end_splits[name]])
        end_shift = end_shifts(run_words, run_ends, PARAMS["end_weight"], PARAMS["end_prior"], PARAMS["end_share"])
        begin_shift = end_shifts(run_words, run_starts, PARAMS["begin_weight"], PARAMS["end_prior"])
    prob = mix_domain(prob, [(domain_words, PARAMS["domain_weight"]), (general_words, PARAMS["general_weight"])])
    core_prob = mix_unigrams(lm_uni, essay, lp_counts, readings)
    families = (set(libime_words) | set(lm_uni), set(rime) | set(essay), set(lp_counts))
    prob = thin_by_evidence(prob, families, single_share=PARAMS["base_single_family_share"])
    core_prob = thin_by_evidence(core_prob, families, variant_share=PARAMS["variant_share"],
                                 single_min=PARAMS["single_family_min_prob"])
    listed = set(libime_words) | set(rime) | set(lm_uni) | set(lp_counts)
    phrases = []  # (probability, text, pinyin, core only, core probability)
    for w, p in prob.items():
        core_only = len(w) > 1 and w not in listed
        for syls, share in phrase_readings(w, libime_words, rime, readings, libime_word_weights):
            phrases.append((p * share, w, "'".join(syls), core_only, core_prob.get(w, 0.0) * share))
    phrases.sort(key=lambda x: (-x[0], x[1], x[2]))

    # The base: every single character reading, then the most
    # probable words that are not core-only; best first by stored cost.
    c_bo = weighted_median([(cost_of(10 ** bo), 10 ** lp) for lp, bo in lm_uni.values()])
    phi = backoff_penalties(lm_uni, c_bo)
    singles = [x for x in phrases if len(x[1]) == 1]
    words = [x for x in phrases if len(x[1]) > 1 and not x[3]]
    base = singles + words[:max(0, PARAMS["base_phrases"] - len(singles))]
    if compensate:
        backoff = PARAMS["backoff_cost"]
        base = [(stored_unigram(cost_of(p), phi.get(t, c_bo), backoff), t, py, p) for p, t, py, _, _ in base]
    else:
        base = [(cost_of(p), t, py, p) for p, t, py, _, _ in base]
    compound_phi, compound_pairs, homophones = {}, [], set()
    if compensate and PARAMS["trigram_compounds"] > 0:
        lines, compound_phi, compound_pairs, homophones = trigram_compounds(
            base, lm_words, lm_uni, lm_bigrams, src["trigrams"], phi, c_bo, backoff, set(lm_uni))
        base += lines
        phi = dict(phi, **compound_phi)
    base.sort(key=lambda x: (x[0], x[1], x[2]))
    nb = len(base)

    # The core: the base and the next most probable phrases by the
    # core's mix, which gives every frequency.
    in_base = {(t, py) for _, t, py, _ in base}
    core_of = {(t, py): cp for _, t, py, _, cp in phrases}
    rest = sorted(((cp, t, py) for _, t, py, _, cp in phrases if (t, py) not in in_base and cp > 0),
                  key=lambda x: (-x[0], x[1], x[2]))
    share, sentence_only = PARAMS["trigram_core_share"], PARAMS["trigram_sentence_only_length"]
    core = [(core_of[(t, py)] if t not in compound_phi else core_of.get((t, py), p * share), t, py)
            for _, t, py, p in base
            if not (t in compound_phi and (len(t) <= sentence_only or t in homophones) and (t, py) not in core_of)]
    nc = min(PARAMS["core_phrases"], len(core) + len(rest))
    while not core_size_ok(nc, nb):
        nc -= 1
    core += rest[:nc - len(core)]
    core = [(max(1, int(round(p * PARAMS["frequency_scale"]))), t, py) for p, t, py in core]
    core.sort(key=lambda x: (-x[0], x[1], x[2]))
    core_freqs = [f for f, _, _ in core]

    # The base constants: end, default and back-off costs, the common and
    # context frequencies.
    lp_total = sum(lp_counts.values())
    bos = [x for x in lp_bigrams if x[0] == LIBPINYIN_BOS]
    beyond = sorted(cost_of(f / PARAMS["frequency_scale"]) for f in core_freqs[nb:]) or [COST_MAX]
    default_cost = beyond[len(beyond) // 2]
    c_w = weighted_median([(c, p) for c, _, _, p in base])
    if compensate:
        end_cost = PARAMS["end_cost"]
        default_cost = stored_unigram(default_cost, c_bo, backoff)
    else:
        end_cost = cost_of(bos[0][1] / lp_total) if bos else cost_of(0.1)
        backoff = int(round(c_w + PARAMS["backoff_spread"] * c_bo))
    common = core_freqs[min(nb, nc - 1)]
    context = core_freqs[min(nc - 1, int(nc * PARAMS["context_rank"]))]
    constants = {0: end_cost, 1: default_cost, 3: backoff, 4: common, 5: context}

    # Bigram pairs between base phrases, keyed first line << 20 |
    # second line. A second phrase's pair weight is -log of P(text | first)
    # x its reading's share (compensated for the mix when compensate_mix);
    # a pair is kept when it moves the mixed cost away from the back-off cost
    # by the margin.
    text_id, variants = {}, []  # per text: [(line, ln share, keep below, keep above, stored cost)]
    margin = PARAMS["pair_margin"]
    for i, (c, t, py, p) in enumerate(base):
        if t not in text_id:
            text_id[t] = len(variants)
            variants.append([])
        variants[text_id[t]].append((i, c, p))
    firsts, ln_prob, text_phi = [], [], []
    for t, k in text_id.items():
        lst = variants[k]
        total = sum(p for _, _, p in lst)
        firsts.append([(i, p / total) for i, _, p in lst])
        ln_prob.append(math.log(total))
        text_phi.append(phi.get(t, c_bo))
        variants[k] = [(i, math.log(p / total), (0.6 * c + 0.2 * backoff - margin) / 0.8,
                        (0.6 * c + 0.2 * backoff + margin) / 0.8, c)
                       for i, c, p in lst if p / total >= PARAMS["pair_reading_share"]]
    _PAIR_STATE.update(variants=variants, firsts=firsts, lm=lm_bigrams, lm_words=lm_words, text_id=text_id,
                       lp=lp_bigrams, lp_tid={tok: text_id[t] for tok, t in lp_tokens.items()
                               if t in text_id and t not in compound_phi},
                       phi=text_phi, ln_prob=ln_prob, compensate=compensate)
    workers = max(1, min(6, os.cpu_count() or 1))
    n_lm = len(lm_bigrams[0])
    lm_chunks = [(k * n_lm // workers, (k + 1) * n_lm // workers) for k in range(workers)]
    lp_chunks = [(k * len(lp_bigrams) // workers, (k + 1) * len(lp_bigrams) // workers) for k in range(workers)]
    ctx = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers, mp_context=ctx) as pool:
        lm_parts = list(pool.map(_lm_pairs, lm_chunks))
        seen_lm = set()
        for _, _, _, seen in lm_parts:
            seen_lm.update(seen)
        _PAIR_STATE["seen_lm"] = seen_lm
    # A new pool, forked after seen_lm exists.
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers, mp_context=ctx) as pool:
        lp_parts = list(pool.map(_lp_pairs, lp_chunks))
    pairs = {}
    for keys, weights, gains, _ in lm_parts:
        pairs.update(zip(keys, zip(weights, gains)))
    from_lm = len(pairs)
    # The corpora's pairs the model lacks, the message corpus's first.
    added = {}
    for name, words, corpus_pairs in (("domain", domain_words, domain_pairs),
                                      ("general", general_words, general_pairs)):
        before = len(pairs)
        if PARAMS[name + "_pairs"]:
            keys, weights, gains = array.array("Q"), array.array("H"), array.array("d")
            add = _pair_adder(keys, weights, gains)
            d, min_hist = PARAMS[name + "_discount"], PARAMS[name + "_min_history"]
            for (a, b), count in sorted(corpus_pairs.items()):
                ta, tb = text_id.get(a), text_id.get(b)
                if (ta is not None and tb is not None and count > d and words[a] >= min_hist and
                        (ta << 20 | tb) not in seen_lm):
                    add(ta, tb, math.log((count - d) / words[a]))
            for k, w, g in zip(keys, weights, gains):
                pairs.setdefault(k, (w, g))
        added[name] = len(pairs) - before
    from_domain, from_general = added["domain"], added["general"]
    bos_pairs = {}
    for keys, weights, gains, bos in lp_parts:
        for k, w, g in zip(keys, weights, gains):
            pairs.setdefault(k, (w, g))
        for j, t, b in bos:
            if compensate:
                b = stored_pair(b, 0.0, text_phi[t], base[j][0])
            bos_pairs.setdefault(j, clamp_cost(b))
    if compensate and begin_shift:
        for j, (c, t, _, p) in enumerate(base):
            shift = word_shift(t, begin_shift, compound_phi, last=False)
            if j not in bos_pairs and shift and abs(shift) >= 1.0:
                bos_pairs[j] = clamp_cost(stored_pair(cost_of(p) + shift, 0.0, text_phi[text_id[t]], c))
    from_lp = len(pairs) - from_lm - from_domain - from_general
    pairs = keep_by_gain(pairs, PARAMS["pair_share"])
    # The compounds' trigram pairs, beside the pruned ones.
    keys, weights, gains = array.array("Q"), array.array("H"), array.array("d")
    add = _pair_adder(keys, weights, gains)
    for first, second, ln_p in compound_pairs:
        add(text_id[first], text_id[second], ln_p)
    from_trigrams = len(pairs)
    for k, w in zip(keys, weights):
        pairs.setdefault(k, (w, 0.0))
    from_trigrams = len(pairs) - from_trigrams
    # The sentence end: with compensation x pays K - phi(x), K the back-off
    # the end costs after a phrase without a pair.
    eos_pairs = {}
    if compensate:
        for j, (_, t, _, _) in enumerate(base):
            shift = word_shift(t, end_shift, compound_phi, last=True)
            phi_t = text_phi[text_id[t]] - (shift or 0.0)
            if phi_t >= 1.0 or (shift and abs(phi_t) >= 1.0):
                eos_pairs[j] = stored_end_pair(phi_t, end_cost, backoff)
    # Pairs grouped by first line, seconds by line, then <BOS>, then <EOS>.
    keys = sorted(pairs)
    bos_keys, eos_keys = sorted(bos_pairs), sorted(eos_pairs)
    columns = (array.array("I", [k >> 20 for k in keys] + [BIGRAM_BOS] * len(bos_keys) + eos_keys),
               array.array("I", [k & 0xFFFFF for k in keys] + bos_keys + [BIGRAM_EOS] * len(eos_keys)),
               array.array("I", [pairs[k][0] for k in keys] + [bos_pairs[j] for j in bos_keys] +
                           [eos_pairs[j] for j in eos_keys]))
    n_pairs = len(columns[0])

    # Components: each part with its default reading; the most
    # common characters first.
    chaizi_rows = []
    for ch, parts in chaizi:
        if ch not in table or not all(c in table for c in parts):
            continue
        chaizi_rows.append((-core_prob.get(ch, 0.0), ch, parts))
    chaizi_rows.sort()
    chaizi_lines = ["%s\t%s\t%s\t%s\n" % (parts, "'".join(table[c][0] for c in parts), ch, table[ch][0])
                    for _, ch, parts in chaizi_rows]

    # Output.
    os.makedirs(out_dir, exist_ok=True)
    kqdata.write_file(out_dir, "base.tsv", "".join("%s\t%s\t%d\n" % (t, py, c) for c, t, py, _ in base))
    kqdata.write_file(out_dir, "core.tsv", "".join("%s\t%s\t%d\n" % (t, py, f) for f, t, py in core))
    with open(os.path.join(out_dir, "bigram.bin.tmp"), "wb") as f:
        f.write(struct.pack("<I", n_pairs))
        for col in columns:
            if sys.byteorder != "little":
                col.byteswap()
            col.tofile(f)
    os.replace(os.path.join(out_dir, "bigram.bin.tmp"), os.path.join(out_dir, "bigram.bin"))
    kqdata.write_file(out_dir, "chaizi.tsv", "".join(chaizi_lines))
    params = ["date\t-\t%d" % PARAMS["date"]] + ["param\t%d\t%d" % (k, v) for k, v in sorted(constants.items())]
    kqdata.write_file(out_dir, "params.tsv", "".join(r + "\n" for r in params))
    costs = [c for c, _, _, _ in base]
    pair_weights = sorted(columns[2])
    stats = [
        "base phrases %d (single-character readings %d), cost %d..%d" % (nb, len(singles), min(costs), max(costs)),
        "core phrases %d, frequency %d..%d" % (nc, core_freqs[-1], core_freqs[0]),
        "bigram pairs %d (language model %d, corpus %d, general corpus %d and libpinyin %d, %d kept; "
        "sentence begin %d, sentence end %d), weight %d..%d, median %d" % (
            n_pairs, from_lm, from_domain, from_general, from_lp, len(pairs), len(bos_pairs), len(eos_pairs),
            pair_weights[0], pair_weights[-1], pair_weights[len(pair_weights) // 2]),
        "corpus %d words (%d distinct), %d pairs, weight %g" % (
            sum(domain_words.values()), len(domain_words), len(domain_pairs), PARAMS["domain_weight"]),
        "general corpus %d words (%d distinct), %d pairs, weight %g" % (
            sum(general_words.values()), len(general_words), len(general_pairs), PARAMS["general_weight"]),
        "component entries %d of %d decompositions" % (len(chaizi_lines), len(chaizi)),
        "constants: sentence end %d, default %d, back-off %d (median cost %d, median back-off %d), "
        "common frequency %d, context frequency %d" % (end_cost, default_cost, backoff, c_w, c_bo, common, context),
        "character readings decided by %s" % ", ".join(
            "%s %d" % (k, v) for k, v in sorted(collections.Counter(readings.decided.values()).items())),
    ]
    if compound_phi:
        stats.insert(3, "trigram compounds %d (%d phrases), %d pairs" % (
            len(compound_phi), sum(1 for _, t, _, _ in base if t in compound_phi), from_trigrams))
    kqdata.write_file(out_dir, "stats.txt", "".join(s + "\n" for s in stats))
    for line in stats:
        log("gen_builtin_dicts: " + line)
    log("gen_builtin_dicts: done in %.1f s" % (time.time() - t0))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--readings", required=True, help="output of kqdictgen readings")
    ap.add_argument("--out", required=True, help="folder for the .tsv files")
    ap.add_argument("--set", action="append", default=[], metavar="KEY=JSON",
                    help="replace one PARAMS entry, for measuring a lever without editing the file")
    ap.add_argument("--corpus", metavar="FILE", help="a message corpus in place of the committed one")
    ap.add_argument("--general", metavar="FILE", help="a general corpus in place of the committed one")
    args = ap.parse_args()
    global CORPUS, GENERAL_CORPUS
    CORPUS = args.corpus or CORPUS
    GENERAL_CORPUS = args.general or GENERAL_CORPUS
    for item in args.set:
        key, _, value = item.partition("=")
        if key not in PARAMS:
            print("gen_builtin_dicts: no parameter %s" % key, file=sys.stderr)
            return 2
        try:
            PARAMS[key] = json.loads(value)
        except ValueError:
            print("gen_builtin_dicts: %s is not JSON" % value, file=sys.stderr)
            return 2
    problems = check_inputs()
    for tool in ("libime_pinyindict", "opencc", "db5.3_dump"):
        if not shutil.which(tool):
            problems.append("program %s is missing" % tool)
    if problems:
        for p in problems:
            print("gen_builtin_dicts: %s (scripts/setup installs the inputs)" % p, file=sys.stderr)
        return 1
    try:
        generate(args.readings, args.out)
    except (kqdata.InputError, OSError) as e:
        print("gen_builtin_dicts: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
