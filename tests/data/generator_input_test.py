#!/usr/bin/env python3
"""The table generators stop at an input line they do not understand and name
its file and line, so a changed input never slips into a committed table;
the stroke method's generator also at its layout's limits and at tables
that fail its closing check.

Usage: generator_input_test.py DATA_TOOLS_DIR [KQHANINFO [KQENDICT [KQSTROKEDICT]]]
(KQHANINFO, the character information writer, KQENDICT, the English
dictionary writer, and KQSTROKEDICT, the stroke system dictionary's, also
have their inputs tested)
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
KQSTROKEDICT = sys.argv.pop(1) if len(sys.argv) > 1 else None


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

    @unittest.skipUnless(KQSTROKEDICT, "the writer's path is not given")
    def test_stroke_system_dictionary_source(self):
        core = "的\tde\t30794274\n中国\tzhong'guo\t120000\nABC\ta'b'c\t5\n".encode("utf-8")
        cases = [
            ("no frequency", "中国人\tzhong'guo'ren\n".encode("utf-8")),
            ("a frequency that is no number", "中国人\tzhong'guo'ren\t12x\n".encode("utf-8")),
            ("an empty text", b"\tzhong\t12\n"),
            ("text that is not UTF-8", b"\xff\tzhong\t12\n"),
        ]
        path = os.path.join(self.tmp.name, "core.tsv")
        for what, line in cases:
            with self.subTest(what):
                with open(path, "wb") as f:
                    f.write(core + line)
                proc = subprocess.run([KQSTROKEDICT, "write", path, self.out], capture_output=True, text=True,
                                      check=False)
                self.assertStopsAt(proc, "%s:4:" % path)
        with open(path, "wb") as f:
            f.write(core)
        proc = subprocess.run([KQSTROKEDICT, "write", path, self.out], capture_output=True, text=True, check=False)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(sorted(os.listdir(self.out)), ["KQInputStroke_v1.mvdic", "stroke_ranks.tsv"])


class StrokeEncodeInputs(unittest.TestCase):
    """gen_stroke_encode.py reads only committed tables; a line it does not
    understand, a sequence or a character over the layout's limits stops it
    with the file and line, writing nothing."""

    STROKES = "# header\n一\th\n十\ths\n木\thspn\n林\thspnhspn\n"
    ALTERNATES = "# header\n十\thz\n"
    PARTS = "# header\n林\t木 木\n十\t一 一\n"

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.tmp.name, "out")
        os.mkdir(self.out)
        sys.path.insert(0, TOOLS)
        import gen_stroke_encode
        self.gen = gen_stroke_encode

    def tearDown(self):
        sys.path.remove(TOOLS)
        self.tmp.cleanup()

    def write_tables(self, **texts):
        files = {"stroke_sequences.txt": self.STROKES, "stroke_alternates.txt": self.ALTERNATES,
                 "chaizi_parts.txt": self.PARTS}
        files.update({k.replace("_txt", ".txt"): v for k, v in texts.items()})
        paths = {}
        for name, text in files.items():
            paths[name] = os.path.join(self.tmp.name, name)
            with open(paths[name], "w", encoding="utf-8") as f:
                f.write(text)
        return paths

    def run_tool(self):
        return run([os.path.join(TOOLS, "gen_stroke_encode.py"), "--tables", self.tmp.name, "--out", self.out])

    def test_bad_lines(self):
        long_line = "丁\t" + "h" * 65 + "\n"
        many = "丁\t" + " ".join("h" * (k // 5 + 1) + "hspnz"[k % 5] * 2 for k in range(255)) + "\n"
        cases = [
            ("stroke_sequences.txt", "a stroke letter outside h s p n z", self.STROKES + "丁\thx\n", 6),
            ("stroke_sequences.txt", "no tab", self.STROKES + "丁 hs\n", 6),
            ("stroke_sequences.txt", "a second line", self.STROKES + "十\thz\n", 6),
            ("stroke_sequences.txt", "65 strokes", self.STROKES + long_line, 6),
            ("stroke_alternates.txt", "no standard sequence", self.ALTERNATES + "丁\ths\n", 3),
            ("stroke_alternates.txt", "the standard again", self.ALTERNATES + "木\thspn\n", 3),
            ("stroke_alternates.txt", "a sequence twice", self.ALTERNATES + "木\thsp hsp\n", 3),
            ("stroke_alternates.txt", "65 strokes", self.ALTERNATES + long_line.replace("丁", "木"), 3),
            ("stroke_alternates.txt", "256 sequences", self.ALTERNATES + many.replace("丁", "木"), 3),
            ("stroke_alternates.txt", "an empty sequence", self.ALTERNATES + "木\thsp  hs\n", 3),
            ("chaizi_parts.txt", "one part", self.PARTS + "木\t十\n", 4),
            ("chaizi_parts.txt", "a part of two characters", self.PARTS + "木\t十 一丨\n", 4),
            ("chaizi_parts.txt", "a character without strokes", self.PARTS + "森\t木 林\n", 4),
        ]
        for name, what, body, line in cases:
            with self.subTest(what):
                paths = self.write_tables(**{name.replace(".txt", "_txt"): body})
                proc = self.run_tool()
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertIn("%s:%d:" % (paths[name], line), proc.stderr)
                self.assertEqual(os.listdir(self.out), [], "nothing is written")

    def test_good_tables(self):
        self.write_tables()
        proc = self.run_tool()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(os.listdir(self.out), ["BHEncodeData.cpp"])

    def build(self):
        paths = self.write_tables()
        std = self.gen.read_sequences(paths["stroke_sequences.txt"])
        alt = self.gen.read_alternates(paths["stroke_alternates.txt"], std)
        parts = self.gen.read_parts(paths["chaizi_parts.txt"], std)
        return std, alt, parts

    def test_limits(self):
        std, alt, parts = self.build()
        saved = self.gen.HAN_MAX, self.gen.INDEX_LIMIT
        try:
            self.gen.HAN_MAX = 3
            with self.assertRaisesRegex(self.gen.kqdata.InputError, "4 Han characters, above the 3"):
                self.gen.build(std, alt, parts)
            self.gen.HAN_MAX = saved[0]
            self.gen.INDEX_LIMIT = 6  # the pairs list holds 5 entries, the sequence count 6
            with self.assertRaisesRegex(self.gen.kqdata.InputError, "reaches"):
                self.gen.build(std, alt, parts)
        finally:
            self.gen.HAN_MAX, self.gen.INDEX_LIMIT = saved

    def test_closing_check(self):
        std, alt, parts = self.build()

        def broken(change):
            tables, _ = self.gen.build(std, alt, parts)
            change(tables)
            return tables

        def swap_sequences(t):
            t["encode_item"][2], t["encode_item"][3] = t["encode_item"][3], t["encode_item"][2]

        def other_first(t):
            t["han_encode_offset"][0], t["han_encode_offset"][1] = t["han_encode_offset"][1], t["han_encode_offset"][0]

        cases = [
            ("unsorted sequences", swap_sequences, "is not"),
            ("no sequence sentinel", lambda t: t["encode_item"].pop(), "sentinel|not"),
            ("no component sentinel", lambda t: t["radical_item"].pop(), "sentinel"),
            ("a first sequence other than the stroke table's", other_first, "first sequence|lists|differ"),
            ("unsorted components", lambda t: t["radical_item"].reverse(), "component"),
        ]
        self.gen.check_tables(self.gen.build(std, alt, parts)[0], std, alt)
        for what, change, message in cases:
            with self.subTest(what):
                with self.assertRaisesRegex(self.gen.kqdata.InputError, message):
                    self.gen.check_tables(broken(change), std, alt)

    def test_frozen_han_ids(self):
        std, alt, parts = self.build()
        tables, _ = self.gen.build(std, alt, parts)
        count, digest = self.gen.frozen_entries(tables)["bhhan"]
        self.gen.check_frozen(tables, {"bhhan": (count, digest)})
        # A character after the last may be appended; one before renumbers.
        for cp, ok in ((0x9000, True), (0x4E01, False)):
            with self.subTest(chr(cp)):
                more = dict(std)
                more[cp] = "hs"
                grown, _ = self.gen.build(more, alt, parts)
                if ok:
                    self.gen.check_frozen(grown, {"bhhan": (count, digest)})
                else:
                    with self.assertRaisesRegex(self.gen.kqdata.InputError, "would change"):
                        self.gen.check_frozen(grown, {"bhhan": (count, digest)})


if __name__ == "__main__":
    unittest.main()
