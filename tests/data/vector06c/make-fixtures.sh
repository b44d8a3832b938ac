#!/usr/bin/env bash
# Makes the Vector-06C fixtures.  Run it here; it rewrites the files it lists.  No Debian package reads or
# writes these formats: the ".scr" and the empty ".pals" are built by hand, the rest with the developer
# tool of a build: make-fixtures.sh path/to/pxtool.
#
#   hand.scr     a packed screen with all three escape codes, runs of 1 and 255, and one patch in each
#                list: rows of stripes at the top of every column, the rest zero
#   ham.spr      coffee.png through "256x256x4 HAM1" in "Virtual Vector"
#   ham.pals     its list of one register change per line (511 bytes)
#   small.rmb    chelsea.png through "256x256x4" at 64 x 32 pixels (no ".spr" at that size)
#   plain.spr    palette_color.png through "256x256x4" in "Сolor" at 256 x 256
#   plain.pals   K = 0: no changes at all (1 byte)
set -euo pipefail
cd "$(dirname "$0")"

python3 - <<'PY'
F, E1, E2, E3 = 0x77, 0xE1, 0xE2, 0xE3
screen = bytearray(32768)
for column in range(32):
    for plane in range(4):
        for line in range(8):
            screen[plane * 8192 + column * 256 + 255 - line] = (0x55 << (line % 2)) & 0xFF ^ column
# A run of F, three copies of a byte, a single copy through E3, and the escape codes themselves, which
# the patch lists put back.
screen[32758:32760] = bytes([F, F])
screen[100:103] = bytes([0x42] * 3)
screen[200] = 0x99
patches = [[5], [6, 7], [8]]
# Produced from the end of the screen backwards.
codes = bytearray()
at = 32767
while at >= 0:
    b = screen[at]
    run = 1
    while at - run >= 0 and screen[at - run] == b and run < 255:
        run += 1
    if b == F and run >= 2:
        codes.append(E1)
        at -= 2
    elif run >= 4:
        codes += bytes([E3, run, b])
        at -= run
    elif run == 3:
        codes += bytes([E2, b])
        at -= 3
    elif b in (E1, E2, E3):
        raise SystemExit('escape byte in the screen')
    elif at == 200:
        codes += bytes([E3, 1, b])
        at -= 1
    else:
        codes.append(b)
        at -= 1
header = bytearray(64)
last = len(codes) - 1
header[2:4] = last.to_bytes(2, 'little')
header[4] = F
header[5:16] = b'T.288-31-25'
for i, (code, offsets) in enumerate(zip((E1, E2, E3), patches)):
    header[16 + 16 * i] = code
    header[17 + 16 * i] = len(offsets)
    for j, offset in enumerate(offsets):
        header[18 + 16 * i + 2 * j:20 + 16 * i + 2 * j] = offset.to_bytes(2, 'little')
open('hand.scr', 'wb').write(header + codes[::-1])
open('plain.pals', 'wb').write(bytes([0]))
PY

if [ $# -ge 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$1" convert -p Vector-06C -m "256x256x4 HAM1" ../pictures/coffee.png "$work/ham" > /dev/null
  cp "$work/ham.spr" ham.spr
  cp "$work/ham.pals" ham.pals
  "$1" convert -p Vector-06C -m 256x256x4 -o Width=64 -o Height=32 ../pictures/chelsea.png "$work/small" > /dev/null
  cp "$work/small.rmb" small.rmb
  "$1" convert -p Vector-06C -m 256x256x4 -o Width=256 -o Height=256 ../pictures/palette_color.png "$work/plain" > /dev/null
  cp "$work/plain.spr" plain.spr
fi
