#!/usr/bin/env python3
"""The table generators stop at an input line they do not understand and name
its file and line, so a changed input never slips into a committed table.

Usage: generator_input_test.py DATA_TOOLS_DIR [KQHANINFO [KQENDICT]]
(KQHANINFO, the character information writer, and KQENDICT, the English
dictionary writer, also have their inputs tested)
"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "data",
                                                                   "tools")
KQHANINFO = sys.argv.pop(1) if len(sys.argv) > 1 else None
KQENDICT = sys.argv.pop(1) if len(sys.argv) > 1 else None


def run(args):
    return subprocess.run([sys.executable] + args, capture_output=True, text=True, check=False)


class BadLines(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.tmp.name, "out")
        os.mkdir(self.out)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def assertStopsAt(self, proc, where):
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn(where, proc.stderr)
        self.assertEqual(os.listdir(self.out), [], "nothing is written")

    def test_stroke_dictionary(self):
        cases = [
            ("a stroke letter outside h s p n z", "十\ths\n一\th\n木\thspx\n"),
            ("no tab", "十\ths\n一 h\n"),
            ("two characters", "十\ths\n十一\thsh\n"),
        ]
        for name, body in cases:
            with self.subTest(name):
                path = self.write("stroke.dict.yaml", "# header\n---\nname: stroke\n...\n\n" + body)
                line = 5 + len(body.split("\n")) - 1
                proc = run([os.path.join(TOOLS, "gen_stroke_table.py"), "--rime", path, "--out", self.out])
                self.assertStopsAt(proc, "%s:%d:" % (path, line))

    def test_stroke_dictionary_without_body(self):
        path = self.write("stroke.dict.yaml", "# header\n---\nname: stroke\n")
        proc = run([os.path.join(TOOLS, "gen_stroke_table.py"), "--rime", path, "--out", self.out])
        self.assertStopsAt(proc, "no end of header")

    def test_decompositions(self):
        cases = [
            ("no closing bracket", "林:ra(木)\n木:wb(十,八\n"),
            ("an empty part", "林:ra(木)\n木:wb(十,,八)\n"),
            ("a part of two characters", "林:ra(木)\n木:wb(十八,八)\n"),
            ("a second decomposition", "林:ra(木)\n林:a(木,木)\n"),
        ]
        for name, body in cases:
            with self.subTest(name):
                path = self.write("cjk-decomp.txt.js", "module.exports = `" + body + "`;\n")
                proc = run([os.path.join(TOOLS, "gen_chaizi_table.py"), "--source", path, "--out", self.out])
                self.assertStopsAt(proc, "%s:2:" % path)


    @unittest.skipUnless(KQHANINFO, "the writer's path is not given")
    def test_character_information_inputs(self):
        strokes = "# header\n一\th\n十\ths\n木\thspn\n林\thspnhspn\n"
        parts = "# header\n林\t木 木\n十\t一 丨\n"
        readings = "# header\n宀\tbao\t# 宝盖\n"
        cases = [
            ("stroke_sequences.txt", "a stroke letter outside h s p n z", strokes + "丁\thx\n", 6),
            ("stroke_sequences.txt", "no tab", strokes + "丁 hs\n", 6),
            ("stroke_sequences.txt", "a second sequence", strokes + "十\thz\n", 6),
            ("chaizi_parts.txt", "a part of two characters", parts + "森\t木 木木\n", 4),
            ("chaizi_parts.txt", "one part", parts + "森\t木\n", 4),
            ("component_readings.txt", "no syllable", readings + "辶\tzoux\n", 3),
            ("component_readings.txt", "the default reading", readings + "辶\tchuo\n", 3),
            ("component_readings.txt", "no encode id", readings + "a\tzou\n", 3),
            ("component_readings.txt", "a second reading", readings + "宀\tmi\n", 3),
            ("component_readings.txt", "a third field", readings + "辶\tzou\tzhi\n", 3),
        ]
        for name, what, body, line in cases:
            with self.subTest(what):
                files = {"stroke_sequences.txt": strokes, "chaizi_parts.txt": parts, "component_readings.txt": readings}
                files[name] = body
                paths = {n: self.write(n, t) for n, t in files.items()}
                proc = subprocess.run([KQHANINFO, "write", self.tmp.name, self.tmp.name,
                                       os.path.join(self.tmp.name, "no-core"), self.out],
                                      capture_output=True, text=True, check=False)
                self.assertStopsAt(proc, "%s:%d:" % (paths[name], line))

    def test_english_word_lists(self):
        scowl = os.path.join(self.tmp.name, "scowl")
        os.mkdir(scowl)
        emails = self.write("emails.txt", "# header\ngmail.com\n")
        cases = [
            ("two words on a line", b"hello\nnew york\n", 2),
            ("not UTF-8", b"hello\ncaf\xe9\n", 2),
            ("no end of line", b"hello\nworld", 2),
        ]
        for what, body, line in cases:
            with self.subTest(what):
                path = os.path.join(scowl, "english-words.10")
                with open(path, "wb") as f:
                    f.write(body)
                proc = run([os.path.join(TOOLS, "gen_english_dict.py"), "--scowl", scowl, "--lm",
                            os.path.join(self.tmp.name, "no-model"), "--emails", emails, "--out", self.out])
                self.assertStopsAt(proc, "%s:%d:" % (path, line))

    def test_english_mail_domains_and_model(self):
        scowl = os.path.join(self.tmp.name, "scowl")
        os.mkdir(scowl)
        with open(os.path.join(scowl, "english-words.10"), "wb") as f:
            f.write(b"hello\n")
        model = os.path.join(self.tmp.name, "model.lm.bin")
        with open(model, "wb") as f:
            f.write(b"Trie Language Model\x02" + bytes(40))
        for what, body, stop in [
            ("a domain with a space", "# header\ngmail.com\nmy mail.com\n", "emails.txt:3:"),
            ("a domain without a dot", "# header\nlocalhost\n", "emails.txt:2:"),
            ("a model of order 2", "# header\ngmail.com\n", "model.lm.bin: offset 19:"),
        ]:
            with self.subTest(what):
                emails = self.write("emails.txt", body)
                proc = run([os.path.join(TOOLS, "gen_english_dict.py"), "--scowl", scowl, "--lm", model,
                            "--emails", emails, "--out", self.out])
                self.assertStopsAt(proc, stop)

    @unittest.skipUnless(KQENDICT, "the writer's path is not given")
    def test_english_dictionary_sources(self):
        words = "a\t20\t20\nnew\t70\t70\nYork\t130\t130\n"
        pairs = "new\tYork\t1\n"
        correction = "".join("%s\t%s\t100\n" % (k, chr(97 + i)) for k in ("delete", "insert") for i in range(26))
        cases = [
            ("words.tsv", "a cost of 255", words + "old\t255\t0\n", 4),
            ("words.tsv", "a character outside the codes", words + "caf\u00e9\t90\t0\n", 4),
            ("words.tsv", "a word twice", words + "new\t80\t0\n", 4),
            ("words.tsv", "a missing cost", words + "old\t80\n", 4),
            ("pairs.tsv", "a word that is not a word", pairs + "new\tyork\t1\n", 2),
            ("pairs.tsv", "a cost of 0", pairs + "a\tnew\t0\n", 2),
            ("correction.tsv", "an unknown kind", correction + "swap\ta\tb\t10\n", 53),
            ("correction.tsv", "a substitution at 200", correction + "replace\ta\tb\t200\n", 53),
            ("correction.tsv", "a letter twice", correction + "insert\ta\t90\n", 53),
        ]
        for name, what, body, line in cases:
            with self.subTest(what):
                files = {"words.tsv": words, "pairs.tsv": pairs, "correction.tsv": correction}
                files[name] = body
                paths = {n: self.write(n, t) for n, t in files.items()}
                proc = subprocess.run([KQENDICT, "write", self.tmp.name, self.out], capture_output=True, text=True,
                                      check=False)
                self.assertStopsAt(proc, "%s:%d:" % (paths[name], line))
        paths = {n: self.write(n, t) for n, t in {"words.tsv": words, "pairs.tsv": pairs,
                                                  "correction.tsv": correction}.items()}
        proc = subprocess.run([KQENDICT, "write", self.tmp.name, self.out], capture_output=True, text=True,
                              check=False)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(sorted(os.listdir(self.out)), ["KQInputEnglishBigram_v1.mvdic", "KQInputEnglish_v1.mvdic"])


if __name__ == "__main__":
    unittest.main()
