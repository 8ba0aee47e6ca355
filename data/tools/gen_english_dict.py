#!/usr/bin/env python3
"""Generates the sources of the English dictionaries from open data.

Writes into --out (the build tree's data/dicts/english), for kqendict write:
  words.tsv       word, cost in search modes 0 and 1, cost in mode 2 (0: not
                  a word there); sorted by the word's bytes
  pairs.tsv       first word, second word, pair cost; by first word, then cost
  correction.tsv  the corrector's costs: delete/insert LETTER COST and
                  replace TYPED READ COST lines
  stats.txt       counts of every step

Sources (Debian packages, versions pinned in kqdata.ENGLISH_INPUTS):
  scowl               SCOWL's english and american lists of words, upper
                      (proper nouns and I, kept capitalised), contractions and
                      abbreviations (UTF-8 text, one word a line); its
                      own permissive notice
  pocketsphinx-en-us  en-us.lm.bin, a trie language model read here by our own
                      reader (below): lower-case unigram and bigram log
                      probabilities; BSD-2-Clause
  data/lists/emails.txt  the project's mail domains, as "@domain" words

Costs are u8 1..254 from one linear map of -log10 p (PARAMS); a pair's cost
is -log10 P(second | first) on the same map, so the splitter can put it in
place of the second word's mode-2 cost. A word the language model lacks gets
a default cost by its SCOWL size. Everything is deterministic: no dates, no
hashing order. Python 3 standard library, no network; rerun through the build
(data/CMakeLists.txt) or by hand:

  gen_english_dict.py --out DIR [--scowl DIR] [--lm FILE] [--emails FILE]

A line or a structure it does not understand stops it with the file and line
(or offset), and nothing is written.
"""

import argparse
import math
import os
import struct
import sys
from collections import defaultdict

import kqdata

# Hand-tuned constants; the kernel's accuracy tunes them.
PARAMS = {
    # cost = round(scale * -log10 p + offset), clamped to 1..254
    "cost_scale": 34.0,
    "cost_offset": -30.0,
    # the largest SCOWL size of the words of modes 0/1 and of mode 2
    "size_words": 70,
    "size_split": 50,
    # the only single-letter words a sentence splits into
    "split_letters": ("a", "I"),
    # a word the language model lacks, by its SCOWL size (the first size at
    # or above the word's)
    "default_cost": ((10, 120), (20, 140), (35, 160), (40, 170), (50, 180), (55, 190), (60, 200), (70, 215)),
    # a capitalised word whose small form is a word too pays this on top,
    # so "will" comes before "Will" for typed "will"
    "capital_shadow": 40,
    # a possessive the model lacks costs at least its word's cost and this,
    # so "abbreviation" comes before "abbreviation's"
    "possessive_shadow": 20,
    # mail domains: the list's first costs this, each next one step more
    "mail_first": 30,
    "mail_step": 2,
    # pairs: a word's best followers are always kept (following words show
    # at most 32); further pairs only when cheaper than the second word's
    # mode-2 cost, the best gains first, up to the maximum
    "followers": 32,
    "max_pairs": 1000000,
    # corrector: cost = round(base + scale * -log10 share) of a letter's
    # share of the letters of the words of modes 0/1, clamped to 1..254
    "insert_base": 30.0,
    "insert_scale": 40.0,
    "delete_base": 80.0,
    "delete_scale": 40.0,
}

# Letters typed for one another beyond keyboard neighbours (which the search
# adds itself): (typed, read as, cost). Each holds both ways unless a second
# line says otherwise. Substitutions not listed are not allowed (200).
CONFUSIONS = [
    ("c", "k", 100), ("c", "s", 110), ("s", "z", 110), ("i", "y", 110),
    ("a", "e", 120), ("e", "i", 120), ("o", "u", 130), ("i", "o", 140),
    ("a", "o", 140), ("m", "n", 110), ("b", "p", 130), ("d", "t", 130),
    ("g", "j", 130), ("v", "w", 130), ("f", "v", 140), ("q", "k", 120),
    ("x", "z", 140), ("u", "w", 150),
    # vowels for one another, and consonants misspelt for one another
    ("a", "i", 150), ("a", "u", 150), ("e", "o", 150), ("e", "u", 150),
    ("i", "u", 150), ("c", "t", 140), ("s", "t", 150), ("l", "r", 150),
    ("c", "g", 150), ("g", "k", 150),
]
REPLACE_NONE = 200

