#!/usr/bin/env python3
"""Configures the settings-only project with each case's cloud values and
checks that the cloud's address, key and nonce are accepted together or
not at all, and that the address is scheme://host[:port].

Arguments: the cmake program, the settings_rule folder, a scratch folder.
"""
import os
import shutil
import subprocess
import sys

KEY = "00" * 32
NONCE = "0123456789abcdef01234567"
URL = "http://127.0.0.1:8081"

CASES = [
    # name, url, key, nonce, accepted
    ("none of them", "", "", "", True),
    ("all three", URL, KEY, NONCE, True),
    ("https with a name", "https://cloud.example.invalid:443", KEY, NONCE, True),
    ("no address", "", KEY, NONCE, False),
    ("no key", URL, "", NONCE, False),
    ("no nonce", URL, KEY, "", False),
    ("an address alone", URL, "", "", False),
    ("an address with a path", URL + "/pinyin_cloud", KEY, NONCE, False),
    ("another scheme", "ftp://127.0.0.1", KEY, NONCE, False),
]


def main(cmake, source, scratch):
    bad = []
    for name, url, key, nonce, accepted in CASES:
        build = os.path.join(scratch, "case")
        shutil.rmtree(build, ignore_errors=True)
        r = subprocess.run([cmake, "-S", source, "-B", build, "-DKQ_CLOUD_URL=" + url,
                            "-DKQ_CLOUD_PUBLIC_KEY=" + key, "-DKQ_CLOUD_NONCE=" + nonce],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if (r.returncode == 0) != accepted:
            bad.append(f"{name}: configure {'failed' if r.returncode else 'passed'}\n{r.stdout[-600:]}")
        shutil.rmtree(build, ignore_errors=True)
    if bad:
        sys.exit("\n".join(bad))
    print(f"checked {len(CASES)} cases")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
