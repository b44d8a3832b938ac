#!/usr/bin/env bash
# Makes the Elektronika MC 0515 fixture with the developer tool of a build: make-fixtures.sh path/to/pxtool.
# No other program writes these files.  Run it here; it rewrites the file it lists.  Every 16000-byte file
# is read both as the colour and as the black-and-white screen.
#
#   coffee.scr   coffee.png through "320x200x4" in "Сolor"
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" convert -p "Elektronika MC 0515" -m 320x200x4 ../pictures/coffee.png "$work/coffee" > /dev/null
cp "$work/coffee.scr" coffee.scr
