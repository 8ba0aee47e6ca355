#!/usr/bin/env python3
"""Checks written build settings files with an independent plist reader.

Arguments: one or more groups of
    FILE KEY_HEX NONCE MAX_RESPONSE MAX_INFLATE SESSION_MINUTES
where an empty KEY_HEX or NONCE means the value must be absent (empty).
"""
import plistlib
import sys


def check(path, key_hex, nonce, response, inflate, minutes):
    with open(path, "rb") as f:
        d = plistlib.load(f)
    want = {
        "CloudPublicKey": bytes.fromhex(key_hex),
        "CloudNonce": nonce,
        "MaxResponseBytes": int(response),
        "MaxInflateBytes": int(inflate),
        "SessionKeyMaxMinutes": int(minutes),
    }
    bad = [f"{k}: {d.get(k)!r} != {v!r}" for k, v in want.items() if d.get(k) != v]
    if bad:
        sys.exit(f"{path}:\n  " + "\n  ".join(bad))
    if nonce and len(nonce.encode("ascii")) != 24:
        sys.exit(f"{path}: the nonce is not 24 characters")


def main(args):
    if not args or len(args) % 6:
        sys.exit(__doc__)
    for i in range(0, len(args), 6):
        check(*args[i:i + 6])
    print(f"checked {len(args) // 6} settings files")


if __name__ == "__main__":
    main(sys.argv[1:])