SCOWL_SPELLINGS = ("english", "american")
SCOWL_KINDS = ("words", "upper", "contractions", "abbreviations")
WORD_MAX = 31           # the search looks at no more than 31 characters
LOG10_BASE = math.log10(1.0001)  # the model's values are logs to base 1.0001
CHARS = frozenset("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'-@.0123456789")


def cost_of(log10p):
    c = int(round(PARAMS["cost_scale"] * -log10p + PARAMS["cost_offset"]))
    return max(1, min(254, c))


def default_cost(size):
    for top, cost in PARAMS["default_cost"]:
        if size <= top:
            return cost
    raise kqdata.InputError("no default cost for SCOWL size %d" % size)


# ---- SCOWL ------------------------------------------------------------------

def scowl_files(folder, top):
    """[(size, path)] of the lists read, smallest size first."""
    out = []
    for name in sorted(os.listdir(folder)):
        stem, _, size = name.rpartition(".")
        spelling, _, kind = stem.partition("-")
        if spelling in SCOWL_SPELLINGS and kind in SCOWL_KINDS and size.isdigit() and int(size) <= top:
            out.append((int(size), os.path.join(folder, name)))
    if not out:
        raise kqdata.InputError("%s: no SCOWL lists" % folder)
    return sorted(out)


def load_scowl(folder, stats):
    """{word: smallest SCOWL size} of the words made of the 66 characters."""
    words = {}
    dropped = set()
    for size, path in scowl_files(folder, PARAMS["size_words"]):
        with open(path, "rb") as f:
            for n, raw in enumerate(f, 1):
                if not raw.endswith(b"\n"):
                    raise kqdata.InputError("%s:%d: the last line has no end" % (path, n))
                try:
                    word = raw[:-1].decode("utf-8")
                except UnicodeDecodeError:
                    raise kqdata.InputError("%s:%d: not UTF-8" % (path, n)) from None
                if not word or any(c.isspace() for c in word) or any(ord(c) < 32 or ord(c) == 127 for c in word):
                    raise kqdata.InputError("%s:%d: not one word" % (path, n))
                if not set(word) <= CHARS or len(word) > WORD_MAX:
                    dropped.add(word)
                    continue
                if word not in words or size < words[word]:
                    words[word] = size
        stats.append("scowl %s: %d words so far" % (os.path.basename(path), len(words)))
    stats.append("scowl: %d words, %d dropped (a character outside the 66 codes, or longer than %d)"
                 % (len(words), len(dropped), WORD_MAX))
    return words, len(dropped)


# ---- The pocketsphinx trie language model ------------------------------------
#
# Layout of en-us.lm.bin (little-endian):
#   "Trie Language Model", u8 order, order x u32 counts, i32 quantisation (1)
#   per order 2..N-1: 65536 f32 probabilities, 65536 f32 back-offs; order N:
#   65536 f32 probabilities
#   unigrams: (count1 + 1) x {f32 log prob, f32 back-off, u32 first bigram}
#   bigrams, bit-packed, (count2 + 1) entries of: word (bits of the largest
#   word id), 16-bit back-off index, 16-bit probability index, first-trigram
#   pointer (bits of count3); then 8 bytes
#   trigrams (not read), 8 bytes, then i32 byte length and the words, each
#   ended by a 0 byte
# The bigrams under unigram u name the word before u: they give P(u | word).
# Log values are to base 1.0001.

LM_MAGIC = b"Trie Language Model"


def _bits(n):
    b = 0
    while (1 << b) <= n:
        b += 1
    return b


