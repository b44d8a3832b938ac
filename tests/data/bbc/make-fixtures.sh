#!/usr/bin/env bash
# Makes the BBC Micro fixtures with the developer tool of a build: make-fixtures.sh path/to/pxtool.  No other
# program writes these files.  Run it here; it rewrites the files it lists.
#
#   coffee.bb1     coffee.png through "1 320x256x2": the 20480-byte screen of mode 1
#   astronaut.bb5  astronaut.png through "5 160x256x2": the 10240-byte screen of mode 5
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" convert -p "BBC Micro" -m "1 320x256x2" ../pictures/coffee.png "$work/coffee" > /dev/null
"$1" convert -p "BBC Micro" -m "5 160x256x2" ../pictures/astronaut.png "$work/astronaut" > /dev/null
cp "$work/coffee.bb1" coffee.bb1
cp "$work/astronaut.bb5" astronaut.bb5
