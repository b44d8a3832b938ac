#!/usr/bin/env bash
# Makes the PP01 fixture with the developer tool of a build: make-fixtures.sh path/to/pxtool.  No other
# program writes these files.  Run it here; it rewrites the file it lists.
#
#   coffee.01s   coffee.png through "256x256x3" in "Сolor": the 24576-byte screen file
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" convert -p PP01 -m 256x256x3 ../pictures/coffee.png "$work/coffee" > /dev/null
cp "$work/coffee.01s" coffee.01s
