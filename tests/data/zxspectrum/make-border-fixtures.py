#!/usr/bin/env python3
"""Writes the character-set, border-screen and ZX Evolution fixtures and what their pixels must be.

No Debian package reads or writes these formats, so the files are filled here with varied bytes in each
format's layout, and border-expected.txt lists decoded pixel values at sample positions ("file x y value",
file names relative to tests/data).  The expected values are worked out below from the layouts, not by the
program:

  ZX screen: pixel byte of line y, column c at ((y & 7) << 8) | ((y & 0x38) << 2) | ((y & 0xC0) << 5), + c;
  bit 7 leftmost; a set bit shows the ink, a clear bit the paper; attribute: ink bits 0-2, paper bits
  3-5, both + 8 when bit 6 is set
  chr$    "chr$", w, h, format, cells row by row: 8 pattern bytes (8: set bits are 1), + attribute (9),
          two such halves (18: pixel value 16 a + b, a of the first half, b of the second)
  .bsc    11136: a screen shown at x 64..319, y 64..255 of 384 x 304, then 4224 border bytes: 24 a line
          for lines 0..63 and 256..303, 8 for lines 64..255 (4 for x 0..63, 4 for x 320..383); each byte
          two 8-pixel blocks, bits 0-2 the left colour, bits 3-5 the right
  .bmc4   11904: pixels, attributes of lines 0-3 of each cell row, attributes of lines 4-7, the border
  .bsp    "bsp", C0, 0, title at 6, author at 38 (32 bytes each), two screens from 72 (pair 16 a + b)
  .sxg    7F "SXG", version, border, 0, format (1: 4 bits, left pixel high nibble; 2: 8 bits), width,
          height, P (palette at 14 + P), B (pixels at 16 + B); lines (bits x width + 7) div 8 bytes in
          version 2, padded to 16 bits in version 3
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
expected = []


def line_address(y):
    return ((y & 7) << 8) | ((y & 0x38) << 2) | ((y & 0xC0) << 5)


def colors(attr):
    bright = 8 if attr & 0x40 else 0
    return ((attr >> 3) & 7) + bright, (attr & 7) + bright


def screen(seed):
    data = bytearray(6912)
    for i in range(6144):
        data[i] = (i * 37 + seed * 11 + (i >> 5)) & 0xFF
    for i in range(768):
        data[6144 + i] = (i * 13 + seed * 5) & 0x7F
    return data


def screen_pixel(scr, x, y, attributes=None):
    c = x // 8
    paper, ink = colors((attributes if attributes is not None else scr[6144:])[32 * (y // 8) + c])
    return ink if scr[line_address(y) + c] & (0x80 >> (x & 7)) else paper


def write(relative, data, samples):
    with open(os.path.join(DATA, relative), "wb") as f:
        f.write(data)
    for x, y, v in samples:
        expected.append(f"{relative} {x} {y} {v}")


# chr$: 3 x 2 cells in each format.
W, H = 3, 2
for fmt, name in ((8, "chars-bw.ch$"), (9, "chars.ch$"), (18, "chars-giga.ch$")):
    cells = bytearray((i * 29 + 7 + (i // fmt) * 3) & 0xFF for i in range(W * H * fmt))
    for k in range(W * H):  # attributes without flash
        if fmt >= 9:
            cells[k * fmt + 8] &= 0x7F
        if fmt == 18:
            cells[k * fmt + 17] &= 0x7F
    samples = []
    for x, y in ((0, 0), (7, 0), (8, 3), (13, 7), (16, 8), (23, 15), (5, 12)):
        cell = cells[((y // 8) * W + x // 8) * fmt:][:fmt]
        bit = 0x80 >> (x & 7)
        if fmt == 8:
            v = 1 if cell[y & 7] & bit else 0
        else:
            paper, ink = colors(cell[8])
            a = ink if cell[y & 7] & bit else paper
            if fmt == 9:
                v = a
            else:
                paper, ink = colors(cell[17])
                v = 16 * a + (ink if cell[9 + (y & 7)] & bit else paper)
        samples.append((x, y, v))
    write("zxspectrum/" + name, b"chr$" + bytes((W, H, fmt)) + cells, samples)


def border_bytes():
    return bytearray((i * 7 + 3) & 0x3F for i in range(4224))


def border_pixel(border, x, y):
    if y < 64:
        at, bx = 24 * y + x // 16, x % 16
    elif y < 256:
        base = 64 * 24 + 8 * (y - 64)
        at, bx = (base + x // 16, x % 16) if x < 64 else (base + 4 + (x - 320) // 16, (x - 320) % 16)
    else:
        at, bx = 64 * 24 + 192 * 8 + 24 * (y - 256) + x // 16, x % 16
    return border[at] & 7 if bx < 8 else (border[at] >> 3) & 7


SAMPLES = ((0, 0), (15, 0), (383, 63), (8, 64), (63, 100), (320, 255), (383, 200), (100, 256), (200, 303),
           (64, 64), (319, 255), (100, 67), (100, 68), (200, 131), (250, 132))

scr, border = screen(1), border_bytes()
samples = []
for x, y in SAMPLES:
    inside = 64 <= x < 320 and 64 <= y < 256
    samples.append((x, y, screen_pixel(scr, x - 64, y - 64) if inside else border_pixel(border, x, y)))
write("zxspectrum/border.bsc", scr + border, samples)

second = bytearray((i * 3 + 0x41) & 0x7F for i in range(768))
samples = []
for x, y in SAMPLES:
    inside = 64 <= x < 320 and 64 <= y < 256
    if inside:
        sy = y - 64
        v = screen_pixel(scr, x - 64, sy, second if sy % 8 >= 4 else None)
    else:
        v = border_pixel(border, x, y)
    samples.append((x, y, v))
write("zxspectrum/attributes4.bmc4", scr + second + border, samples)

first, other = screen(2), screen(3)
head = bytearray(72)
head[0:5] = b"bsp\xc0\x00"
head[6:6 + 9] = b"  Title\xe9 "
head[38:38 + 6] = b"Author"
samples = []
for x, y in SAMPLES:
    inside = 64 <= x < 320 and 64 <= y < 256
    v = 16 * screen_pixel(first, x - 64, y - 64) + screen_pixel(other, x - 64, y - 64) if inside else 0
    samples.append((x, y, v))
write("zxspectrum/twoframe.bsp", head + first + other + bytes(100), samples)


def sxg(version, fmt, width, height, palette, pixels):
    bits = 4 if fmt == 1 else 8
    line = (bits * width + 7) // 8 if version == 2 else ((bits * width + 15) & ~15) // 8
    data = bytearray(b"\x7fSXG") + bytes((version, 0, 0, fmt))
    data += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    data += (2).to_bytes(2, "little") + (2 * len(palette)).to_bytes(2, "little")
    for r, g, b in palette:
        data += ((r << 10) | (g << 5) | b).to_bytes(2, "little")
    for y in range(height):
        row = bytearray(line)
        for x in range(width):
            v = pixels[y][x]
            if bits == 8:
                row[x] = v
            else:
                row[x // 2] |= v << (4 if x % 2 == 0 else 0)
        data += row
    return data


# 5 x 3, 4 bits: rows of 3 bytes in version 2, 4 in version 3.
pixels = [[(x + 2 * y) % 3 for x in range(5)] for y in range(3)]
palette = [(0, 0, 0), (24, 8, 16), (4, 20, 12)]
for version in (2, 3):
    write(f"zxevolution/pixels-v{version}.sxg", sxg(version, 1, 5, 3, palette, pixels),
          [(x, y, pixels[y][x]) for y in range(3) for x in range(5)])
# 3 x 2, 8 bits, a component above 24: made for the video DAC.
pixels = [[0, 1, 2], [2, 1, 0]]
write("zxevolution/dac.sxg", sxg(3, 2, 3, 2, [(31, 0, 0), (0, 25, 0), (1, 2, 3)], pixels),
      [(x, y, pixels[y][x]) for y in range(2) for x in range(3)])

with open(os.path.join(HERE, "border-expected.txt"), "w") as f:
    f.write("\n".join(expected) + "\n")
