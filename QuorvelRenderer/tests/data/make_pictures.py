#!/usr/bin/env python3
"""Writes the PNG fixtures of the model builder's tests (ours; run to remake)."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Pictures")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(name, width, height, colour_type, rows, palette=None):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if palette is not None:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    data += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# wood.png: 4 x 2 RGB, pixel (x, y) = (10 x + 1, 20 y + 2, 30).
png("wood.png", 4, 2, 2, [[v for x in range(4) for v in (10 * x + 1, 20 * y + 2, 30)] for y in range(2)])
# metal.png: 4 x 2 palette of four colours, row y uses index (x + y) % 4.
palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (200, 100, 50)]
png("metal.png", 4, 2, 3, [[(x + y) % 4 for x in range(4)] for y in range(2)], palette)
# wide.png: 64 x 32 RGB grey.
png("wide.png", 64, 32, 2, [[128] * (64 * 3) for _ in range(32)])
