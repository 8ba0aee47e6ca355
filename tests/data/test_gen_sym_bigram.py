#!/usr/bin/env python3
"""The punctuation table generator's hand-kept lists: the committed ones
parse and hold the rows the engine relies on; a line the generator does not
understand stops it, naming that line. Needs no inputs."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "tools"))
import gen_sym_bigram  # noqa: E402
import kqdata  # noqa: E402


class Lists(unittest.TestCase):
    def test_committed_lists_parse(self):
        classes = gen_sym_bigram.parse_classes(gen_sym_bigram.CLASSES)
        rules = gen_sym_bigram.parse_rules(gen_sym_bigram.RULES)
        self.assertGreater(len(classes), 500)
        self.assertTrue(rules)
        for word, marks in gen_sym_bigram.REQUIRED.items():
            self.assertEqual(classes[word][0], marks, word)
        for word in gen_sym_bigram.EXCLUDED:
            self.assertNotIn(word, classes, "an excluded word stands in a class")

    def test_bad_class_line_stops_with_its_line(self):
        cases = [
            ("no words", "answer  ，"),
            ("a capital in the name", "Answer  ，  不"),
            ("three marks", "answer  ，。！  不"),
            ("a mark twice", "answer  ，，  不"),
            ("not a mark", "answer  ，.  不"),
            ("a word too long", "answer  ，  不不不不不"),
            ("a word twice", "answer  ，  不 是 不"),
            ("a class with other marks", "answer  ，  不\nanswer  ！  是"),
        ]
        for name, text in cases:
            with self.subTest(name):
                lines = ("# header\n" + text).split("\n")
                with self.assertRaises(kqdata.InputError) as e:
                    gen_sym_bigram.parse_classes("\n".join(lines))
                bad = len(lines)
                self.assertIn("CLASSES line %d (%s)" % (bad, lines[-1].strip()), str(e.exception))

    def test_bad_rule_line_stops_with_its_line(self):
        for name, text in [
            ("an unknown kind", "prefix  吗  ？  10"),
            ("no count", "particle  吗  ？"),
            ("count 0", "particle  吗  ？  0"),
            ("a suffix as long as a word", "ending  一二三四  ，  5"),
            ("bad marks", "particle  吗  ?  10"),
        ]:
            with self.subTest(name):
                with self.assertRaises(kqdata.InputError) as e:
                    gen_sym_bigram.parse_rules("\n" + text)
                self.assertIn("RULES line 2 (%s)" % text, str(e.exception))


if __name__ == "__main__":
    unittest.main()
