#!/usr/bin/env python3
"""Writes the ZX Spectrum multicolour and two-frame (gigascreen) fixtures and what their pixels must be.

No Debian package writes these formats (fuse-emulator-utils knows the standard screen only), so the files
are filled here with varied bytes in each format's layout, and multicolor-expected.txt lists the decoded
pixels at sample positions that touch every part of each layout (every third of the screen, the lines of a
cell, the middle and side columns of ".mg1").  The expected values are worked out below from the formats'
layouts, not by the program:

  pixel byte of screen line y, byte column c: ((y & 7) << 8) | ((y & 0x38) << 2) | ((y & 0xC0) << 5), + c;
  bit 7 is the leftmost pixel; a set bit shows the ink, a clear bit the paper
  attribute byte: ink bits 0-2, paper bits 3-5, both + 8 when bit 6 (bright) is set

  multicolor.mlt  12288  the bitmap, then one attribute per line: 6144 + 32 y + c
  multicolor.mc   12288  the bitmap lines in natural order (32 y + c), attributes as ".mlt"
  multicolor.ifl   9216  the bitmap, one attribute per two lines: 6144 + 32 (y div 2) + c
  attribute.mtl    6144  64 x 192, byte 32 y + c is pixel 2c (paper) and 2c + 1 (ink)
  attribute.afl    3072  64 x 96, the same
  planes.lcm      12288  two pixel planes (frame A at 0, frame B at 6144), a set bit black (1), clear white (0)
  giga.img        13824  two standard screens
  giga.mg8/4/2           "MGH", 1, n, border, border, zeros, 0xFF at 255; both bitmaps from 256 and 6400;
                         attributes of cells 8 x n from 12544, the second frame's 6144 / n bytes later
  giga.mg1        19456  the same header with n = 1; columns 8..23 one attribute per line (16 a line,
                         from 12544 and 15616), columns 0..7 and 24..31 one per 8 x 8 cell (16 a cell row,
                         columns 0..7 then 24..31, from 18688 and 19072)
  viewer.hlr       1628  the 84-byte viewer routine, 8 pattern bytes (line l of every cell in both frames),
                         768 attributes of the first frame and 768 of the second
  attribute.stl    3072  64 x 48 in two frames: a line is 16 groups of A0 A1 B0 B1 (first frame A, second B),
                         each byte two pixels, paper left, ink right

A line of multicolor-expected.txt is "file x y value" for single frames, "file x y main first second" for
two frames (main = 16 a + b, for ".lcm" 2 a + b).

The writer-made files beside them (written.*) come from the program itself, for the robustness sweep:
  pxtool convert tests/data/pictures/fruits.jpg -p "ZX Spectrum" -m "<mode>" -o written
for the modes "256x192x4 B/W Giga", "256x192x4 Giga", "256x192x4 MultiGiga 8x4", "... 8x2", "... 8x1".

Run it here; it rewrites the files it lists.
"""
import os

os.chdir(os.path.dirname(os.path.abspath(__file__)))

HLR_VIEWER = bytes.fromhex("""
    76 AF D3 FE 21 00 58 11 01 58 01 FF 02 75 ED B0
    21 00 40 CD 43 80 21 00 48 CD 43 80 21 00 50 CD
    43 80 76 21 5C 80 11 00 58 01 00 03 ED B0 76 21
    5C 83 11 00 58 01 00 03 ED B0 AF DB FE F6 E0 3C
    28 E0 C9 11 54 80 06 08 4C 1A 77 13 24 10 FA 61
    2C 20 F0 C9""")
assert len(HLR_VIEWER) == 84


def varied(size, seed):
    """Bytes that differ from place to place, bright and flash bits included."""
    return bytes(((i * 7 + seed) ^ (i >> 5) ^ ((i >> 11) * 29) ^ (i * i >> 9)) & 0xFF for i in range(size))


def zx_line(y):
    return ((y & 7) << 8) | ((y & 0x38) << 2) | ((y & 0xC0) << 5)


def split(attribute):
    bright = 8 if attribute & 0x40 else 0
    return ((attribute >> 3) & 7) + bright, (attribute & 7) + bright


def bit(byte, x):
    return (byte >> (7 - x % 8)) & 1


def colour(pixel_byte, attribute, x):
    paper, ink = split(attribute)
    return ink if bit(pixel_byte, x) else paper


def mgh_header(n):
    header = bytearray(256)
    header[0:5] = b'MGH' + bytes([1, n])
    header[5] = header[6] = 3
    header[255] = 0xFF
    return bytes(header)


