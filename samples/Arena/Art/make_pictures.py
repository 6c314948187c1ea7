#!/usr/bin/env python3
"""Writes the crate's pictures (ours; run to remake): 16 x 16 PNGs."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(name, rows):
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# Planks: brown boards with dark seams every fourth row.
png("CrateWood.png", [[(60, 35, 15) if y % 4 == 3 else (150 + 8 * (x % 3), 95, 45) for x in range(16)] for y in range(16)])
# Metal: grey with a light rim and rivets in the corners.
def metal(x, y):
    if (x, y) in ((2, 2), (13, 2), (2, 13), (13, 13)):
        return (230, 230, 235)
    if x in (0, 15) or y in (0, 15):
        return (180, 180, 190)
    return (110, 112, 120)
png("CrateMetal.png", [[metal(x, y) for x in range(16)] for y in range(16)])
