#!/usr/bin/env python3
"""The built-in dictionaries' mix, worked by hand: the stored values that
make the engine's fixed mix (0.2 w + 0.8 b with a pair, 0.8 w + 0.2 B
without) give the language model's backed-off bigram cost of a sentence,
up to one constant; and how a character's frequency sources share its
probability among its readings."""

import array
import math
import os
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "tools"))
import gen_builtin_dicts as gen  # noqa: E402

B, END = 40000, 0
K = 0.8 * END + 0.2 * B  # what the end costs after a phrase without a pair


def step(w, b=None, backoff=B):
    """The engine's cost of a phrase of stored cost w after another (or of
    the end, w = END): with a stored pair b, or without one; truncated."""
    return int(0.2 * w + 0.8 * b) if b is not None else int(0.8 * w + 0.2 * backoff)


class MixFormula(unittest.TestCase):
    # Three words: cost w (2499.5 ln 1/P) and back-off penalty phi after
    # them; the model has one pair, P(x | a), of cost 9000.
    W = {"a": 20000, "x": 25000, "y": 30000}
    PHI = {"a": 1500, "x": 800, "y": 0}
    PAIR = 9000

    def stored(self):
        return {t: gen.stored_unigram(self.W[t], self.PHI[t], B) for t in self.W}

    def test_stored_values(self):
        # (w + phi - 0.2 B) / 0.8; the pair (9000 + 800 - 1500 - 0.2 x 22250)
        # / 0.8 = 4812.5; the ends (K - phi) / 0.8.
        s = self.stored()
        self.assertEqual(s, {"a": 16875, "x": 22250, "y": 27500})
        self.assertEqual(gen.clamp_cost(gen.stored_pair(self.PAIR, self.PHI["a"], self.PHI["x"], s["x"])), 4812)
        self.assertEqual(gen.stored_end_pair(self.PHI["a"], END, B), 8125)
        self.assertEqual(gen.stored_end_pair(self.PHI["x"], END, B), 9000)

    def test_sentences_cost_the_backed_off_bigram(self):
        s = self.stored()
        pair = gen.clamp_cost(gen.stored_pair(self.PAIR, self.PHI["a"], self.PHI["x"], s["x"]))
        ends = {t: gen.stored_end_pair(self.PHI[t], END, B) if self.PHI[t] >= 1 else None for t in self.W}
        # a x y: the pair, then x's back-off into y; a y: a's back-off.
        cases = [
            (["a", "x", "y"], [None, pair, None], self.W["a"] + self.PAIR + self.PHI["x"] + self.W["y"]),
            (["a", "y"], [None, None], self.W["a"] + self.PHI["a"] + self.W["y"]),
            (["y", "x"], [None, None], self.W["y"] + self.PHI["y"] + self.W["x"]),
        ]
        for words, pairs, model in cases:
            with self.subTest(words=words):
                total = sum(step(s[t], b) for t, b in zip(words, pairs)) + step(END, ends[words[-1]])
                # One truncation per step at most.
                self.assertLessEqual(abs(total - (model + K)), len(words) + 1)

    def test_a_strong_pair_clamps_at_one(self):
        # P(x | a) near 1 after a word whose back-off is large: the weight
        # would fall below 1, so the pair costs the least the mix allows,
        # never less than the model says.
        s = self.stored()
        b = gen.stored_pair(100, 5000, self.PHI["x"], s["x"])
        self.assertLess(b, 1)
        self.assertEqual(gen.clamp_cost(b), 1)
        self.assertEqual(step(s["x"], 1), int(0.2 * s["x"] + 0.8))
        self.assertGreater(step(s["x"], 1), 100 + self.PHI["x"] - 5000)


