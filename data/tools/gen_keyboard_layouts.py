#!/usr/bin/env python3
"""Generates KeyboardLayouts.plist, the keyboard layouts of the input-source
registry, from the XKB rules file that xkb-data installs
(/usr/share/X11/xkb/rules/evdev.xml; xkb-data, MIT licence).

One entry per layout of the rules file, in its order:
  ID             "xkb:<layout>"
  LocalizedName  the layout's description
  Kind           "layout"
Variants are left out: the registry switches layouts, not their variants.

Run at build time (the build stages the output in P/share/kqinput/):
  gen_keyboard_layouts.py [--rules FILE] OUTPUT
The output is deterministic (the rules file's order, no timestamps).
"""
import argparse
import plistlib
import sys
import xml.etree.ElementTree as ET

DEFAULT_RULES = "/usr/share/X11/xkb/rules/evdev.xml"


def layouts(rules_path):
    root = ET.parse(rules_path).getroot()
    out = []
    seen = set()
    layout_list = root.find("layoutList")
    if layout_list is None:
        raise SystemExit(f"{rules_path}: no layoutList")
    for layout in layout_list.findall("layout"):
        item = layout.find("configItem")
        name = item.findtext("name") if item is not None else None
        desc = item.findtext("description") if item is not None else None
        if not name or not desc:
            raise SystemExit(f"{rules_path}: a layout without name or description")
        if name in seen:
            continue
        seen.add(name)
        out.append({"ID": "xkb:" + name, "LocalizedName": desc, "Kind": "layout"})
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rules", default=DEFAULT_RULES)
    ap.add_argument("output")
    args = ap.parse_args()
    entries = layouts(args.rules)
    if not any(e["ID"] == "xkb:us" for e in entries):
        raise SystemExit(f"{args.rules}: no us layout")
    with open(args.output, "wb") as f:
        plistlib.dump({"Sources": entries}, f, fmt=plistlib.FMT_XML, sort_keys=True)
    print(f"gen_keyboard_layouts: {len(entries)} layouts", file=sys.stderr)


if __name__ == "__main__":
    main()
