"""Syllable facts the split and keymap generators share.

The syllable list (data/tables/pinyin_syllables.txt) numbers the Pinyin ids;
both generators read it through read_syllables() and split syllables into
initial and final the same way.
"""

INITIALS = ["zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h", "j", "q", "x",
            "r", "z", "c", "s", "y", "w"]
NASALS = {"m", "n", "ng", "hm", "hng"}
MAX_SYLLABLE_LEN = 6


def split_initial(s):
    """(initial, final); the initial is "" for a syllable without one."""
    for i in INITIALS:
        if s.startswith(i):
            return i, s[len(i):]
    return "", s


def read_syllables(path, fail):
    """The syllables of the list in file order; fail(message) on a line that
    is not a syllable or on a list that is not unique and in ASCII order."""
    names = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("#") or not line:
                continue
            if not line.isalpha() or not line.islower() or not line.isascii() or len(line) > MAX_SYLLABLE_LEN:
                fail("%s:%d: not a syllable: %r" % (path, number, line))
            names.append(line)
    if sorted(names) != names or len(set(names)) != len(names):
        fail("syllables must be unique and in ASCII order")
    return names
