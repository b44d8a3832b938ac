#!/usr/bin/env bash
# Makes the SAM Coupé reader fixtures.  No Debian package reads or writes SAM Coupé screens: the files of
# modes 1 and 2 and the byte dump are built byte by byte below (python3), the mode 3 and 4 files by
# Pixtrel's own writer through the developer tool.  Run it with the path of a built pxtool; it rewrites
# the files it lists.
#
#   mode1.ss1         mode 1: ZX-ordered pixels, 8 x 8 attributes, palette trailer (6953 bytes)
#   mode1.ssx         mode 1 raw: the same with 16 bare palette bytes (6928 bytes)
#   mode1-lines.ss1   mode 1 with palette changes per line (6952 + 4 x 24 + 1 bytes)
#   mode2.ss2         mode 2: linear pixels, 8 x 1 attributes at 8192, trailer (14377 bytes)
#   mode2.ssx         mode 2 raw: attributes at 6144, 16 palette bytes (12304 bytes)
#   mode2-lines.ss2   mode 2 with palette changes per line (14376 + 4 x 24 + 1 bytes)
#   dump.ssx          512 x 192 colour numbers, one byte a pixel (98304 bytes)
#   mode3.ss3 / mode3.ssx, mode4.ssx   "3 512x192x2" and "4 256x192x4" (24617, 24580, 24592 bytes)
#   interlaced.lce    "4 256x384x4 Interlaced" (49234 bytes)
#   lines.ss4         "4 256x192x4 HAM1/127" (24617 + 4 N bytes)
set -euo pipefail
tool=$(realpath "${1:?usage: make-fixtures.sh path/to/pxtool}")
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - <<'PY'
def trailer(colors, field):
    half = bytes(colors) + bytes(16 - len(colors)) + bytes(field)
    return half + half + b"\xff"

palette = [0, 8, 7, 16, 32, 64, 48, 80, 96, 17, 34, 68, 119, 120, 15, 127]
signature = [0x00, 0x11, 0x22, 0x7F]
# Register changes: every 8th line one register takes another colour (24 records).
records = b"".join(bytes([8 * i + 3, i % 16, (5 * i + 40) % 128, (5 * i + 40) % 128]) for i in range(24)) + b"\xff"

def mode1_pixels():
    data = bytearray(6144)
    for y in range(192):
        for c in range(32):
            address = ((y // 64) << 11) | ((y % 8) << 8) | (((y // 8) % 8) << 5) | c
            data[address] = (0xF0 >> (y % 5)) ^ (c * 9) & 0xFF
    return bytes(data)

attributes1 = bytes((i * 5) % 128 for i in range(768))
pixels2 = bytes(((x * 7) ^ (y * 3)) & 0xFF for y in range(192) for x in range(32))
attributes2 = bytes((y + x * 11) % 128 for y in range(192) for x in range(32))

pixels1 = mode1_pixels()
open("mode1.ss1", "wb").write(pixels1 + attributes1 + trailer(palette, signature))
open("mode1.ssx", "wb").write(pixels1 + attributes1 + bytes(palette))
open("mode1-lines.ss1", "wb").write(pixels1 + attributes1 + trailer(palette, signature)[:40] + records)
gap = bytes(2048)
open("mode2.ss2", "wb").write(pixels2 + gap + attributes2 + trailer(palette, palette[:4]))
open("mode2.ssx", "wb").write(pixels2 + attributes2 + bytes(palette))
open("mode2-lines.ss2", "wb").write(pixels2 + gap + attributes2 + trailer(palette, signature)[:40] + records)
open("dump.ssx", "wb").write(bytes(((x // 4) + (y // 24) * 16) % 128 for y in range(192) for x in range(512)))
PY

picture=../pictures/fruits.jpg
convert() { # mode, extension, fixture
  "$tool" convert -p "SAM Coupé" -m "$1" "$picture" "$work/out" > /dev/null
  mv "$work/out.$2" "$3"
}
convert "3 512x192x2" ss3 mode3.ss3
convert "3 512x192x2" ssx mode3.ssx
convert "4 256x192x4" ssx mode4.ssx
convert "4 256x384x4 Interlaced" lce interlaced.lce
convert "4 256x192x4 HAM1/127" ss4 lines.ss4
