#!/bin/sh
# Makes the MSX reader fixtures with this program's own writer (pxtool) and, for the run-length format
# that no writer produces, by hand.  Run from the repository root after a build:
#   sh tests/data/msx/make-fixtures.sh build/tools/pxtool
# An interlaced SCREEN 5 pair (.sc5 + .s15), small COPY pictures of SCREEN 6, 7 and 8 with their palette
# files, their MAG pictures, and a SCREEN 5 run-length file with a palette file of two distinct blocks.
set -e
PXTOOL=${1:-build/tools/pxtool}
OUT=tests/data/msx
PIC=tests/data/pictures
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
"$PXTOOL" convert -p MSX -m "5 256x424x4 Interlaced" -o Width=256 -o Height=424 $PIC/coffee.png "$TMP/msx5i"
"$PXTOOL" convert -p MSX -m "6 512x212x2" -o Width=64 -o Height=16 $PIC/baboon.jpg "$TMP/msx6"
"$PXTOOL" convert -p MSX -m "7 512x212x4" -o Width=61 -o Height=23 $PIC/coffee.png "$TMP/msx7"
"$PXTOOL" convert -p MSX -m "8 256x212x8" -o Width=40 -o Height=20 $PIC/chelsea.png "$TMP/msx8"
cp "$TMP/msx5i.sc5" "$TMP/msx5i.s15" "$TMP"/msx6.gl6 "$TMP"/msx6.pl6 "$TMP"/msx6.mag "$TMP"/msx7.gl7 \
  "$TMP"/msx7.pl7 "$TMP"/msx7.mag "$TMP"/msx8.gl8 "$TMP"/msx8.mag "$OUT/"
# Run-length SCREEN 5: id 0xFD, start 0, end 13, execution 0; literals, a short run, a long run, a cut
# triple at the end.
printf '\375\000\000\015\000\000\000\041\103\005\125\000\000\146\000\040\027\070\111\000\000' > "$OUT/msx5r.sr5"
# Its palette file: eight blocks of 16 registers, block 0 a ramp of greys, blocks 2 and 5 of other colours.
python3 - "$OUT/msx5r.pl5" <<'PY'
import sys
blocks = []
for b in range(8):
    entries = bytearray()
    for i in range(16):
        level = i // 2
        if b in (2, 5):
            entries += bytes([(level << 4) | (7 - level), (b + i) & 7])
        else:
            entries += bytes([(level << 4) | level, level])
    blocks.append(entries)
open(sys.argv[1], "wb").write(b"".join(blocks))
PY
