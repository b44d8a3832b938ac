#!/usr/bin/env bash
# Makes the PC8000 fixture with the developer tool of a build: make-fixtures.sh path/to/pxtool.  No other
# program writes these files.  Run it here; it rewrites the file it lists.
#
#   coffee.vm2   coffee.png through "256x192x4" in "Сolor": the 12292-byte screen file
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" convert -p PC8000 -m 256x192x4 ../pictures/coffee.png "$work/coffee" > /dev/null
cp "$work/coffee.vm2" coffee.vm2
