#!/usr/bin/env bash
# Makes the Specialist fixture with the developer tool of a build: make-fixtures.sh path/to/pxtool.  No other
# program writes these files.  Run it here; it rewrites the file it lists.
#
#   coffee.sps   coffee.png through "384x256" in "Black/white": the 12288-byte screen file
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" convert -p Specialist -m 384x256 -o PaletteMode=0 ../pictures/coffee.png "$work/coffee" > /dev/null
cp "$work/coffee.sps" coffee.sps
