#!/usr/bin/env bash
# Makes the Irisha reader fixture with Pixtrel's own writer, through the developer tool: no Debian package
# writes these files.  Run it with the path of a built pxtool; it rewrites the file it lists.
#
#   astronaut.pic   astronaut.png through "320x200x1": the raw one-bit screen (8000 bytes)
set -euo pipefail
tool=$(realpath "${1:?usage: make-fixtures.sh path/to/pxtool}")
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" convert -p Irisha -m 320x200x1 ../pictures/astronaut.png "$work/out" > /dev/null
cp "$work/out.pic" astronaut.pic
