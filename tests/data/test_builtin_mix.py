#!/usr/bin/env python3
"""The built-in dictionaries' mix, worked by hand: the stored values that
make the engine's fixed mix (0.2 w + 0.8 b with a pair, 0.8 w + 0.2 B
without) give the language model's backed-off bigram cost of a sentence,
up to one constant; and how a character's frequency sources share its
probability among its readings."""

import os
import sys
import unittest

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


if __name__ == "__main__":
    unittest.main()
