#!/usr/bin/env python3
"""Generates the engine's table of often-misread phrases.

Output (in data/tables/ unless --out names another folder):
  PYSpellData.cpp  G_PY_SPELL_DATA: five-u16 entries {phrase offset, plain
                   offset, tone offset, phrase length, pinyin length} sorted
                   by phrase in UTF-16 unit order (a prefix first), and the
                   three UTF-16 pools: phrases, plain readings (syllables
                   joined by "'", u-umlaut spelt v) and tone readings (the
                   same syllables, the misread ones tone-marked)

Inputs (all pinned elsewhere, nothing new):
  the encode and tone tables, built by gen_pinyin_tables.py from its pinned
    inputs (the readings of each character, default first, and its tone
    readings: pinyin-pro's, Unihan's where pinyin-pro lacks a syllable);
  the frequency and reading sources of the built-in dictionaries, read with
    gen_builtin_dicts.py's loaders: libime's sc.dict (word readings with
    log10 P(reading | word), per-reading probabilities of single
    characters) and language model (unigrams), rime essay counts (OpenCC
    t2s), rime pinyin_simp (word readings and weights), libpinyin's counts.

Selection, in order (the numbers are in PARAMS):
  1. Word probability p: gen_builtin_dicts.py's mix of the language model,
     essay and libpinyin. Character reading shares: its Readings (libime's
     per-reading probabilities of the character, else rime's weights).
  2. A word's reading: per source that lists the word (libime, pinyin_simp)
     the shares of the readings our encode table can spell, averaged over
     those sources; the correct reading is the one with the largest share.
  3. The vocabulary: words of 2 to 16 characters with p >= min_probability.
  4. A reading (character, syllable) is rare when it is not the character's
     default reading in the encode table, holds less than rare_share of the
     character's reading shares, and is the correct reading of the character
     in at most rare_words words of the vocabulary (a reading met in many
     words is well known, however rare the character alone reads so).
  5. An entry: a vocabulary word of 2 to 7 characters whose correct reading
     holds at least dominant_share and reads some character rarely. Those
     syllables are the misread ones and are tone-marked: the character's
     tone readings of that syllable must be one spelling with one of the 24
     marked vowels (a character with two tones for the syllable, such as
     着 zháo/zhāo, or a syllable only marked outside them, such as ń, leaves
     the word out: phrase tones are never used, they carry sandhi). The
     others stay plain.
  6. The hand-declared EXCLUDED words are left out: their source reading is
     wrong (each line says what the standard reading is).
  7. The most probable max_entries words, then sorted for the lookup.
The REQUIRED words must come out with the listed tone readings, else the
generator stops: the engine's tests use them.

Usage: data/tools/gen_spell_table.py [--out DIR]
(regen_tables.py runs it as the spell group and refreshes SHA256SUMS-spell.)
Deterministic: the same inputs give the same bytes. No network.
"""

import concurrent.futures
import functools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kqdata  # noqa: E402
import gen_builtin_dicts  # noqa: E402
import gen_pinyin_tables  # noqa: E402

TOOL = "gen_spell_table.py"
OUTPUT = "PYSpellData.cpp"
POOL_LIMIT = 0xFFFF  # the entries' offsets are u16

PARAMS = {
    "min_chars": 2,
    "max_chars": 7,
    "vocabulary_chars": 16,
    "min_probability": 1e-7,
    "dominant_share": 0.6,
    "rare_share": 0.10,
    "rare_words": 30,
    "max_entries": 1000,
}

# The marked vowels the engine recognises (TONE_STR in engine/KQPYSpell.h).
TONE_VOWELS = "āáǎàōóǒòēéěèīíǐìūúǔùǖǘǚǜ"

# Well-known cases the tests rely on: word -> tone reading.
REQUIRED = {
    "一刹那": "yi'chà'na",
    "万俟": "mò'qí",
}