class ReadingShares(unittest.TestCase):
    UNLISTED, RATIO = 1e-3, 0.5

    def weights(self, syls, libime, rime):
        return gen.reading_weights(syls, (("libime", libime), ("rime", rime)), self.UNLISTED, self.RATIO)

    def test_cases(self):
        cases = [
            # libime lists only jiang: qiang gets the unlisted share.
            ("将", ["jiang", "qiang"], {"jiang": 1.0}, {"jiang": 119239}, "libime",
             {"jiang": 1.0, "qiang": 0.001}),
            # libime's equal weights tell nothing; rime lists nan alone.
            ("南", ["nan", "na"], {"na": 1.0, "nan": 1.0}, {"nan": 7350}, "rime", {"nan": 7350, "na": 7.35}),
            # Both sources tie: the encode order decides.
            ("俞", ["yu", "shu"], {"shu": 1.0, "yu": 1.0}, {"shu": 510, "yu": 510}, "order", {"yu": 1.0, "shu": 0.5}),
            # Unlisted readings tie among themselves: the encode order again.
            ("和", ["he", "hu", "huo"], {"he": 1.0}, {}, "libime", {"he": 1.0, "hu": 0.001, "huo": 0.0005}),
            # libime decides where its probabilities differ, whatever rime says.
            ("长", ["chang", "zhang"], {"chang": 0.6, "zhang": 0.4}, {"zhang": 900, "chang": 100}, "libime",
             {"chang": 0.6, "zhang": 0.4}),
            # No source lists the character.
            ("叇", ["dai", "tai"], {}, {}, "order", {"dai": 1.0, "tai": 0.5}),
        ]
        for char, syls, libime, rime, how, want in cases:
            with self.subTest(char=char):
                got, decided = self.weights(syls, libime, rime)
                self.assertEqual(decided, how)
                self.assertEqual(set(got), set(want))
                for s in want:
                    self.assertAlmostEqual(got[s], want[s])

    def test_unattested_readings_leave_the_character(self):
        r = gen.Readings({"市": ["shi", "fu"], "已": ["yi", "si"], "中": ["zhong"]}, {}, {},
                         {"市": {"fu"}, "已": {"si"}})
        self.assertEqual(r.table, {"市": ["shi"], "已": ["yi"], "中": ["zhong"]})
        self.assertFalse(r.encodes("市", ["fu"]))
        self.assertTrue(r.encodes("已", ["yi"]))
        self.assertEqual(r.share["市"], {"shi": 1.0})


class Evidence(unittest.TestCase):
    # Source families: libime (dictionary and model), rime (pinyin_simp and
    # essay), libpinyin; each case: the text, the families listing it, what
    # its probability of 1e-6 becomes with share 0.5, variant share 0.25
    # and a floor of 2e-7 below which a single-family phrase is left out
    # (None).
    CASES = [
        ("现在", ("libime", "rime", "libpinyin"), 1e-6),
        ("县宰", ("libime",), 5e-7),
        ("先宰", ("rime",), 5e-7),
        ("忠果", (), 5e-7),
        ("妳好", ("rime",), 1.25e-7),     # single family and a variant: both
        ("妳們", ("rime", "libime"), 2.5e-7),
        ("你", ("rime",), 1e-6),         # one character: never thinned
        ("妳", (), 1e-6),
        ("ab", ("libime",), 5e-7),        # letters are no variant
    ]

    def families(self):
        names = ("libime", "rime", "libpinyin")
        return tuple({t for t, f, _ in self.CASES if n in f} for n in names)

    def test_cases(self):
        prob = {t: 1e-6 for t, _, _ in self.CASES}
        out = gen.thin_by_evidence(prob, self.families(), single_share=0.5, variant_share=0.25)
        for t, _, want in self.CASES:
            with self.subTest(t):
                self.assertAlmostEqual(out[t], want, delta=1e-12)

    def test_floor_leaves_single_family_phrases_out(self):
        prob = {"现在": 1e-7, "县宰": 1e-7, "先宰": 3e-7, "你": 1e-9}
        out = gen.thin_by_evidence(prob, self.families(), single_min=2e-7)
        self.assertEqual(sorted(out), sorted(["现在", "先宰", "你"]))

    def test_defaults_change_nothing(self):
        prob = {t: 1e-6 for t, _, _ in self.CASES}
        self.assertEqual(gen.thin_by_evidence(prob, self.families()), prob)


