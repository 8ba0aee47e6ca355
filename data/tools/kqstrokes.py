"""Stroke sequences of Han characters, for the generators in data/tools/.

Three inputs, pinned in kqdata.py:
  rime-data-stroke  every sequence rime lists for a character, in file order
                    (h s p n z); the earlier ones follow the CNS 11643 order,
                    the last the mainland one when they differ
  cnchar-order      the mainland order of about 6,900 common characters, in
                    its 25 stroke names, read with node (dump_cnchar_order.mjs)
  Unihan            kTotalStrokes, the stroke count as a cross-check

The loaders return every sequence of every character they read, not only
the standard one, so that a stroke input method's tables can take the
alternates from here as well. Any line not understood raises
kqdata.InputError.
"""

import bz2
import os
import re

import kqdata

LETTERS = "hspnz"  # stroke classes 1..5: horizontal, vertical, left-falling, dot, turning

# cnchar-order's stroke names by class: rising and horizontal strokes are 1,
# the vertical hook counts as vertical, both dots and the right-falling
# stroke are 4, every turning stroke 5. A name not listed stops the loader.
CNCHAR_CLASS = {
    "横": "h", "提": "h",
    "竖": "s", "竖钩": "s",
    "撇": "p",
    "点": "n", "点2": "n", "捺": "n",
}
CNCHAR_TURNING = (
    "横折", "横撇", "横钩", "横折钩", "横折提", "横折弯", "横折折", "横折折折", "横折折撇",
    "横折折折钩", "横撇弯钩", "横斜钩", "竖弯", "竖提", "竖弯钩", "竖折撇", "竖折折",
    "竖折折钩", "撇折", "撇点", "弯钩", "斜钩", "卧钩",
)

# rime lines whose sequence holds something other than h s p n z: one
# character outside the BMP marks an unknown stroke with 6. Left out.
RIME_KNOWN_ODD = {"\U00020B5F\tpznnn6zznzn"}

_RIME_LINE = re.compile("^([^\t])\t([hspnz]+)$")


def load_rime_strokes():
    """{code point: [sequences in file order]} of rime's stroke dictionary."""
    out = {}
    path = kqdata.RIME_STROKE
    for n, line in kqdata.rime_dict_lines(path, RIME_KNOWN_ODD):
        m = _RIME_LINE.match(line)
        if not m:
            raise kqdata.InputError("%s:%d: not a character, a tab and h s p n z strokes" % (path, n))
        seqs = out.setdefault(ord(m.group(1)), [])
        if m.group(2) not in seqs:
            seqs.append(m.group(2))
    return out


def cnchar_letter_classes(names, where):
    """{letter: class letter} from cnchar-order's stroke names."""
    out = {}
    for letter, name in names.items():
        classes = set()
        for one in name.split("|"):
            if one in CNCHAR_CLASS:
                classes.add(CNCHAR_CLASS[one])
            elif one in CNCHAR_TURNING:
                classes.add("z")
            else:
                raise kqdata.InputError("%s: stroke name %r of %r has no class" % (where, one, letter))
        if len(classes) != 1:
            raise kqdata.InputError("%s: the names of %r fall in two classes" % (where, letter))
        out[letter] = classes.pop()
    return out


def parse_cnchar_dump(text, where="cnchar-order dump"):
    """{code point: sequence in h s p n z} from dump_cnchar_order.mjs's text."""
    names, orders = {}, {}
    for n, line in enumerate(text.splitlines(), 1):
        parts = line.split("\t")
        if len(parts) == 2 and re.match("^=[a-z]$", parts[0]) and parts[1]:
            names[parts[0][1]] = parts[1]
        elif len(parts) == 2 and re.match("^[0-9A-F]{4,6}$", parts[0]) and re.match("^[a-z]+$", parts[1]):
            orders[int(parts[0], 16)] = parts[1]
        else:
            raise kqdata.InputError("%s line %d not understood: %r" % (where, n, line))
    classes = cnchar_letter_classes(names, where)
    out = {}
    for cp, letters in orders.items():
        unknown = sorted(set(letters) - set(classes))
        if unknown:
            raise kqdata.InputError("%s: U+%04X uses unnamed strokes %s" % (where, cp, "".join(unknown)))
        out[cp] = "".join(classes[c] for c in letters)
    return out


def load_cnchar_order():
    """{code point: mainland sequence in h s p n z} of the pinned cnchar-order."""
    pkg = os.path.join(kqdata.npm_package_dir(kqdata.NPM_CNCHAR_ORDER), "package")
    text = kqdata.run(["node", os.path.join(kqdata.TOOLS_DIR, "dump_cnchar_order.mjs"), pkg])
    return parse_cnchar_dump(text.decode("utf-8"))


def load_total_strokes():
    """{code point: kTotalStrokes} from Unihan, the first (mainland) value."""
    out = {}
    path = kqdata.UNIHAN_IRG_SOURCES
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            if not line.startswith("U+"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3:
                raise kqdata.InputError("%s:%d: not a Unihan line" % (path, n))
            if parts[1] != "kTotalStrokes":
                continue
            values = parts[2].split(" ")
            if not all(v.isdigit() for v in values):
                raise kqdata.InputError("%s:%d: kTotalStrokes %r" % (path, n, parts[2]))
            out[int(parts[0][2:], 16)] = int(values[0])
    return out


def standard_sequence(rime, cnchar):
    """(sequence, source) of one character: rime's last sequence, or
    cnchar-order's where it has the character and the two disagree."""
    if cnchar is not None and (not rime or rime[-1] != cnchar):
        return cnchar, "cnchar"
    return (rime[-1], "rime") if rime else (None, None)


def alternate_sequences(rime, standard):
    """rime's sequences of a character other than its standard one, in
    rime's order: the stroke method accepts them beside the standard."""
    return [s for s in rime or () if s != standard]
