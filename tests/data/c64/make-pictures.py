#!/usr/bin/env python3
"""Writes source/lores.png and source/hires.png, the cell-legal indexed pictures the C64 fixtures start from.

lores.png (320 x 200, every pixel two wide, as the multicolour plug-ins want it): background 0 in every
4 x 8 cell, plus three colours of its own, so each cell holds at
most the four colours a multicolour cell allows.  hires.png (320 x 200): two colours per 8 x 8 cell.  The
palette entries are the Commodore 64 colour numbers; the tests read the indices back from these files."""
import struct
import zlib

DARK = [0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F,
        0x6F4F25, 0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595]


def lores(x, y):
    r, c = y // 8, x // 4
    colours = [0, (r + c) % 15 + 1, (r * 2 + c * 3 + 5) % 15 + 1, (r * 7 + c + 9) % 15 + 1]
    return colours[(x + y // 2 + r) % 4]


def hires(x, y):
    r, c = y // 8, x // 8
    paper, ink = (r + c) % 16, (r * 3 + c * 5 + 7) % 16
    return ink if (x * 3 + y * 5 + r) % 7 < 3 else paper


def write_png(name, width, height, pixel):
    rows = b"".join(b"\0" + bytes(pixel(x, y) for x in range(width)) for y in range(height))
    palette = b"".join(struct.pack(">I", c)[1:] for c in DARK)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open("source/" + name + ".png", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
                chunk(b"PLTE", palette) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


write_png("lores", 320, 200, lambda x, y: lores(x // 2, y))
write_png("hires", 320, 200, hires)
