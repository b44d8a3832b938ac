#!/bin/sh
# Makes the reader fixtures of the MSX2+ YJK screens and of G9B pictures with this program's own writer
# (pxtool) and a raw G9B picture by hand.  Run from the repository root after a build:
#   sh tests/data/msx/make-yjk-fixtures.sh build/tools/pxtool
# A SCREEN 10 screen file with palette pixels, small SCREEN 10 and 12 COPY pictures (with the palette
# file), a compressed BP4 picture and a raw BD8 picture (the compressed one cut short is made by
# tests/data/make-corrupt-files.py).
set -e
PXTOOL=${1:-build/tools/pxtool}
OUT=tests/data/msx
PIC=tests/data/pictures
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
"$PXTOOL" convert -p MSX -m "10 256x212x12" -o Width=256 -o Height=212 -o PaletteType=24 $PIC/coffee.png "$TMP/yjk10"
"$PXTOOL" convert -p MSX -m "10 256x212x12" -o Width=40 -o Height=12 -o PaletteType=24 $PIC/baboon.jpg "$TMP/yjk10s"
"$PXTOOL" convert -p MSX -m "12 256x212x15" -o Width=36 -o Height=10 $PIC/chelsea.png "$TMP/yjk12s"
"$PXTOOL" convert -p "MSX V9990 VDP" -m "BP4 256x212x4" -o Width=48 -o Height=20 $PIC/coffee.png "$TMP/v9990bp4"
cp "$TMP/yjk10.sca" "$TMP/yjk10s.gla" "$TMP/yjk10s.pla" "$TMP/yjk12s.glc" "$TMP/v9990bp4.g9b" "$OUT/"
python3 - "$OUT" <<'PY'
import sys
out = sys.argv[1]
# BD8, 8 x 4, stored raw: header, then one colour number per pixel.
header = bytearray(b"G9B\x0b\x00\x08\x40\x00") + (8).to_bytes(2, "little") + (4).to_bytes(2, "little")
header += bytes([0]) + (32).to_bytes(3, "little")
open(out + "/v9990bd8raw.g9b", "wb").write(bytes(header) + bytes((i * 37 + 5) & 255 for i in range(32)))
PY
