#!/usr/bin/env bash
# Makes the ULAplus reader fixtures with Pixtrel's own writer, through the developer tool: no Debian
# package writes these formats.  Run it with the path of a built pxtool; it rewrites the files it lists.
#
#   ulaplus.scr           "256x192x8 (8x8)", "Color (64 colors, slow)": the standard screen and 64 palette
#                         bytes (6976 bytes)
#   ulaplus-hicolor.scr   "256x192x8 (8x1)", "Color (17 colors)": the Timex hi-colour screen and the
#                         palette (12352 bytes)
set -euo pipefail
tool=$(realpath "${1:?usage: make-ulaplus-fixtures.sh path/to/pxtool}")
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
picture=../pictures/fruits.jpg

"$tool" convert -p "ZX Spectrum UlaPlus" -m "256x192x8 (8x8)" -o PaletteMode=12 "$picture" "$work/a" > /dev/null
mv "$work/a.scr" ulaplus.scr
"$tool" convert -p "ZX Spectrum UlaPlus" -m "256x192x8 (8x1)" "$picture" "$work/b" > /dev/null
mv "$work/b.scr" ulaplus-hicolor.scr
