#!/usr/bin/env bash
# Makes the TI-99/4A and Geneve 9640 fixtures: make-fixtures.sh path/to/pxtool.  Run it here; it rewrites
# the files it lists.  The tables and MyArt/YAPP pictures come from the developer tool (no Debian package
# writes them); FRACTALS! has no writer, so its picture is built byte by byte below.
#
#   bw.TIAP                       coffee.png, "9918A 256x192x4" in "Black/white": the pattern table alone
#   f18a.TIAP .TIAC .TIAM         coffee.png, "F18A 256x192x4": tables and the 16 palette registers
#   scan.TIAP .TIAC .TIAM         coffee.png, "F18A 256x192x4 Scanline": tables and 192 palettes
#   dual.TIAP .TIAC               coffee.png, "9918A 64x48x8 Dual": two multicolour frames
#   g6.MyArtG6FA                  foo3x5x4indexed.png, "V9938 512x192x4 G6" undithered: Graphics 6 runs
#   g7i.yapp                      foo3x5x4indexed.png, "V9938 256x424x8 G7 Interlaced" undithered: Graphics 7 runs
#   fractals.ti                   a FRACTALS! picture of 512 x 212: runs and literal groups of 3 and 4
#                                 further pixels, a Windows-1252 comment ("Fractale n°1 — été" between
#                                 blanks)
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert() { "$1" convert -p "TI-99/4A" -m "$2" "${@:5}" "../pictures/$3" "$work/$4" > /dev/null; }
convert "$1" "9918A 256x192x4" coffee.png bw -o PaletteMode=0
convert "$1" "F18A 256x192x4" coffee.png f18a
convert "$1" "F18A 256x192x4 Scanline" coffee.png scan
convert "$1" "9918A 64x48x8 Dual" coffee.png dual
convert "$1" "V9938 512x192x4 G6" foo3x5x4indexed.png g6 -o DitherMethod=0
convert "$1" "V9938 256x424x8 G7 Interlaced" foo3x5x4indexed.png g7i -o DitherMethod=0
cp "$work/bw.TIAP" "$work"/f18a.TIA? "$work"/scan.TIA? "$work"/dual.TIA? "$work/g6.MyArtG6FA" .
cp "$work/g7i.yapp" g7i.yapp
python3 - <<'PY'
records = bytearray(b"C\0")
for i in range(16):  # red bits 14..12, blue 10..8, green 2..0
    r, g, b = i % 8, (i * 3) % 8, 7 - i % 8
    records += bytes([(r << 4) | b, g])
records += bytes(38)
comment = "  Fractale n\u00b01 \u2014 \u00e9t\u00e9  ".encode("cp1252")
records += comment + b" " * (183 - len(comment))
assert len(records) == 255
for y in range(212):
    c = y % 16
    n = 3 if y % 2 == 0 else 4  # a literal group: its first pixel and n more
    records += bytes([(c << 4) | 0x08 | (n >> 8), n & 0xFF])
    nibbles = [(c + k + 1) % 16 for k in range(n)] + [0] * (n % 2)
    records += bytes((nibbles[k] << 4) | nibbles[k + 1] for k in range(0, len(nibbles), 2))
    left = 512 - (n + 1)
    records += bytes([((15 - c) << 4) | (left >> 8), left & 0xFF])
sectors = (len(records) + 254) // 255
records += bytes(sectors * 255 - len(records))
header = bytearray(128)
header[0:8] = b"\x07TIFILES"
header[8:10] = sectors.to_bytes(2, "big")
header[11], header[12], header[13] = 1, 0, 255
header[14:16] = sectors.to_bytes(2, "little")
header[16:26] = b"FRACTAL1  "
data = b"".join(records[s * 255:(s + 1) * 255] + b"\0" for s in range(sectors))
open("fractals.ti", "wb").write(bytes(header) + data)
PY
