#!/usr/bin/env bash
# Makes the Timex reader fixtures with Pixtrel's own writer, through the developer tool: no Debian package
# writes these formats (fuse-emulator-utils' fmfconv reads only Fuse movies).  Run it with the path of a
# built pxtool; it rewrites the files it lists.
#
#   hicolor.scr      "256x192x4": ZX bitmap and one attribute per 8 x 1 cell (12288 bytes)
#   interlaced.lce   "256x384x4 Interlaced": two hi-colour screens, even and odd lines (24576 bytes)
#   hires.scr        "512x192x1": two column planes and the mode byte (12289 bytes)
#   hires.hgr        "512x192x2": two hi-res frames shown alternately (24578 bytes)
set -euo pipefail
tool=$(realpath "${1:?usage: make-fixtures.sh path/to/pxtool}")
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
picture=../pictures/fruits.jpg

convert() { # mode, extension, fixture
  "$tool" convert -p Timex -m "$1" "$picture" "$work/out" > /dev/null
  mv "$work/out.$2" "$3"
}
convert 256x192x4 scr hicolor.scr
convert "256x384x4 Interlaced" lce interlaced.lce
convert 512x192x1 scr hires.scr
convert 512x192x2 hgr hires.hgr
