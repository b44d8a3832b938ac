#!/usr/bin/env bash
# Makes the pattern screens of every size the ZX screen readers know, for the readers' robustness sweep:
# every byte differs from its neighbours, attributes include bright and flash.  Run it here; it rewrites
# the files it lists.
#
#   pixels.scr        6144 bytes: the bitmap alone (black and white)
#   title.flash.scr   6912 bytes: bitmap and attributes, named as a flashing title
#   two.lce           13824 bytes: two screens, the interlaced pair
#   cells.atr         768 bytes: the attributes alone
#   planes.3          18432 bytes: three bitmaps, the tricolour screen
set -euo pipefail
cd "$(dirname "$0")"
python3 - <<'PY'
screen = bytes((((i * 29 + 11) ^ (i >> 7)) & 0xFF) for i in range(6912))
open('pixels.scr', 'wb').write(screen[:6144])
open('title.flash.scr', 'wb').write(screen)
open('two.lce', 'wb').write(screen + screen)
open('cells.atr', 'wb').write(screen[6144:])
open('planes.3', 'wb').write(bytes((i * 13) & 0xFF for i in range(18432)))
PY
