#!/usr/bin/env bash
# Makes the Apple II fixture from the hi-res page layout (nothing in Debian writes hi-res dumps).  Run it
# here; it rewrites the file it lists.
#
#   screen.hgr   8192 bytes: every line a different run of 7-pixel groups, bit 7 set in every third byte
set -euo pipefail
cd "$(dirname "$0")"

python3 - <<'PY'
page = bytearray(8192)
for y in range(192):
    start = (y & 7) * 1024 + ((y >> 3) & 7) * 128 + (y // 64) * 40
    for column in range(40):
        page[start + column] = ((column * 9 + y * 5) & 0x7F) | (0x80 if column % 3 == 0 else 0)
open('screen.hgr', 'wb').write(page)
PY
