#!/usr/bin/env python3
"""Converts a few syllable strings with the built-in dictionaries' content,
as a guard on the mix: base costs and bigram weights decide every sentence.

Reads what gen_builtin_dicts.py wrote (base.tsv, bigram.bin, params.tsv) and
finds the cheapest segmentation of each case with the engine's weights: a
phrase after another costs 0.2 w + 0.8 b with a stored pair of weight b, else
0.8 w + 0.2 B (B the bigram back-off); the first phrase pays its cost after
<BOS>, the sentence end (w the end cost) its cost after the last phrase, by
the same rule. Splitting keys into syllables is the engine's work, so the
cases come split.

The two-character compounds that serve sentences only are checked against
the core (core.tsv): in the base, not in the core.

Usage: check_sentences.py DIR    exit 0 when every case converts as expected
"""

import array
import os
import struct
import sys

# Syllables ("'" between) and the sentence they must convert to.
CASES = [
    ("jin'tian'tian'qi'hen'hao", "今天天气很好"),
    ("wo'ai'bei'jing'tian'an'men", "我爱北京天安门"),
    ("zhong'hua'ren'min'gong'he'guo", "中华人民共和国"),
    ("wo'men'yi'qi'qu'chi'fan", "我们一起去吃饭"),
    ("ta'shi'yi'ge'hao'ren", "他是一个好人"),
    ("zhe'ge'wen'ti'hen'nan", "这个问题很难"),
    ("ming'tian'hui'xia'yu", "明天会下雨"),
    ("ta'men'zai'xue'xiao'xue'xi", "他们在学校学习"),
    ("zhong'guo'de'jing'ji'fa'zhan'hen'kuai", "中国的经济发展很快"),
    ("qing'ba'men'guan'shang", "请把门关上"),
    ("wo'yao'qu'yin'hang'qu'qian", "我要去银行取钱"),
    ("yin'hang'hang'zhang", "银行行长"),
    ("shi'jie'shang'zui'gao'de'shan", "世界上最高的山"),
    ("ta'zai'chang'ge", "他在唱歌"),
    # Only the model's trigrams, carried by three-character phrases and
    # the pairs of words, tell these (那时, 我再往上, 生命).
    ("wo'ji'de'na'shi'qu'nian'xia'tian", "我记得那是去年夏天"),
    ("wo'zai'wang'shang'shua'dao'yi'ge", "我在网上刷到一个"),
    ("zhe'yang'de'yi'fen'sheng'ming'ti'gong'le", "这样的一份声明提供了"),
    # Two single characters' trigrams (洗 个 then 澡, not 早).
    ("ni'xian'xi'ge'zao", "你先洗个澡"),
    # A text of a compound's reading with trigrams of its own (代我 then 向
    # beside the compound 带我).
    ("dai'wo'xiang'ta'wen'hao", "代我向他问好"),
]
# Two-character compounds of two words serve sentences only: the base holds
# them, the core (the candidate lists) does not, so that leta still lists
# 了他 first. Every base phrase the core lacks is such a compound, or a
# longer one whose reading the core lists (a homophone of a compound there).
SENTENCE_ONLY = [("了我", "le'wo"), ("的在", "de'zai"), ("在同", "zai'tong")]
BOS, EOS = 0xFFFFFFFF, 0xFFFFFFFE
LONGEST = 8  # syllables of the longest phrase tried


def load(d, wanted):
    base, by_pinyin = [], {}
    with open(os.path.join(d, "base.tsv"), encoding="utf-8") as f:
        for i, line in enumerate(f):
            text, pinyin, cost = line.rstrip("\n").split("\t")
            base.append((text, int(cost)))
            if pinyin in wanted:
                by_pinyin.setdefault(pinyin, []).append(i)
    params = {}
    with open(os.path.join(d, "params.tsv"), encoding="ascii") as f:
        for line in f:
            kind, index, value = line.rstrip("\n").split("\t")
            if kind == "param":
                params[int(index)] = int(value)
    lines = {i for lst in by_pinyin.values() for i in lst} | {BOS, EOS}
    with open(os.path.join(d, "bigram.bin"), "rb") as f:
        raw = f.read()
    n = struct.unpack_from("<I", raw)[0]
    cols = []
    for k in range(3):
        a = array.array("I")
        a.frombytes(raw[4 + 4 * n * k:4 + 4 * n * (k + 1)])
        if sys.byteorder != "little":
            a.byteswap()
        cols.append(a)
    pairs = {(a, b): w for a, b, w in zip(*cols) if a in lines and b in lines}
    return base, by_pinyin, params, pairs


def convert(syls, base, by_pinyin, params, pairs):
    backoff = params[3]

    def cost(prev, line):
        w = params[0] if line == EOS else base[line][1]
        b = pairs.get((prev, line))
        return int(0.2 * w + 0.8 * b) if b is not None else int(0.8 * w + 0.2 * backoff)

    best = {}  # (end, line): (cost, predecessor key)
    for end in range(1, len(syls) + 1):
        for start in range(max(0, end - LONGEST), end):
            for line in by_pinyin.get("'".join(syls[start:end]), ()):
                if start == 0:
                    cand = (cost(BOS, line), None)
                else:
                    cand = min(((c + cost(k[1], line), k) for k, (c, _) in best.items() if k[0] == start),
                               default=None)
                if cand and ((end, line) not in best or cand[0] < best[(end, line)][0]):
                    best[(end, line)] = cand
    finals = [(c + cost(k[1], EOS), k) for k, (c, _) in best.items() if k[0] == len(syls)]
    if not finals:
        return "", 0
    total, k = min(finals)
    out = []
    while k:
        out.append(base[k[1]][0])
        k = best[k][1]
    return "/".join(reversed(out)), total


def main():
    if len(sys.argv) != 2:
        print(__doc__.split("\n\n")[-1].strip(), file=sys.stderr)
        return 2
    wanted = set()
    for pinyin, _ in CASES:
        syls = pinyin.split("'")
        for i in range(len(syls)):
            for j in range(i + 1, min(len(syls), i + LONGEST) + 1):
                wanted.add("'".join(syls[i:j]))
    data = load(sys.argv[1], wanted)
    failed = 0
    for pinyin, expected in CASES:
        got, total = convert(pinyin.split("'"), *data)
        ok = got.replace("/", "") == expected
        failed += not ok
        print("%s %s -> %s (cost %d, %d per segment)%s" % ("ok  " if ok else "FAIL", pinyin, got, total,
                                                          total // max(1, got.count("/") + 1),
                                                          "" if ok else ", expected " + expected))
    with open(os.path.join(sys.argv[1], "core.tsv"), encoding="utf-8") as f:
        core = {tuple(line.split("\t")[:2]) for line in f}
    core_readings = {py for _, py in core}
    with open(os.path.join(sys.argv[1], "base.tsv"), encoding="utf-8") as f:
        beside = {tuple(line.split("\t")[:2]) for line in f} - core
    for text, pinyin in SENTENCE_ONLY:
        ok = (text, pinyin) in beside
        failed += not ok
        print("%s %s %s in the base, not in the core" % ("ok  " if ok else "FAIL", pinyin, text))
    longer = sorted(t for t, py in beside if len(t) != 2 and py not in core_readings)
    failed += bool(longer)
    print("%s base phrases the core lacks: %d, of two characters or of a reading the core lists%s" % (
        "FAIL" if longer else "ok  ", len(beside), (" (not %s)" % " ".join(longer[:5])) if longer else ""))
    print("%d passed, %d failed" % (len(CASES) + len(SENTENCE_ONLY) + 1 - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
