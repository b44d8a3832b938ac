#!/usr/bin/env bash
# Makes the UKNC PCX fixtures.  Run it here; it rewrites the files it lists.  Needs netpbm (Debian: netpbm)
# and, for writer.pcx, the developer tool of a build: make-fixtures.sh path/to/pxtool.
#
#   netpbm/colours.ppm   16 x 8 pixels in the eight primaries
#   netpbm/colours.pcx   ppmtopcx -planes=3 of it: a standard PCX (version 5, byte 64 = 0, most
#                        significant bit leftmost) that the UKNC reader must refuse
#   colours-uknc.pcx     the same file with bytes 1, 12-15, 64 and 68 patched into the UKNC form: it decodes
#                        to netpbm's palette indices, each 8-pixel group mirrored
#   writer.pcx           40 x 12 pixels of chelsea.png written by the "640x288x3" writer ("GRB")
set -euo pipefail
cd "$(dirname "$0")"

python3 - <<'PY'
primaries = [(r, g, b) for r in (0, 255) for g in (0, 255) for b in (0, 255)]
w, h = 16, 8
pixels = bytearray()
for y in range(h):
    for x in range(w):
        pixels += bytes(primaries[(x + 3 * y + (x * y) % 3) % 8])
open('netpbm/colours.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + pixels)
PY
ppmtopcx -planes=3 netpbm/colours.ppm > netpbm/colours.pcx

python3 - <<'PY'
pcx = bytearray(open('netpbm/colours.pcx', 'rb').read())
pcx[1] = 3                                # version
pcx[12:16] = (640).to_bytes(2, 'little') + (288).to_bytes(2, 'little')
pcx[64] = 0x46
pcx[68:70] = (2).to_bytes(2, 'little')
open('colours-uknc.pcx', 'wb').write(pcx)
PY

if [ $# -ge 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$1" convert -p UKNC -m 640x288x3 -o Width=40 -o Height=12 ../pictures/chelsea.png "$work/writer" > /dev/null
  cp "$work/writer.pcx" writer.pcx
fi
