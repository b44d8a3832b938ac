#!/usr/bin/env bash
# Makes the Elektronika KR-04 fixtures with the developer tool of a build: make-fixtures.sh path/to/pxtool.
# No other program writes these files.  Run it here; it rewrites the files it lists, one per flags class
# at a small size.
#
#   ega.krs                  coffee.png through "240x224x2 EGA" at 40 x 24 in "Сolor"
#   ega-gigascreen.krs       chelsea.png through "240x224x4 EGA Gigascreen" at 48 x 32
#   brgb.krs                 fruits.jpg through "240x224x2 BRGB" at 37 x 24 (a line rounded up)
#   mono.krs                 baboon.jpg through "480x224x1" at 45 x 20
#   mono-gigascreen.krs      astronaut.png through "480x224x2 Gigascreen" at 61 x 20
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool() { "$1" convert -p "Elektronika KR-04" -m "$2" -o Width="$3" -o Height="$4" "${@:5}" > /dev/null; }
tool "$1" "240x224x2 EGA" 40 24 -o PaletteMode=14 ../pictures/coffee.png "$work/ega"
tool "$1" "240x224x4 EGA Gigascreen" 48 32 ../pictures/chelsea.png "$work/ega2"
tool "$1" "240x224x2 BRGB" 37 24 ../pictures/fruits.jpg "$work/brgb"
tool "$1" 480x224x1 45 20 ../pictures/baboon.jpg "$work/mono"
tool "$1" "480x224x2 Gigascreen" 61 20 ../pictures/astronaut.png "$work/mono2"
cp "$work/ega.krs" ega.krs
cp "$work/ega2.krs" ega-gigascreen.krs
cp "$work/brgb.krs" brgb.krs
cp "$work/mono.krs" mono.krs
cp "$work/mono2.krs" mono-gigascreen.krs