class LanguageModel:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if not d.startswith(LM_MAGIC):
            raise self.error(0, "not a trie language model")
        o = len(LM_MAGIC)
        order = d[o]
        if order != 3:
            raise self.error(o, "order %d, not 3" % order)
        o += 1
        self.counts = struct.unpack_from("<3I", d, o)
        o += 12
        quant = struct.unpack_from("<i", d, o)[0]
        if quant != 1:
            raise self.error(o, "quantisation %d, not 16-bit" % quant)
        o += 4
        self.bigram_prob = struct.unpack_from("<65536f", d, o + 0)
        o += 3 * 65536 * 4
        n1, n2, n3 = self.counts
        self.unigrams = o
        o += 12 * (n1 + 1)
        self.word_bits = _bits(n1)
        self.next_bits = _bits(n3)
        self.entry_bits = self.word_bits + 32 + self.next_bits
        self.bigrams = o
        o += ((n2 + 1) * self.entry_bits + 7) // 8 + 8
        o += ((n3 + 1) * (self.word_bits + 16) + 7) // 8 + 8
        if o + 4 > len(d):
            raise self.error(o, "the word list is missing")
        length = struct.unpack_from("<i", d, o)[0]
        if o + 4 + length != len(d) or length <= 0 or d[-1] != 0:
            raise self.error(o, "the word list does not end the file")
        words = d[o + 4:-1].split(b"\0")
        if len(words) != n1:
            raise self.error(o, "%d words for %d unigrams" % (len(words), n1))
        self.words = [w.decode("latin-1") for w in words]
        records = struct.unpack_from("<" + "ffI" * (n1 + 1), d, self.unigrams)
        self.log10p = [records[3 * i] * LOG10_BASE for i in range(n1)]
        nexts = records[2::3]
        self.first_bigram = nexts
        for i in range(n1):
            if nexts[i] > nexts[i + 1]:
                raise self.error(self.unigrams + 12 * i, "bigram ranges out of order")
        if nexts[n1] > n2:
            raise self.error(self.unigrams + 12 * n1, "bigram range past the bigrams")

    def error(self, offset, what):
        return kqdata.InputError("%s: offset %d: %s" % (self.path, offset, what))

    def bigrams_of(self, u):
        """[(previous word id, log10 P(u | previous))] under unigram u."""
        d, base = self.data, self.bigrams
        wb, eb = self.word_bits, self.entry_bits
        wmask = (1 << wb) - 1
        out = []
        for k in range(self.first_bigram[u], self.first_bigram[u + 1]):
            pos = k * eb
            v = int.from_bytes(d[base + (pos >> 3):base + (pos >> 3) + 9], "little") >> (pos & 7)
            w = v & wmask
            q = (v >> (wb + 16)) & 0xFFFF
            if w >= self.counts[0]:
                raise self.error(base + (pos >> 3), "bigram word %d out of range" % w)
            out.append((w, self.bigram_prob[q] * LOG10_BASE))
        return out


# ---- Mail domains -------------------------------------------------------------