class TrigramCompounds(unittest.TestCase):
    # A model over five words: log10 unigram (P, back-off), bigrams and
    # trigrams; the base holds each word once, phi from the back-offs.
    WORDS = ["<unk>", "我", "在", "家", "学", "他", "再"]
    UNI = {"我": (-2.0, -0.3), "在": (-2.3, -0.2), "家": (-2.5, -0.1), "学": (-2.7, -0.1), "他": (-2.7, -0.4),
           "再": (-2.6, -0.2)}
    PINYIN = {"我": "wo", "在": "zai", "家": "jia", "学": "xue", "他": "ta", "再": "zai"}
    BIGRAMS = {("我", "在"): -1.0, ("在", "家"): -2.0, ("在", "学"): -3.0, ("他", "我"): -1.0,
               ("我", "再"): -1.5, ("再", "学"): -2.5}
    # P(家 | 我 在) ten times P(家 | 在); P(学 | 我 在) too close to P(学 | 在)
    # to matter; P(在 | 他 我) for the pair into the compound. 我再 reads as
    # 我在 does, its trigram P(学 | 我 再) four times P(学 | 再), its gain the
    # smallest (a homophone).
    TRIGRAMS = {("我", "在", "家"): -1.0, ("我", "在", "学"): -2.9, ("他", "我", "在"): -0.5,
                ("我", "再", "学"): -1.9}

    def run_compounds(self, base_extra=(), known=(), **params):
        ids = {w: i for i, w in enumerate(self.WORDS)}
        lm = (array.array("I", [ids[a] for a, _ in self.BIGRAMS]), array.array("I", [ids[b] for _, b in self.BIGRAMS]),
              array.array("B", range(len(self.BIGRAMS))), list(self.BIGRAMS.values()))
        tri = tuple(array.array("I", [ids[t[k]] for t in self.TRIGRAMS]) for k in range(3)) + \
            (array.array("f", self.TRIGRAMS.values()),)
        phi = gen.backoff_penalties(self.UNI, 1481)
        base = [(gen.stored_unigram(gen.cost_of(10 ** lp), phi[t], B), t, self.PINYIN[t], 10 ** lp)
                for t, (lp, _) in self.UNI.items()] + list(base_extra)
        settings = dict(trigram_compounds=1, trigram_pairs=10, trigram_incoming=10, trigram_ratio=1.5,
                        trigram_single_ratio=1.5, trigram_lengths=(2, 16), trigram_homophone_share=None)
        settings.update(params)
        with mock.patch.dict(gen.PARAMS, settings):
            lines, new_phi, pairs, self.homophones = gen.trigram_compounds(base, self.WORDS, self.UNI, lm, tri, phi,
                                                                           1481, B, set(known))
        return base, phi, lines, new_phi, {(a, b): round(lp / math.log(10), 3) for a, b, lp in pairs}

    def test_a_compound_costs_its_split_and_carries_the_trigram(self):
        base, phi, lines, new_phi, pairs = self.run_compounds()
        self.assertEqual([(t, py) for _, t, py, _ in lines], [("我在", "wo'zai")])
        self.assertEqual(new_phi, {"我在": phi["在"]})
        s = {t: c for c, t, _, _ in base}
        pair = gen.clamp_cost(gen.stored_pair(gen.cost_of(0.1), phi["我"], phi["在"], s["在"]))
        split = step(s["我"]) + step(s["在"], pair)
        self.assertLessEqual(abs(step(lines[0][0]) - split), 2)
        # Out of the compound only where the trigram raises the bigram
        # enough; into it P(我 | 他) P(在 | 他 我), the trigram over P(在 | 我).
        self.assertEqual(pairs, {("我在", "家"): -1.0, ("他", "我在"): -1.5})

    def test_words_of_the_model_and_the_base(self):
        cases = [
            # The model counts 我在 as a word (its own pairs stand): the next
            # bigram with a trigram gain is the compound.
            (dict(known={"我在"}), ["他我"], {"他我"}, {("他我", "在")}),
            # The base lists 我在 already (a source's word the model lacks):
            # it keeps its cost and takes the pairs out of it.
            (dict(base_extra=[(30000, "我在", "wo'zai", 1e-5)]), [], set(), {("我在", "家")}),
            # Only new phrases of three characters: 我在 is not made, and its
            # pairs go with it; as a word of the base it still takes them.
            (dict(trigram_lengths=(3, 3)), [], set(), set()),
            (dict(trigram_lengths=(3, 3), base_extra=[(30000, "我在", "wo'zai", 1e-5)]), [], set(),
             {("我在", "家")}),
            # A ratio no trigram reaches: nothing.
            (dict(trigram_ratio=100.0, trigram_single_ratio=100.0), [], set(), set()),
            # Two single characters meet their own ratio: P(家 | 我 在) is ten
            # times P(家 | 在), P(在 | 他 我) about three times P(在 | 我).
            (dict(trigram_ratio=100.0, trigram_single_ratio=5.0), ["我在"], {"我在"}, {("我在", "家"), ("他", "我在")}),
            (dict(trigram_single_ratio=20.0), [], set(), set()),
            # Both made: 他 then 我在 is the compound 他我 then 在, no pair.
            (dict(trigram_single_ratio=2.0, trigram_compounds=2), ["我在", "他我"], {"我在", "他我"},
             {("我在", "家"), ("他我", "在")}),
            (dict(trigram_single_ratio=5.0, trigram_compounds=2), ["我在"], {"我在"}, {("我在", "家"), ("他", "我在")}),
        ]
        for kwargs, want_lines, want_phi, want_pairs in cases:
            with self.subTest(kwargs=kwargs):
                _, _, lines, new_phi, pairs = self.run_compounds(**kwargs)
                self.assertEqual([t for _, t, _, _ in lines], want_lines)
                self.assertEqual(set(new_phi), want_phi)
                self.assertEqual(set(pairs), want_pairs)

    def test_homophones_of_a_compound(self):
        # 我在 is chosen; 我再, of its reading, has a trigram of its own. Its
        # bigram mass P(我) P(再 | 我) is 10^-0.5 of 我在's.
        cases = [
            (dict(), ["我在"], {("我在", "家"), ("他", "我在")}),
            (dict(trigram_homophone_share=0.5), ["我在"], {("我在", "家"), ("他", "我在")}),
            # Made by the same rule: its pair out P(学 | 我 再), its pair in
            # P(我 | 他) P(再 | 我), the model lacking P(再 | 他 我).
            (dict(trigram_homophone_share=0.3), ["我在", "我再"],
             {("我在", "家"): -1.0, ("他", "我在"): -1.5, ("我再", "学"): -1.9, ("他", "我再"): -2.5}),
            # One pair out and one in: the homophone's pair out is below the
            # last kept gain and does not displace it; its pair in stays,
            # as 他 has a kept pair into 我在.
            (dict(trigram_homophone_share=0.0, trigram_pairs=1, trigram_incoming=1), ["我在", "我再"],
             {("我在", "家"): -1.0, ("他", "我在"): -1.5, ("他", "我再"): -2.5}),
            # A homophone is not made where its namesake is not.
            (dict(trigram_homophone_share=0.0, trigram_lengths=(3, 3)), [], {}),
        ]
        for kwargs, want_lines, want_pairs in cases:
            with self.subTest(kwargs=kwargs):
                _, phi, lines, new_phi, pairs = self.run_compounds(**kwargs)
                self.assertEqual([(t, py) for _, t, py, _ in lines], [(t, "wo'zai") for t in want_lines])
                self.assertEqual(new_phi, {t: phi[t[1]] for t in want_lines})
                # The homophones serve sentences only: the core leaves them out.
                self.assertEqual(self.homophones, set(want_lines[1:]))
                if isinstance(want_pairs, dict):
                    self.assertEqual(pairs, want_pairs)
                else:
                    self.assertEqual(set(pairs), want_pairs)


