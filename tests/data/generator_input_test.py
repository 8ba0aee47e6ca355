#!/usr/bin/env python3
"""The table generators stop at an input line they do not understand and name
its file and line, so a changed input never slips into a committed table.

Usage: generator_input_test.py DATA_TOOLS_DIR [KQHANINFO]
(KQHANINFO, the character information writer, also has its inputs tested)
"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "data",
                                                                   "tools")
KQHANINFO = sys.argv.pop(1) if len(sys.argv) > 1 else None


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


if __name__ == "__main__":
    unittest.main()
