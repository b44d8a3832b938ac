#!/usr/bin/env bash
# Makes the ATM Turbo fixture with the developer tool of a build: make-fixtures.sh path/to/pxtool.  No other
# program writes these files.  Run it here; it rewrites the file it lists.
#
#   fruits.grf   fruits.jpg through "640x200x4" at 128 x 64 in "Сolor": a ".grf" with attribute runs
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" convert -p "ATM Turbo" -m 640x200x4 -o Width=128 -o Height=64 ../pictures/fruits.jpg "$work/fruits" > /dev/null
cp "$work/fruits.grf" fruits.grf
