#!/usr/bin/env python3
"""Writes the seed corpus of rkproto_response_fuzz into corpus/.

Each seed is in the harness's layout: a flags byte (bit 0 version 11,
bit 1 encipher the body), the answer header, then the plain body that the
harness enciphers. Rerun after changing the layout; the output is
deterministic.
"""
import os
import struct
import sys
import zlib


def pkcs7(b):
    n = 16 - len(b) % 16
    return b + bytes([n]) * n


def frame(plain, announced=None):
    return struct.pack(">I", len(plain) if announced is None else announced) + zlib.compress(plain)


def v6(plain, n, key_id=0x0102, lifetime=30, compressed=True, announced=None, body=None):
    header = bytes([16, 6, 0, 1 if compressed else 0]) + struct.pack(">I", zlib.crc32(plain))
    header += bytes(3) + bytes([n]) + struct.pack(">HH", key_id, lifetime)
    if body is None:
        body = pkcs7(frame(plain, announced) if compressed else plain)
    return bytes([2]) + header + body


def v11(plain, status=0, compressed=True, body=None):
    header = bytes([12, 11, status << 4 | (1 if compressed else 0), 0, 0, 0])
    header += struct.pack(">I", zlib.crc32(plain)) + bytes(2)
    if body is None:
        body = pkcs7(frame(plain) if compressed else plain)
    return bytes([3]) + header + body


KEY = bytes(range(0xA0, 0xB0))
SENTENCE = "我爱北京天安门".encode("utf-8")

SEEDS = {
    "v6-session-key": v6(KEY + SENTENCE, 16),
    "v6-session-key-plain": v6(KEY + SENTENCE, 16, compressed=False),
    "v6-no-key": v6(SENTENCE, 0),
    "v6-oversize": v6(KEY + SENTENCE, 16, announced=0x10000001),
    "v6-bad-padding": v6(KEY, 16, compressed=False, body=KEY + bytes(16)),
    "v6-raw": bytes([0]) + bytes([16, 6, 0, 1]) + bytes(28),
    "v11-answer": v11(SENTENCE),
    "v11-answer-plain": v11(SENTENCE, compressed=False),
    "v11-lost": v11(b"?", status=3),
    "v11-refused": v11(b"?", status=5),
    "v11-bad-padding": v11(b"x" * 16, compressed=False, body=b"x" * 15 + bytes([17])),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(SEEDS.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print(f"wrote {len(SEEDS)} seeds to {out}")


if __name__ == "__main__":
    main()
