#!/usr/bin/env python3
"""Writes the PNG fixtures of the imaging tests. The pictures are the ones
the tests expect; run from this folder to write them again."""
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    """Samples of one row at the given bit depth, packed as PNG packs them."""
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(path, width, height, colour, depth, pixels, extra=b"", interlace=False, phys=None):
    """pixels[y][x] is a tuple of samples (one for grey and palette)."""
    def scanlines(xs, ys):
        data = b""
        for y in ys:
            row = [s for x in xs for s in pixels[y][x]]
            data += b"\x00" + pack_row(row, depth)
        return data

    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, width, dx), range(y0, height, dy)
            if len(xs) and len(ys):
                raw += scanlines(xs, ys)
    else:
        raw = scanlines(range(width), range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlace else 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra
    if phys:
        out += chunk(b"pHYs", struct.pack(">IIB", phys[0], phys[1], 1))
    out += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def plte(colours):
    return chunk(b"PLTE", b"".join(bytes(c) for c in colours))


png("rgba8.png", 3, 2, 6, 8,
    [[(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0)],
     [(10, 20, 30, 40), (200, 100, 50, 255), (255, 255, 255, 1)]], phys=(2835, 5670))
png("grey8.png", 4, 2, 0, 8, [[(0,), (64,), (128,), (255,)], [(1,), (2,), (3,), (4,)]])
png("grey4.png", 3, 1, 0, 4, [[(0,), (5,), (15,)]])
png("grey_trns.png", 2, 1, 0, 8, [[(7,), (8,)]], extra=chunk(b"tRNS", struct.pack(">H", 7)))
png("grey_alpha8.png", 2, 1, 4, 8, [[(50, 100), (200, 255)]])
png("rgb_trns.png", 2, 1, 2, 8, [[(0, 0, 0), (1, 2, 3)]], extra=chunk(b"tRNS", struct.pack(">HHH", 0, 0, 0)))
png("palette2_trns.png", 3, 2, 3, 2, [[(0,), (1,), (2,)], [(3,), (2,), (1,)]],
    extra=plte([(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]) + chunk(b"tRNS", bytes([0, 128])))
png("palette1.png", 10, 1, 3, 1, [[(b,) for b in (1, 0, 1, 0, 0, 1, 1, 1, 0, 1)]],
    extra=plte([(0, 0, 0), (255, 255, 255)]))
png("rgb16.png", 3, 1, 2, 16, [[(0x0000, 0xFFFF, 0x8080), (0x12FF, 0xFF00, 0x0001), (0xABCD, 0x7F7F, 0xFFFE)]])
png("rgba16.png", 1, 1, 6, 16, [[(0xFFFF, 0x0000, 0x12FF, 0x8080)]])
png("grey16.png", 2, 1, 0, 16, [[(0x12FF,), (0xFFFF,)]])

# A 9 x 9 picture (every Adam7 pass has pixels) with and without interlace.
gradient = [[(x * 28, y * 28, (x + y) * 14) for x in range(9)] for y in range(9)]
png("rgb8.png", 9, 9, 2, 8, gradient)
png("rgb8_interlaced.png", 9, 9, 2, 8, gradient, interlace=True)
png("rgba8_interlaced.png", 9, 9, 6, 8, [[p + (x * y * 3,) for x, p in enumerate(row)] for y, row in enumerate(gradient)],
    interlace=True)

# The widest side accepted.
png("wide16384.png", 16384, 1, 0, 8, [[(x & 0xFF,) for x in range(16384)]])