def load_emails(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            word = "@" + line
            if not set(word) <= CHARS or "@" in line or len(word) > WORD_MAX or "." not in line:
                raise kqdata.InputError("%s:%d: not a mail domain" % (path, n))
            if word in out:
                raise kqdata.InputError("%s:%d: listed twice" % (path, n))
            out.append(word)
    return out


# ---- Generation -------------------------------------------------------------

def correction_lines(words):
    """The corrector's costs from the letters of the words of modes 0/1."""
    counts = [0] * 26
    for w in words:
        for c in w.lower():
            if "a" <= c <= "z":
                counts[ord(c) - 97] += 1
    total = sum(counts)
    lines = []
    for kind in ("delete", "insert"):
        base, scale = PARAMS[kind + "_base"], PARAMS[kind + "_scale"]
        for i in range(26):
            share = max(counts[i], 1) / total
            cost = max(1, min(254, int(round(base + scale * -math.log10(share)))))
            lines.append("%s\t%s\t%d" % (kind, chr(97 + i), cost))
    replace = {}
    for typed, read, cost in CONFUSIONS:
        for a, b in ((typed, read), (read, typed)):
            if (a, b) in replace:
                raise kqdata.InputError("confusion %s/%s listed twice" % (a, b))
            if not (cost < REPLACE_NONE and a != b):
                raise kqdata.InputError("confusion %s/%s: cost %d" % (a, b, cost))
            replace[(a, b)] = cost
    for (a, b), cost in sorted(replace.items()):
        lines.append("replace\t%s\t%s\t%d" % (a, b, cost))
    return lines


def generate(scowl, lm_path, emails_path):
    stats = []
    sizes, dropped = load_scowl(scowl, stats)
    mails = load_emails(emails_path)
    lm = LanguageModel(lm_path)
    stats.append("language model: %d unigrams, %d bigrams" % (lm.counts[0], lm.counts[1]))
    lm_index = {}
    for i, w in enumerate(lm.words):
        lm_index.setdefault(w.lower(), i)

    # Costs of the words of modes 0/1 and 2.
    lower_words = {w for w in sizes if w == w.lower()}
    cost01, cost2 = {}, {}
    from_lm = 0
    model_cost = {}
    for w in sizes:
        i = lm_index.get(w.lower())
        if i is not None:
            model_cost[w] = cost_of(lm.log10p[i])
    shadowed = 0
    for w, size in sizes.items():
        if w in model_cost:
            c = model_cost[w]
            from_lm += 1
        else:
            c = default_cost(size)
            stem = w[:-2] if w.endswith("'s") else None
            if stem in sizes:
                floor = (model_cost.get(stem) or default_cost(sizes[stem])) + PARAMS["possessive_shadow"]
                if floor > c:
                    c, shadowed = min(254, floor), shadowed + 1
        if w != w.lower() and w.lower() in lower_words:
            c = min(254, c + PARAMS["capital_shadow"])
        cost01[w] = c
        if size <= PARAMS["size_split"] and (len(w) > 1 or w in PARAMS["split_letters"]):
            cost2[w] = c
    stats.append("costs: %d from the language model, %d by SCOWL size (%d possessives behind their words)"
                 % (from_lm, len(sizes) - from_lm, shadowed))
    for rank, w in enumerate(mails):
        cost01[w] = min(254, PARAMS["mail_first"] + rank * PARAMS["mail_step"])
    stats.append("mail domains: %d" % len(mails))

    # Pairs, by the model's words in lower case to every trie word spelt so.
    variants = defaultdict(list)
    for w in sizes:
        variants[w.lower()].append(w)
    for v in variants.values():
        v.sort()
    candidates = defaultdict(list)  # first -> [(cost, second)]
    seen = 0
    for u, second_lower in enumerate(lm.words):
        seconds = variants.get(second_lower)
        if not seconds:
            continue
        for w, log10p in lm.bigrams_of(u):
            firsts = variants.get(lm.words[w])
            if not firsts:
                continue
            seen += 1
            c = cost_of(log10p)
            for f in firsts:
                for s in seconds:
                    candidates[f].append((c, s))
    kept, extra = [], []
    for f, lst in candidates.items():
        lst.sort()
        for k, (c, s) in enumerate(lst):
            if k < PARAMS["followers"]:
                kept.append((f, s, c))
            elif s in cost2 and c < cost2[s]:
                extra.append((cost2[s] - c, f, s, c))
    room = max(0, PARAMS["max_pairs"] - len(kept))
    extra.sort(key=lambda e: (-e[0], e[1], e[2]))
    kept += [(f, s, c) for _, f, s, c in extra[:room]]
    kept.sort(key=lambda p: (p[0].encode(), p[2], p[1].encode()))
    stats.append("pairs: %d of the model between dictionary words, %d kept (%d best followers, %d more of %d cheaper "
                 "than the second word's split cost)" % (seen, len(kept), len(kept) - min(room, len(extra)),
                                                         min(room, len(extra)), len(extra)))

    words_lines = ["%s\t%d\t%d" % (w, cost01[w], cost2.get(w, 0)) for w in sorted(cost01, key=lambda w: w.encode())]
    pair_lines = ["%s\t%s\t%d" % p for p in kept]
    hist = defaultdict(int)
    for w in cost01:
        hist[cost01[w] // 32] += 1
    stats.append("word costs by 32: " + " ".join("%d-%d:%d" % (b * 32, b * 32 + 31, hist[b]) for b in sorted(hist)))
    stats.append("words: %d in modes 0/1, %d in mode 2, %d dropped" % (len(cost01), len(cost2), dropped))
    return {
        "words.tsv": "\n".join(words_lines) + "\n",
        "pairs.tsv": "\n".join(pair_lines) + "\n",
        "correction.tsv": "\n".join(correction_lines(sizes)) + "\n",
        "stats.txt": "\n".join(stats) + "\n",
    }


def check_inputs():
    problems = []
    for package, (version, _) in sorted(kqdata.ENGLISH_INPUTS.items()):
        have = kqdata.installed_version(package)
        if have != version:
            problems.append("Debian package %s is %s, the dictionaries are made from %s"
                            % (package, have or "missing", version))
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", required=True, help="folder for the generated sources")
    ap.add_argument("--scowl", help="SCOWL's folder (default: the Debian package's; no version check)")
    ap.add_argument("--lm", help="the language model (default: the Debian package's; no version check)")
    ap.add_argument("--emails", default=os.path.join(kqdata.ROOT_DIR, "data", "lists", "emails.txt"))
    args = ap.parse_args()
    if not args.scowl and not args.lm:
        problems = check_inputs()
        if problems:
            for p in problems:
                print("gen_english_dict: %s (scripts/setup installs the inputs)" % p, file=sys.stderr)
            return 1
    try:
        files = generate(args.scowl or kqdata.SCOWL_DIR, args.lm or kqdata.POCKETSPHINX_LM, args.emails)
        os.makedirs(args.out, exist_ok=True)
        for name in sorted(files):
            kqdata.write_file(args.out, name, files[name])
    except (kqdata.InputError, OSError, struct.error) as e:
        print("gen_english_dict: %s" % e, file=sys.stderr)
        return 1
    sys.stdout.write(files["stats.txt"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