# Words whose reading in the sources is wrong or not settled; the reading of
# a standard dictionary follows. A wrong entry would "correct" a right input.
EXCLUDED = {
    "血亲": "xuèqīn",
    "碰头会": "pèngtóuhuì",
    "迎新会": "yíngxīnhuì",
    "大任": "dàrèn",
    "大城": "Dàchéng",
    "下大夫": "xiàdàfū",
    "六盘水": "Liùpánshuǐ",
    "六盘水市": "Liùpánshuǐ Shì",
    "六枝特区": "Liùzhī Tèqū",
    "佛罗里达": "Fóluólǐdá",
    "雪佛兰": "Xuěfólán",
    "杰佛逊": "Jiéfóxùn",
    "佛罗多": "Fóluóduō",
    "佛地魔": "Fódìmó",
    "佛振": "fó",
    "乐陵": "Lèlíng",
    "敬业乐群": "jìngyèlèqún",
    "沙加缅度": "Shājiāmiǎndù",
    "蛤蛤蛤": "not a word",
    "去呢": "qùne",
    "省的": "shěngde",
    "马尾藻": "mǎwěizǎo",
    "马尾港": "Mǎwěi Gǎng",
    "俄勒冈": "Élègāng",
    "奥勒冈州": "Àolègāng Zhōu",
    "阿卜杜勒": "Ābǔdùlè",
    "第勒尼安海": "Dìlènní'ān Hǎi",
    "埃佛勒斯峰": "Āifólèsī Fēng",
    "落架": "luòjià",
    "寻死": "xúnsǐ",
    "拂过": "fúguò",
    "颈椎骨": "jǐngzhuīgǔ",
    "亡佚": "wángyì",
    "佚失": "yìshī",
    "侦缉": "zhēnjī",
    "弦数": "xiánshù",
    "折行": "zhéháng",
    "摧折": "cuīzhé",
    "折辱": "zhérǔ",
    "罗盛教": "Luó Shèngjiào",
    "蛇年": "shénián",
    "伯夷": "Bóyí",
    "伯牙": "Bóyá",
    "丹棱县": "Dānléng Xiàn",
    "上落": "shàngluò",
    "黄澄澄": "huángdēngdēng (a tone the character data does not give)",
    "掺有": "chānyǒu",
    "尿样": "niàoyàng",
    "子模型": "zǐmóxíng",
    "船模": "chuánmó",
    "卡托": "Kǎtuō",
    "广发卡": "Guǎngfā kǎ",
    "网路卡": "wǎnglùkǎ",
    "卡尔扎伊": "Kǎ'ěrzhāyī",
    "扎格罗斯": "Zhāgéluósī",
    "莫扎里拉": "mòzhālǐlā",
    "塔扎": "Tǎzhā",
    "青绿": "qīnglǜ",
    "嫩绿": "nènlǜ",
    "绿荫": "lǜyīn",
    "绿藻": "lǜzǎo",
    "墨绿": "mòlǜ",
    "铜绿": "tónglǜ",
    "绿肥": "lǜféi",
    "龟山": "Guīshān",
    "龟缩": "guīsuō",
    "龟壳": "guīké",
    "六合拳": "liùhéquán",
    "六合路": "Liùhé Lù or Lùhé Lù: not settled",
    "二伯": "èrbó",
    "大王爷": "dàwángye or dàiwangye: not settled",
    "剥剥": "bōbō",
    "硬壳果": "yìngkéguǒ",
    "壳层": "kécéng",
    "薄壳": "báoké or bóqiào: not settled",
    "蜕壳": "tuìké",
    "介壳": "jièké or jièqiào: not settled",
    "介壳虫": "jièkéchóng",
    "折实": "zhéshí",
    "折煞": "zhéshà",
    "折损率": "zhésǔnlǜ",
    "系于": "xìyú",
    "系带": "xìdài or jìdài: not settled",
    "花剌子模": "Huālázǐmó",
    "血晕": "xuèyùn or xiěyùn: not settled",
    "白血": "báixuè",
    "采血": "cǎixuè",
    "胃出血": "wèichūxuè",
    "脑缺血": "nǎoquēxuè",
    "发颤": "fāchàn",
    "说项": "shuōxiàng",
    "玻色子": "bōsèzǐ",
    "缪斯": "Miùsī",
    "缪误": "miùwù",
    "儒术": "rúshù",
    "仙术": "xiānshù",
    "邪术": "xiéshù",
    "方术": "fāngshù",
    "术业": "shùyè",
}

