#!/usr/bin/env python3
"""Writes the analysis name chooser's two button glyphs (21 x 21, 24-bit BMP):
noselected.bmp, an empty box (untick all), and selected.bmp, a ticked box
(tick all), into the folder given."""
import os
import struct
import sys

SIZE = 21
FRAME = (0x50, 0x50, 0x50)
FACE = (0xFF, 0xFF, 0xFF)
TICK = (0x20, 0x90, 0x20)
BACK = (0xF0, 0xF0, 0xF0)


def box(ticked):
    px = [[BACK] * SIZE for _ in range(SIZE)]
    lo, hi = 3, SIZE - 4
    for y in range(lo, hi + 1):
        for x in range(lo, hi + 1):
            px[y][x] = FRAME if x in (lo, hi) or y in (lo, hi) else FACE
    if ticked:
        # A tick two pixels thick: down-right from (6, 10) to (9, 13), then up to (15, 7).
        points = [(6 + i, 10 + i) for i in range(4)] + [(9 + i, 13 - i) for i in range(7)]
        for x, y in points:
            for dy in (0, 1):
                px[y + dy][x] = TICK
    return px


def bmp(px):
    row_bytes = SIZE * 3
    pad = (4 - row_bytes % 4) % 4
    data = bytearray()
    for row in reversed(px):  # bottom-up
        for r, g, b in row:
            data += bytes((b, g, r))
        data += b"\0" * pad
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, ticked in (("noselected.bmp", False), ("selected.bmp", True)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bmp(box(ticked)))


if __name__ == "__main__":
    main()