class ClauseEnds(unittest.TestCase):
    # Three runs split into single characters: 好 3 times (starts 2, ends
    # 1), 吧 twice (ends 2), 把 once (starts 1); half the words end a run.
    RUNS = ["好吧", "好吧", "把好"]
    PROB = {"好": 0.5, "吧": 0.3, "把": 0.2}

    def test_counts(self):
        words, starts, ends = gen.count_ends(gen.segment_runs(self.RUNS + ["x"], self.PROB))  # x splits into nothing
        self.assertEqual(words, {"好": 3, "吧": 2, "把": 1})
        self.assertEqual(starts, {"好": 2, "把": 1})
        self.assertEqual(ends, {"吧": 2, "好": 1})

    def test_shifts(self):
        # P(end | x) = (ends + prior x 0.5) / (count + prior), prior 2: the
        # shift is weight x ln(0.5 / P) in cost units.
        words, _, ends = gen.count_ends(gen.segment_runs(self.RUNS, self.PROB))
        unit = gen.COST_LN
        cases = [
            (1.0, {"吧": math.log(0.5 / 0.75) / unit, "好": math.log(0.5 / 0.4) / unit,
                   "把": math.log(1.5) / unit}),
            (0.5, {"吧": 0.5 * math.log(0.5 / 0.75) / unit, "好": 0.5 * math.log(0.5 / 0.4) / unit,
                   "把": 0.5 * math.log(1.5) / unit}),
            (0.0, {}),
        ]
        for weight, want in cases:
            with self.subTest(weight=weight):
                got = gen.end_shifts(words, ends, weight, 2.0)
                self.assertEqual(set(got), set(want))
                for w in want:
                    self.assertAlmostEqual(got[w], want[w], places=6)
        # A final 吧 costs less than the mean end, a final 把 more.
        got = gen.end_shifts(words, ends, 1.0, 2.0)
        self.assertLess(got["吧"], 0)
        self.assertGreater(got["把"], got["好"])

    def test_shifts_of_a_share_of_ends(self):
        # Only a share s of inputs end a clause: the shift is
        # -weight x ln(s P / 0.5 + 1 - s), never dearer than -ln(1 - s).
        words, _, ends = gen.count_ends(gen.segment_runs(self.RUNS, self.PROB))
        unit = gen.COST_LN
        for share in (0.25, 0.5):
            with self.subTest(share=share):
                got = gen.end_shifts(words, ends, 1.0, 2.0, share)
                for w, p in (("吧", 0.75), ("好", 0.4), ("把", 0.5 / 1.5)):
                    self.assertAlmostEqual(got[w], -math.log(share * p / 0.5 + 1 - share) / unit, places=6)
                full = gen.end_shifts(words, ends, 1.0, 2.0)
                self.assertLess(got["吧"], 0)
                self.assertLess(abs(got["吧"]), abs(full["吧"]))
                self.assertLess(got["把"], full["把"])
                self.assertLessEqual(max(got.values()), -math.log(1 - share) / unit)
        # A word that never ends a run, with a prior of nothing, reaches the bound.
        got = gen.end_shifts({"把": 4, "吧": 4}, {"吧": 4, "把": 0}, 1.0, 0.0, 0.25)
        self.assertAlmostEqual(got["把"], -math.log(0.75) / unit, places=6)

    def test_an_end_pair_adds_the_shift(self):
        # The pair stored for phi - shift makes the end cost K - phi + shift.
        for phi, shift in ((1500, 700), (0, -900), (800, 2000)):
            with self.subTest(phi=phi, shift=shift):
                b = gen.stored_end_pair(phi - shift, END, B)
                self.assertLessEqual(abs(step(END, b) - (K - phi + shift)), 1)


if __name__ == "__main__":
    unittest.main()
