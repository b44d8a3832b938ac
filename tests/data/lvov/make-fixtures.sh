#!/usr/bin/env bash
# Makes the Lvov reader fixtures with Pixtrel's own writer, through the developer tool: no Debian package
# writes these files.  Run it with the path of a built pxtool; it rewrites the files it lists.
#
#   fruits.lvs   fruits.jpg through "256x256x2", palette Auto: the screen and the port byte (16385 bytes)
#   small.lvs    fruits.jpg through "200x225x2", the sixth palette (port 94): 11251 bytes
set -euo pipefail
tool=$(realpath "${1:?usage: make-fixtures.sh path/to/pxtool}")
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" convert -p Lvov -m 256x256x2 ../pictures/fruits.jpg "$work/full" > /dev/null
cp "$work/full.lvs" fruits.lvs
"$tool" convert -p Lvov -m 200x225x2 -o PaletteIndex=6 ../pictures/fruits.jpg "$work/small" > /dev/null
cp "$work/small.lvs" small.lvs
