#!/usr/bin/env bash
# Makes the DVK KCGD fixture with the developer tool of a build: make-fixtures.sh path/to/pxtool.  No other
# program writes these files.  Run it here; it rewrites the file it lists.
#
#   coffee.pic   coffee.png through "400x240x4" at 64 x 40 in "Сolor": 1300 bytes
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" convert -p "DVK KCGD" -m 400x240x4 -o Width=64 -o Height=40 ../pictures/coffee.png "$work/coffee" > /dev/null
cp "$work/coffee.pic" coffee.pic