SPELL_DEBIAN = ("libime-data", "libime-bin", "rime-essay", "rime-data-pinyin-simp", "libpinyin-data",
                "opencc", "libopencc-data")


def missing_inputs():
    """Reasons the pinned inputs are not all here (empty when they are)."""
    problems = kqdata.missing_inputs()
    for package in SPELL_DEBIAN:
        want = gen_builtin_dicts.DICT_INPUTS[package][0]
        have = kqdata.installed_version(package)
        if have != want:
            problems.append("Debian package %s is %s, the table was made from %s" % (package, have or "missing", want))
    return sorted(set(problems))


# ---- Inputs -----------------------------------------------------------------

def _pinyin_tables():
    return gen_pinyin_tables.build(gen_pinyin_tables.load_inputs())


def _lm_unigrams():
    return gen_builtin_dicts.load_libime_lm()[1]


def load_all(tables=None):
    """Every input, read in parallel; the encode tables are built unless the
    caller has them from the same run."""
    return load_with_tables({
        "libime": functools.partial(gen_builtin_dicts.load_libime_dict, True),
        "rime": gen_builtin_dicts.load_rime_simp,
        "lm": _lm_unigrams,
        "essay": gen_builtin_dicts.load_essay,
        "libpinyin": gen_builtin_dicts.load_libpinyin,
    }, tables)


def load_with_tables(loaders, tables=None):
    """{name: result} of the loaders, run in parallel, and "tables": the
    encode tables, built among them unless the caller has them."""
    loaders = dict(loaders)
    if tables is None:
        loaders["tables"] = _pinyin_tables
    with concurrent.futures.ProcessPoolExecutor(max_workers=len(loaders)) as pool:
        futures = {name: pool.submit(fn) for name, fn in loaders.items()}
        out = {name: f.result() for name, f in futures.items()}
    if tables is not None:
        out["tables"] = tables
    return out


# ---- Selection --------------------------------------------------------------

def reading_shares(word, sources, spells):
    """{syllables: share} over the readings the encode table can spell, the
    sources' distributions averaged; None when no source has one."""
    dists = []
    for src in sources:
        listed = src.get(word)
        if not listed:
            continue
        d = {s: v for s, v in listed.items() if spells(word, s)}
        total = sum(d.values())
        if total > 0:
            dists.append({s: v / total for s, v in d.items()})
    if not dists:
        return None
    out = {}
    for d in dists:
        for s, v in d.items():
            out[s] = out.get(s, 0.0) + v / len(dists)
    return out


def marked_tone(char, syllable, tone_readings):
    """The one tone spelling of the character's syllable that carries a
    marked vowel, or None when there is none or more than one."""
    got = sorted({t for t in tone_readings.get(char, ()) if kqdata.toneless(t) == syllable
                  and any(c in TONE_VOWELS for c in t)})
    if len(got) != 1:
        return None
    t = got[0]
    if len(kqdata.u16_units(t)) != len(syllable):
        return None
    return t


