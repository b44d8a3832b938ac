#!/usr/bin/env bash
# Makes the Agat fixtures with the developer tool of a build: make-fixtures.sh path/to/pxtool.
# No other program writes these files.  Run it here; it rewrites the files it lists.  Together they reach
# the full form (one and two frames, file palette, band palettes) and every fixed-form length.
#
#   palette64.fil               astronaut.png through "64x64x4" in the 4096-colour palette, comment "fixture"
#   giga64.fil, giga64.0.fil,   fruits.jpg through "64x64x8 Gigascreen" with its two one-frame companions
#   giga64.1.fil
#   ham.fil                     baboon.jpg through "128x128x4 HAM"
#   fixed64.fil                 header and data of chelsea.png through "64x64x4" in 8 greys (2092 bytes)
#   fixed128.fil                header and data of coffee.png through "128x128x4" (8236 bytes)
#   fixed256.fil                header and data of chelsea.png through "256x256x2" (16428 bytes)
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pictures=../pictures
"$1" convert -p Agat -m 64x64x4 -o PaletteType=57 -o Comment=fixture $pictures/astronaut.png "$work/p64" > /dev/null
"$1" convert -p Agat -m "64x64x8 Gigascreen" $pictures/fruits.jpg "$work/giga64" > /dev/null
"$1" convert -p Agat -m "128x128x4 HAM" $pictures/baboon.jpg "$work/ham" > /dev/null
"$1" convert -p Agat -m 64x64x4 -o PaletteType=58 $pictures/chelsea.png "$work/g64" > /dev/null
"$1" convert -p Agat -m 128x128x4 $pictures/coffee.png "$work/c128" > /dev/null
"$1" convert -p Agat -m 256x256x2 $pictures/chelsea.png "$work/c256" > /dev/null
cp "$work/p64.fil" palette64.fil
cp "$work/giga64.fil" giga64.fil
cp "$work/giga64.0.fil" giga64.0.fil
cp "$work/giga64.1.fil" giga64.1.fil
cp "$work/ham.fil" ham.fil
head -c 2092 "$work/g64.fil" > fixed64.fil
head -c 8236 "$work/c128.fil" > fixed128.fil
head -c 16428 "$work/c256.fil" > fixed256.fil
