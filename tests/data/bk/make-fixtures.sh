#!/usr/bin/env bash
# Makes the BK-0010 / BK-0011 fixtures with the developer tool of a build: make-fixtures.sh path/to/pxtool.
# No other program writes these files.  Run it here; it rewrites the files it lists.  Together they reach
# every BK reader (a 16384-byte file is also the black-and-white ".bks", a ".bin" both colour and B/W).
#
#   colour.bks, colour.pic   chelsea.png through "256x256x2" with palette number 1 (stored 0)
#   gigascreen.bks           coffee.png through "256x256x4 Gigascreen" with palette number 12 (stored 11)
#   mono.bin                 astronaut.png through "512x256x1"
#   mono-gigascreen.bks      baboon.jpg through "512x256x2 Gigascreen"
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" convert -p BK-0011 -m 256x256x2 -o PaletteIndex=1 ../pictures/chelsea.png "$work/colour" > /dev/null
"$1" convert -p BK-0011 -m "256x256x4 Gigascreen" -o PaletteIndex=12 ../pictures/coffee.png "$work/giga" > /dev/null
"$1" convert -p BK-0011 -m 512x256x1 ../pictures/astronaut.png "$work/mono" > /dev/null
"$1" convert -p BK-0011 -m "512x256x2 Gigascreen" ../pictures/baboon.jpg "$work/mono2" > /dev/null
cp "$work/colour.bks" colour.bks
cp "$work/colour.pic" colour.pic
cp "$work/giga.bks" gigascreen.bks
cp "$work/mono.bin" mono.bin
cp "$work/mono2.bks" mono-gigascreen.bks
