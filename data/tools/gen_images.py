#!/usr/bin/env python3
"""Draws the input method's pictures as PNG files (the project's own
drawings; Python 3 standard library only, no inputs):

  CloudRequest.png  16x16 mask: a cloud with three dots cut out (asking)
  CloudDiff.png     16x16 mask: a solid cloud (a new sentence)
  CloudSame.png     16x16 mask: a cloud with a check mark cut out
  CloudFail.png     16x16 mask: a cloud with a cross cut out
  KQInput.png       64x64 icon: a boat under a sail on a rounded square

The masks are white with the shape in alpha; the bar fills them with the
skin's colours. With a second folder, the icon also goes into it as an icon
theme's apps icon (NxN/apps/kqinput.png at the desktop's usual sizes, and
scalable/apps/kqinput.svg, drawn from the same shapes).

Run at build time: gen_images.py OUTPUT_FOLDER [ICON_THEME_FOLDER]. The output
is deterministic (no timestamps).
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # supersampling per axis


def png(path, w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(pixel(x, y))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def coverage(inside, x, y):
    n = 0
    for sy in range(SS):
        for sx in range(SS):
            if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                n += 1
    return n / (SS * SS)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def union(*fs):
    return lambda x, y: any(f(x, y) for f in fs)


def segment(ax, ay, bx, by, half):
    def f(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= half * half
    return f


CLOUD = union(disc(5.0, 9.5, 3.5), disc(8.5, 7.0, 4.2), disc(12.0, 9.8, 3.2), box(5.0, 9.5, 12.0, 13.0))


def mask(path, cut=None):
    def pixel(x, y):
        shape = lambda px, py: CLOUD(px, py) and not (cut and cut(px, py))
        return (255, 255, 255, round(255 * coverage(shape, x, y)))
    png(path, 16, 16, pixel)


# The icon's shapes on a 64-unit square; the SVG below draws the same ones.
ICON_RADIUS = 12.0
ICON_BLUE = (27, 121, 227)


def icon_square(x, y):
    r = ICON_RADIUS
    cx = min(max(x, r), 64 - r)
    cy = min(max(y, r), 64 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


ICON_HULL = lambda x, y: 40 <= y <= 50 and abs(x - 32) <= 22 - (y - 40) * 0.9
ICON_SAIL = lambda x, y: 12 <= y <= 38 and 31 <= x <= 31 + (y - 12) * 0.65
ICON_MAST = box(29.0, 10.0, 31.0, 40.0)


def icon(path, size=64):
    k = 64 / size
    square = lambda x, y: icon_square(x * k, y * k)
    boat = union(ICON_HULL, ICON_SAIL, ICON_MAST)
    fgshape = lambda x, y: boat(x * k, y * k)
    def pixel(x, y):
        bg = coverage(square, x, y)
        fg = coverage(fgshape, x, y)
        # a deep blue square, the boat in white
        cr = round(ICON_BLUE[0] * (1 - fg) + 255 * fg)
        cg = round(ICON_BLUE[1] * (1 - fg) + 255 * fg)
        cb = round(ICON_BLUE[2] * (1 - fg) + 255 * fg)
        return (cr, cg, cb, round(255 * bg))
    png(path, size, size, pixel)


def icon_svg(path):
    blue = "#%02x%02x%02x" % ICON_BLUE
    sail_end = 31 + (38 - 12) * 0.65
    text = (
        '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">\n'
        f'  <rect width="64" height="64" rx="{ICON_RADIUS:g}" fill="{blue}"/>\n'
        '  <g fill="#ffffff">\n'
        '    <polygon points="10,40 54,40 45,50 19,50"/>\n'
        f'    <polygon points="31,12 31,38 {sail_end:g},38"/>\n'
        '    <rect x="29" y="10" width="2" height="30"/>\n'
        '  </g>\n'
        '</svg>\n')
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


# The sizes an icon theme's apps folder usually has.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit("usage: gen_images.py OUTPUT_FOLDER [ICON_THEME_FOLDER]")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    mask(os.path.join(out, "CloudDiff.png"))
    mask(os.path.join(out, "CloudRequest.png"), union(disc(5.0, 10.5, 1.0), disc(8.5, 10.5, 1.0), disc(12.0, 10.5, 1.0)))
    mask(os.path.join(out, "CloudSame.png"), union(segment(5.0, 9.5, 7.5, 12.0, 0.9), segment(7.5, 12.0, 12.0, 6.5, 0.9)))
    mask(os.path.join(out, "CloudFail.png"), union(segment(6.0, 6.5, 11.5, 12.0, 0.9), segment(11.5, 6.5, 6.0, 12.0, 0.9)))
    icon(os.path.join(out, "KQInput.png"))
    count = 5
    if len(sys.argv) == 3:
        theme = sys.argv[2]
        for size in ICON_SIZES:
            folder = os.path.join(theme, f"{size}x{size}", "apps")
            os.makedirs(folder, exist_ok=True)
            icon(os.path.join(folder, "kqinput.png"), size)
        os.makedirs(os.path.join(theme, "scalable", "apps"), exist_ok=True)
        icon_svg(os.path.join(theme, "scalable", "apps", "kqinput.svg"))
        count += len(ICON_SIZES) + 1
    print(f"gen_images: {count} pictures", file=sys.stderr)


if __name__ == "__main__":
    main()
