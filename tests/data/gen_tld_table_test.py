#!/usr/bin/env python3
"""The top-level domain generator on small lists of the test's making: the
labels it takes, and a stop with the line number at what it does not
understand."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "tools"))
import gen_tld_table  # noqa: E402
import kqdata  # noqa: E402

HEAD = "// header\n\n// ===BEGIN ICANN DOMAINS===\n"
TAIL = "// ===END ICANN DOMAINS===\n// ===BEGIN PRIVATE DOMAINS===\nprivate.example\n"


def load(text):
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False, encoding="utf-8") as f:
        f.write(text)
    try:
        return gen_tld_table.load_labels(f.name)
    finally:
        os.unlink(f.name)


class Labels(unittest.TestCase):
    def test_last_labels_of_every_rule(self):
        labels, rules, skipped = load(HEAD + "com\n// a comment\n*.ck\n!www.ck\ngov.bd\n"
                                      "co.za\n\u4e2d\u56fd\nxn--fiqs8s\nde\n" + TAIL)
        self.assertEqual(labels, ["bd", "ck", "com", "de", "xn--fiqs8s", "za"])
        self.assertEqual(rules, 8)
        self.assertEqual(skipped, 1)

    def test_stops_with_the_line_number(self):
        cases = [
            ("a rule with a space", HEAD + "com\nfoo bar\n" + TAIL, ":5: not a rule"),
            ("a wildcard inside", HEAD + "a.*.b\n" + TAIL, ":4: not a rule"),
            ("an upper-case label", HEAD + "COM\n" + TAIL, ":4: an ASCII label"),
            ("no end", HEAD + "com\n", "no complete ICANN section"),
            ("an end first", "// ===END ICANN DOMAINS===\n", ":1: the ICANN section ends"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                with self.assertRaises(kqdata.InputError) as e:
                    load(text)
                self.assertIn(message, str(e.exception))


if __name__ == "__main__":
    unittest.main()
