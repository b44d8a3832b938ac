#!/usr/bin/env bash
# Makes the eLeMeNt ZX reader fixtures with Pixtrel's own writer, through the developer tool: no Debian
# package writes these formats.  Run it with the path of a built pxtool; it rewrites the files it lists.
#
#   giga.sgs        "256x192x4 Giga": two standard screens (13824 bytes)
#   layer.skl       "256x192x4 KLayer": overlay screen, base screen, transparent byte (13825 bytes)
#   hicolor.thc     "256x192x4 Timex HiColor" (12288 bytes)
#   hires.thr       "512x192x1 Timex HiRes" (12289 bytes)
#   radastan.rds    "128x96x4 Radastan": 4-bit pixels and 16 ULAplus codes (6160 bytes)
#   hrc.hrc         "512x192x4 HRC": linear bitmap and 8 x 4 attributes (15360 bytes)
#   mono.hrc        "512x192x4 HRC" in black and white: the bitmap alone (12288 bytes)
#   giga.hgs        "512x192x4 HRC Giga" (30720 bytes)
#   layer.hkl       "512x192x4 HRC KLayer" (30721 bytes)
#   hrxc.hrx        "512x192x4 HRXC": HRC screen and 32 colours (15456 bytes)
#   layer.xkl       "512x192x4 HRXC KLayer" (30913 bytes)
set -euo pipefail
tool=$(realpath "${1:?usage: make-fixtures.sh path/to/pxtool}")
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
picture=../pictures/fruits.jpg

convert() { # mode, extension, fixture, options...
  local mode=$1 extension=$2 fixture=$3
  shift 3
  "$tool" convert -p "eLeMeNt ZX" -m "$mode" "$@" "$picture" "$work/out" > /dev/null
  mv "$work/out.$extension" "$fixture"
}
convert "256x192x4 Giga" sgs giga.sgs
convert "256x192x4 KLayer" skl layer.skl
convert "256x192x4 Timex HiColor" thc hicolor.thc
convert "512x192x1 Timex HiRes" thr hires.thr
convert "128x96x4 Radastan" rds radastan.rds
convert "512x192x4 HRC" hrc hrc.hrc
convert "512x192x4 HRC" hrc mono.hrc -o PaletteMode=0
convert "512x192x4 HRC Giga" hgs giga.hgs
convert "512x192x4 HRC KLayer" hkl layer.hkl
convert "512x192x4 HRXC" hrx hrxc.hrx
convert "512x192x4 HRXC KLayer" xkl layer.xkl
