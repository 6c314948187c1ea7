#!/usr/bin/env python3
"""Writes the texture fixtures of the renderer's tests; run from this folder.
The small pictures are 8-bit RGBA whose pixel (x, y) is (x, y, x + y, 255),
so a test can tell where each pixel came from; the large ones are one colour,
(10, 20, 30, 255), and only their sizes matter."""
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height):
    def pixel(x, y):
        return (x, y, x + y, 255) if width * height <= 64 else (10, 20, 30, 255)
    raw = b"".join(b"\x00" + bytes(v for x in range(width) for v in pixel(x, y)) for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


for name, (w, h) in {"square256.png": (256, 256), "wide256x128.png": (256, 128), "square300.png": (300, 300),
                     "dot.png": (1, 1), "wide200x100.png": (200, 100), "grid4.png": (4, 4)}.items():
    write(name, png(w, h))

whole = png(4, 4)
# The header is whole, the pixel data cut short.
write("truncated.png", whole[: len(whole) - 20])
write("notanimage.png", b"This is text, not a picture.\n")
