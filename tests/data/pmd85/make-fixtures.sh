#!/bin/sh
# A hand-made PMD 85 screen for the reader sweep (no Debian package writes PMD 85 files): 256 lines of 48
# pattern bytes (pixels and attributes) and the 16 zero bytes the screen does not show.
cd "$(dirname "$0")" && python3 - <<'PY'
data = bytearray()
for y in range(256):
    data += bytes((y * 7 + j * 29) & 0xFF for j in range(48)) + bytes(16)
open("pattern.85h", "wb").write(data)
PY