X256 = [0, 1, 7, 8, 63, 64, 65, 127, 128, 129, 191, 192, 200, 255]
Y192 = [0, 1, 2, 3, 7, 8, 9, 63, 64, 65, 127, 128, 129, 190, 191]
X64 = [0, 1, 2, 3, 30, 31, 32, 33, 62, 63]

files = {}
expected = []


def sample(name, xs, ys, value):
    for y in ys:
        for x in xs:
            expected.append(' '.join(str(v) for v in (name, x, y) + tuple(value(x, y))))


# Single-frame multicolour screens.
mlt = varied(12288, 1)
files['multicolor.mlt'] = mlt
sample('multicolor.mlt', X256, Y192, lambda x, y: (colour(mlt[zx_line(y) + x // 8], mlt[6144 + 32 * y + x // 8], x),))
mc = varied(12288, 2)
files['multicolor.mc'] = mc
sample('multicolor.mc', X256, Y192, lambda x, y: (colour(mc[32 * y + x // 8], mc[6144 + 32 * y + x // 8], x),))
ifl = varied(9216, 3)
files['multicolor.ifl'] = ifl
sample('multicolor.ifl', X256, Y192,
       lambda x, y: (colour(ifl[zx_line(y) + x // 8], ifl[6144 + 32 * (y // 2) + x // 8], x),))


def attribute_picture(data, x, y):
    paper, ink = split(data[32 * y + x // 2])
    return (ink if x % 2 else paper,)


mtl = varied(6144, 4)
files['attribute.mtl'] = mtl
sample('attribute.mtl', X64, Y192, lambda x, y: attribute_picture(mtl, x, y))
afl = varied(3072, 5)
files['attribute.afl'] = afl
sample('attribute.afl', X64, [0, 1, 2, 47, 48, 94, 95], lambda x, y: attribute_picture(afl, x, y))

# Two frames.
lcm = varied(12288, 6)
files['planes.lcm'] = lcm


def lcm_value(x, y):
    a, b = bit(lcm[zx_line(y) + x // 8], x), bit(lcm[6144 + zx_line(y) + x // 8], x)
    return 2 * a + b, a, b


sample('planes.lcm', X256, Y192, lcm_value)


def pair(a, b):
    return 16 * a + b, a, b


img = varied(13824, 7)
files['giga.img'] = img
sample('giga.img', X256, Y192, lambda x, y: pair(
    colour(img[zx_line(y) + x // 8], img[6144 + 32 * (y // 8) + x // 8], x),
    colour(img[6912 + zx_line(y) + x // 8], img[6912 + 6144 + 32 * (y // 8) + x // 8], x)))

for n, seed in ((8, 8), (4, 9), (2, 10)):
    data = mgh_header(n) + varied(12288 + 2 * (192 // n) * 32, seed)
    name = 'giga.mg%d' % n
    files[name] = data
    sample(name, X256, Y192, lambda x, y, data=data, n=n: pair(
        colour(data[256 + zx_line(y) + x // 8], data[12544 + 32 * (y // n) + x // 8], x),
        colour(data[6400 + zx_line(y) + x // 8], data[12544 + 6144 // n + 32 * (y // n) + x // 8], x)))

mg1 = mgh_header(1) + varied(19456 - 256, 11)
files['giga.mg1'] = mg1


def mg1_value(x, y):
    c = x // 8
    if 8 <= c < 24:
        first, second = 12544 + 16 * y + c - 8, 15616 + 16 * y + c - 8
    else:
        at = 16 * (y // 8) + (c if c < 8 else c - 16)
        first, second = 18688 + at, 19072 + at
    return pair(colour(mg1[256 + zx_line(y) + c], mg1[first], x), colour(mg1[6400 + zx_line(y) + c], mg1[second], x))


sample('giga.mg1', X256, Y192, mg1_value)

hlr = HLR_VIEWER + varied(8 + 1536, 12)
files['viewer.hlr'] = hlr
sample('viewer.hlr', X256, Y192, lambda x, y: pair(
    colour(hlr[84 + y % 8], hlr[92 + 32 * (y // 8) + x // 8], x),
    colour(hlr[84 + y % 8], hlr[92 + 768 + 32 * (y // 8) + x // 8], x)))

stl = varied(3072, 13)
files['attribute.stl'] = stl


def stl_value(x, y):
    group = 64 * y + 4 * (x // 4)
    half = (x % 4) // 2
    first, second = split(stl[group + half]), split(stl[group + 2 + half])
    return pair(first[x % 2], second[x % 2])


sample('attribute.stl', X64, [0, 1, 2, 23, 24, 46, 47], stl_value)

for name, data in files.items():
    with open(name, 'wb') as f:
        f.write(data)
with open('multicolor-expected.txt', 'w') as f:
    f.write('\n'.join(expected) + '\n')
