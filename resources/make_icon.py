#!/usr/bin/env python3
"""Draws ikona.ico: a glowing hot wire in its bow, cutting through a foam block.

Standard library only. Sizes 16, 32 and 48 are stored as 32-bit DIBs, 256 as PNG.
Run from anywhere: writes ikona.ico next to this script.
"""
import math
import os
import struct
import zlib

SIZES = (16, 32, 48, 256)
SUB = 4  # supersampling per axis


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def in_round_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return math.hypot(x - cx, y - cy) <= r


def over(dst, src):
    """Composites straight-alpha src over dst, both (r, g, b, a) in 0..1."""
    sa = src[3]
    da = dst[3] * (1 - sa)
    a = sa + da
    if a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((src[i] * sa + dst[i] * da) / a for i in range(3)) + (a,)


def sample(x, y):
    """Colour at (x, y) in the unit square, y downwards."""
    c = (0.0, 0.0, 0.0, 0.0)
    # foam block with a darker rim and the slot the wire has cut
    if in_round_rect(x, y, 0.10, 0.42, 0.90, 0.92, 0.06):
        rim = not in_round_rect(x, y, 0.14, 0.46, 0.86, 0.88, 0.04)
        shade = 0.80 + 0.15 * (1 - (y - 0.42) / 0.5)
        c = (0.55, 0.70, 0.80, 1.0) if rim else (shade, shade * 0.97, shade * 0.88, 1.0)
        if abs(x - 0.5) < 0.035 and y < 0.62:
            c = (0.25, 0.20, 0.18, 1.0)
    # the bow: top bar and two arms
    for a in ((0.08, 0.10, 0.92, 0.10), (0.08, 0.10, 0.08, 0.66), (0.92, 0.10, 0.92, 0.66)):
        if seg_dist(x, y, *a) < 0.045:
            c = (0.33, 0.35, 0.40, 1.0)
    # the wire, glowing where it meets the foam
    d = seg_dist(x, y, 0.08, 0.62, 0.92, 0.62)
    glow = max(0.0, 1 - d / 0.10) ** 2 * 0.75
    if glow > 0:
        c = over(c, (1.0, 0.55, 0.10, glow))
    if d < 0.022:
        c = (1.0, 0.90, 0.55, 1.0)
    return c


def render(size):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUB):
                for sx in range(SUB):
                    r, g, b, a = sample((px + (sx + 0.5) / SUB) / size,
                                        (py + (sy + 0.5) / SUB) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUB * SUB
            a = acc[3] / n
            rgb = [int(round(255 * v / acc[3])) if acc[3] else 0 for v in acc[:3]]
            row.append((*rgb, int(round(255 * a))))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    head = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(rows):
    size = len(rows)
    head = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for i, px in enumerate(row):
            if px[3] == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    return head + pixels + bytes(mask)


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs.append(data)
    return out + b"".join(blobs)


def main():
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png(rows) if size >= 256 else dib(rows)))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ikona.ico")
    with open(path, "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
