#!/usr/bin/env python3
"""Checks written build settings files with an independent plist reader.

Arguments: one or more groups of
    FILE KEY_HEX NONCE MAX_RESPONSE MAX_INFLATE SESSION_MINUTES
         DOWNLOAD_HOST STATS_HOST REQUIRE_HTTPS MAX_DOWNLOAD USAGE_REPORT
         CLOUD_URL CLOUD_ENABLED
where an empty KEY_HEX or NONCE means the value must be absent (empty), and
REQUIRE_HTTPS, USAGE_REPORT and CLOUD_ENABLED are CMake truth values (ON,
OFF, YES, 0, ...).
"""
import plistlib
import sys

GROUP = 13


def truth(text):
    return text.upper() in ("1", "ON", "YES", "TRUE", "Y")


def check(path, key_hex, nonce, response, inflate, minutes, download_host, stats_host, require_https,
          max_download, usage_report, cloud_url, cloud_enabled):
    with open(path, "rb") as f:
        d = plistlib.load(f)
    want = {
        "CloudPublicKey": bytes.fromhex(key_hex),
        "CloudNonce": nonce,
        "MaxResponseBytes": int(response),
        "MaxInflateBytes": int(inflate),
        "SessionKeyMaxMinutes": int(minutes),
        "DownloadHost": download_host,
        "StatsHost": stats_host,
        "RequireHTTPS": truth(require_https),
        "MaxDownloadBytes": int(max_download),
        "UsageReportEnabled": truth(usage_report),
        "CloudURL": cloud_url,
        "CloudEnabled": truth(cloud_enabled),
    }
    bad = [f"{k}: {d.get(k)!r} != {v!r}" for k, v in want.items() if d.get(k) != v]
    if bad:
        sys.exit(f"{path}:\n  " + "\n  ".join(bad))
    if nonce and len(nonce.encode("ascii")) != 24:
        sys.exit(f"{path}: the nonce is not 24 characters")


def main(args):
    if not args or len(args) % GROUP:
        sys.exit(__doc__)
    for i in range(0, len(args), GROUP):
        check(*args[i:i + GROUP])
    print(f"checked {len(args) // GROUP} settings files")


if __name__ == "__main__":
    main(sys.argv[1:])