def select(src):
    tables = src["tables"]
    syllables = tables["syllables"]
    table, tone_readings = {}, {}
    for unit, pid in tables["han"]:
        table.setdefault(chr(unit), []).append(syllables[pid])
    for unit, tid in tables["tone_data"]:
        tone_readings.setdefault(chr(unit), []).append(tables["tones"][tid])

    _, libime_chars, libime_weights = src["libime"]
    rime = src["rime"]
    readings = gen_builtin_dicts.Readings(table, libime_chars, gen_builtin_dicts.rime_char_weights(rime))
    prob = gen_builtin_dicts.mix_unigrams(src["lm"], src["essay"], src["libpinyin"][1], readings)

    # The vocabulary (Han words only) and each word's correct reading.
    sources = ({w: {s: 10 ** v for s, v in d.items()} for w, d in libime_weights.items()}, rime)
    vocabulary = {}  # word -> (syllables, share)
    for w in sorted(set(libime_weights) | set(rime)):
        if not (PARAMS["min_chars"] <= len(w) <= PARAMS["vocabulary_chars"]):
            continue
        if prob.get(w, 0.0) < PARAMS["min_probability"] or not all(c in table for c in w):
            continue
        shares = reading_shares(w, sources, readings.encodes)
        if not shares:
            continue
        best = min(shares, key=lambda s: (-shares[s], s))
        vocabulary[w] = (best, shares[best])

    # Rare readings.
    words_of = {}
    for w, (syls, _) in vocabulary.items():
        for pair in {(c, s) for c, s in zip(w, syls) if s != table[c][0]}:
            words_of[pair] = words_of.get(pair, 0) + 1

    def rare(c, s):
        return (s != table[c][0] and readings.share[c].get(s, 0.0) < PARAMS["rare_share"]
                and words_of[(c, s)] <= PARAMS["rare_words"])

    # Entries.
    stats = {"ambiguous tone": 0, "not dominant": 0, "excluded": 0}
    chosen = []
    for w, (syls, share) in vocabulary.items():
        if len(w) > PARAMS["max_chars"]:
            continue
        misread = [i for i, (c, s) in enumerate(zip(w, syls)) if rare(c, s)]
        if not misread:
            continue
        if share < PARAMS["dominant_share"]:
            stats["not dominant"] += 1
            continue
        tone = list(syls)
        for i in misread:
            tone[i] = marked_tone(w[i], syls[i], tone_readings)
        if None in tone:
            stats["ambiguous tone"] += 1
            continue
        if w in EXCLUDED:
            stats["excluded"] += 1
            continue
        chosen.append((prob[w], w, "'".join(syls), "'".join(tone), len(misread)))
    chosen.sort(key=lambda e: (-e[0], e[1]))
    chosen = chosen[:PARAMS["max_entries"]]

    by_word = {w: t for _, w, _, t, _ in chosen}
    for w, t in sorted(REQUIRED.items()):
        if by_word.get(w) != t:
            raise kqdata.InputError("%s should come out as %s, not %s" % (w, t, by_word.get(w)))
    entries = sorted(((w, plain, tone, n) for _, w, plain, tone, n in chosen),
                     key=lambda e: kqdata.u16_units(e[0]))
    stats["vocabulary"] = len(vocabulary)
    stats["rare readings"] = sum(1 for c, s in words_of if rare(c, s))
    return entries, stats


def check(entries):
    """The invariants the engine's lookup relies on."""
    for i, (w, plain, tone, _) in enumerate(entries):
        if i and not kqdata.u16_units(entries[i - 1][0]) < kqdata.u16_units(w):
            raise kqdata.InputError("entries not sorted or not unique at %s" % w)
        if len(kqdata.u16_units(w)) != len(w) or not (PARAMS["min_chars"] <= len(w) <= PARAMS["max_chars"]):
            raise kqdata.InputError("%s: not 2 to 7 BMP characters" % w)
        if len(kqdata.u16_units(plain)) != len(kqdata.u16_units(tone)) or plain.count("'") != len(w) - 1:
            raise kqdata.InputError("%s: plain and tone readings differ in length" % w)
        if [kqdata.toneless(t) for t in tone.split("'")] != plain.split("'"):
            raise kqdata.InputError("%s: tone reading %s is not %s" % (w, tone, plain))
    sizes = [sum(len(kqdata.u16_units(e[k])) + 1 for e in entries) for k in (0, 1, 2)]
    if max(sizes) > POOL_LIMIT or len(entries) > POOL_LIMIT:
        raise kqdata.InputError("%d entries in pools of %s units exceed the u16 offsets" % (len(entries), sizes))
    return sizes


