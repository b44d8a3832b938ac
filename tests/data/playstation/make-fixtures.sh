#!/usr/bin/env bash
# Makes the PlayStation TIM fixtures from the format's layout (nothing in Debian writes TIM) and lists the
# pixels that ImageMagick (Debian: imagemagick) decodes from each beside it, as x.txt for x.tim.  Run it
# here; it rewrites the files it lists.
#
#   clut4.tim    4 bits, flags 0x18 (bit 4 set), 12 x 3 pixels, 1 CLUT
#   cluts4.tim   the same pixels with 3 CLUTs, the second the first reversed, the third all grey (no .txt:
#                ImageMagick refuses a TIM of several CLUTs)
#   clut8.tim    8 bits, 6 x 3 pixels, 1 CLUT of 256 colours, 5 bytes after the pixel block
#   direct15.tim 15 bits, 5 x 3 pixels, bit 15 set on every other pixel
#   direct24.tim 24 bits, W = 5 units: 3 pixels and a filler byte per line, 4 lines
#
# ImageMagick expands a 5-bit level v as (v shl 3) or (v shr 2), one off round(v x 255 / 31) at some
# levels.
set -euo pipefail
cd "$(dirname "$0")"

python3 - <<'PY'
import struct

def block(x, y, w, h, data):
    return struct.pack('<IHHHH', 12 + len(data), x, y, w, h) + data

def tim(flags, clut, pixels, trailing=b''):
    return struct.pack('<II', 0x10, flags) + clut + pixels + trailing

def word(r, g, b, stp=0):
    return r | (g << 5) | (b << 10) | (stp << 15)

first = [word(i * 2, 31 - i * 2, (i * 5) % 32) for i in range(16)]
grey = [word(i * 2, i * 2, i * 2) for i in range(16)]
pixels = bytes((x * 7 + y * 3) % 256 for y in range(3) for x in range(6))  # 6 bytes = 12 pixels a line
for name, cluts in (('clut4', [first]), ('cluts4', [first, first[::-1], grey])):
    clut = b''.join(struct.pack('<H', c) for entries in cluts for c in entries)
    open(name + '.tim', 'wb').write(tim(0x18, block(0, 480, 16, len(cluts), clut), block(320, 0, 3, 3, pixels)))

entries = [word(i % 32, (i // 8) % 32, (255 - i) % 32) for i in range(256)]
clut = b''.join(struct.pack('<H', c) for c in entries)
pixels = bytes((x * 41 + y * 97) % 256 for y in range(3) for x in range(6))
open('clut8.tim', 'wb').write(tim(0x09, block(0, 481, 256, 1, clut), block(320, 0, 3, 3, pixels), b'after'))

words = [word((x * 6 + y) % 32, (x * 3 + y * 9) % 32, (31 - x * 4) % 32, (x + y) % 2) for y in range(3) for x in range(5)]
open('direct15.tim', 'wb').write(tim(0x02, b'', block(0, 0, 5, 3, b''.join(struct.pack('<H', w) for w in words))))

lines = b''
for y in range(4):
    line = bytes((x * 60 + y * 17 + c * 90) % 256 for x in range(3) for c in range(3))
    lines += line + bytes([0xEE])  # the filler byte that rounds the line up to 5 units
open('direct24.tim', 'wb').write(tim(0x03, b'', block(0, 0, 5, 4, lines)))
PY

for f in clut4 clut8 direct15 direct24; do
  convert "$f.tim" txt:- > "$f.txt"
done
