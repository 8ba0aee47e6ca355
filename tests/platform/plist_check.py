#!/usr/bin/env python3
"""An independent property-list reader and writer for the platform tests.

    plist_check.py describe FILE...  prints each FILE's value in the typed form below, one a line
    plist_check.py fixtures DIR      writes fixture.xml and fixture.bin (the same value)
    plist_check.py deep N DIR        writes deep.xml and deep.bin: N arrays inside each other

Typed form: i:<int> r:<repr> b:true|false s:<json string> t:<unix seconds>
d:<hex> [a,b] {key=value,...} with keys sorted.
"""
import datetime
import json
import os
import plistlib
import sys

EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def describe(v):
    if isinstance(v, bool):
        return "b:true" if v else "b:false"
    if isinstance(v, int):
        return f"i:{v}"
    if isinstance(v, float):
        return f"r:{v!r}"
    if isinstance(v, str):
        return "s:" + json.dumps(v, ensure_ascii=False)
    if isinstance(v, datetime.datetime):
        if v.tzinfo is None:
            v = v.replace(tzinfo=datetime.timezone.utc)
        return f"t:{int((v - EPOCH).total_seconds())}"
    if isinstance(v, bytes):
        return "d:" + v.hex()
    if isinstance(v, list):
        return "[" + ",".join(describe(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ",".join(f"{k}={describe(v[k])}" for k in sorted(v)) + "}"
    raise SystemExit(f"unexpected type {type(v)}")


FIXTURE = {
    "int": 42,
    "negative": -7,
    "real": 2.5,
    "yes": True,
    "no": False,
    "text": "拼音 ü",
    "when": datetime.datetime(2015, 6, 1, 12, 30, 0),
    "old": datetime.datetime(1990, 1, 2, 3, 4, 5),
    "blob": b"\x00\x01\xfe",
    "list": [1, "two", [3.0]],
    "empty": {},
    "nested": {"a": {"b": []}},
}


def main(args):
    if len(args) >= 2 and args[0] == "describe":
        for path in args[1:]:
            with open(path, "rb") as f:
                print(describe(plistlib.load(f)))
    elif len(args) == 2 and args[0] == "fixtures":
        with open(os.path.join(args[1], "fixture.xml"), "wb") as f:
            plistlib.dump(FIXTURE, f, fmt=plistlib.FMT_XML)
        with open(os.path.join(args[1], "fixture.bin"), "wb") as f:
            plistlib.dump(FIXTURE, f, fmt=plistlib.FMT_BINARY)
    elif len(args) == 3 and args[0] == "deep":
        v = []
        for _ in range(int(args[1]) - 1):
            v = [v]
        for name, fmt in (("deep.xml", plistlib.FMT_XML), ("deep.bin", plistlib.FMT_BINARY)):
            with open(os.path.join(args[2], name), "wb") as f:
                plistlib.dump(v, f, fmt=fmt)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