# ---- Output -----------------------------------------------------------------

def pool_lines(entries, k):
    out, offsets, offset = [], [], 0
    for i, e in enumerate(entries):
        units = kqdata.u16_units(e[k])
        out.append("    %s 0x0000, /* %d @%d %s */\n" % (
            " ".join("0x%04X," % u for u in units), i, offset, kqdata.comment_text(e[k])))
        offsets.append(offset)
        offset += len(units) + 1
    return out, offsets


def source_text(entries, sizes):
    out = [kqdata.generated_banner(TOOL, [
        "Often-misread phrases: %d words of 2 to 7 characters whose correct reading" % len(entries),
        "reads some character with a rare reading, chosen from the frequencies of the",
        "built-in dictionaries' sources; tones from the encode table's tone data.",
        "See data/README.md.",
    ])]
    out.append("#include \"KQPYSpell.h\"\n\n")
    pools = []
    for k, (name, what) in enumerate((("s_aPhrase", "Phrases"),
                                      ("s_aPinyin", "Plain readings, syllables joined by \"'\""),
                                      ("s_aTone", "Tone readings, the misread syllables marked"))):
        lines, offsets = pool_lines(entries, k)
        pools.append(offsets)
        out.append("/* %s, NUL-terminated; comments give index and offset. */\n" % what)
        out.append("static const u16 %s[%d] = {\n" % (name, sizes[k]))
        out += lines
        out.append("};\n\n")
    out.append("/* {phrase offset, plain offset, tone offset, phrase length, pinyin length},\n"
               "** sorted by phrase (UTF-16 unit order, a prefix first). */\n")
    out.append("static const _PY_SPELL_ITEM s_aItem[%d] = {\n" % len(entries))
    for i, (w, plain, _, _) in enumerate(entries):
        out.append("    {%d, %d, %d, %d, %d}, /* %d %s */\n" % (
            pools[0][i], pools[1][i], pools[2][i], len(w), len(plain), i, kqdata.comment_text(w)))
    out.append("};\n\n")
    out.append("const _PY_SPELL_DATA G_PY_SPELL_DATA = {\n"
               "    .nItemTotal = %d,\n    .nPhraseSize = %d,\n    .nPinyinSize = %d,\n    .nToneSize = %d,\n"
               "    .pItem = s_aItem,\n    .pPhrase = s_aPhrase,\n    .pPinyin = s_aPinyin,\n"
               "    .pTone = s_aTone,\n};\n" % (len(entries), sizes[0], sizes[1], sizes[2]))
    return "".join(out)


def generate(out_dir, tables=None):
    """Writes the table into out_dir; returns (file names, summary lines)."""
    entries, stats = select(load_all(tables))
    sizes = check(entries)
    kqdata.write_file(out_dir, OUTPUT, source_text(entries, sizes))
    lengths = {}
    for w, _, _, _ in entries:
        lengths[len(w)] = lengths.get(len(w), 0) + 1
    summary = [
        "spell table: %d entries (%s characters), %d misread syllables; pools %d, %d, %d units" % (
            len(entries), ", ".join("%d of %d" % (n, k) for k, n in sorted(lengths.items())),
            sum(n for _, _, _, n in entries), sizes[0], sizes[1], sizes[2]),
        "spell table: from a vocabulary of %d words and %d rare readings; left out: %d not dominant, "
        "%d ambiguous or unmarked tone, %d excluded by hand" % (
            stats["vocabulary"], stats["rare readings"], stats["not dominant"], stats["ambiguous tone"],
            stats["excluded"]),
    ]
    return [OUTPUT], summary


def main():
    return kqdata.generator_main(TOOL, __doc__, generate, missing_inputs)


if __name__ == "__main__":
    sys.exit(main())
