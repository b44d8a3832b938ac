#!/usr/bin/env bash
# Makes the Corvette reader fixtures with Pixtrel's own writer, through the developer tool: no Debian
# package writes these files.  Run it with the path of a built pxtool; it rewrites the files it lists.
#
#   coffee.grf   coffee.png through "512x256x3" in "8 colors" at 512 x 256: the packed screen
#   coffee.pic   the same screen unpacked (49152 bytes)
#   small.win    coffee.png at 96 x 48 in "8 colors": a window (9 + 3 x 12 x 48 = 1737 bytes)
set -euo pipefail
tool=$(realpath "${1:?usage: make-fixtures.sh path/to/pxtool}")
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" convert -p Corvette -m 512x256x3 -o Width=512 -o Height=256 ../pictures/coffee.png "$work/full" > /dev/null
cp "$work/full.grf" coffee.grf
cp "$work/full.pic" coffee.pic
"$tool" convert -p Corvette -m 512x256x3 -o Width=96 -o Height=48 ../pictures/coffee.png "$work/small" > /dev/null
cp "$work/small.win" small.win
