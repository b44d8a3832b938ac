#!/bin/sh
# Hand-made Scorpion GMX fixtures for the reader sweep (no Debian package writes them): a 640 x 200 file
# (pixel plane, 384 zeros, attributes, 384 bytes of 71) and a 160 x 200 file with its "GMX" header.
cd "$(dirname "$0")" && python3 - <<'PY'
plane = bytes((i * 29 + 7) & 0xFF for i in range(16000))
attributes = bytes((i * 13 + 5) & 0x7F for i in range(16000))
open("pattern640.c", "wb").write(plane + bytes(384) + attributes + bytes([71]) * 384)
header = b"GMX\x0f\x00" + bytes(123)
open("pattern160.c", "wb").write(header + bytes((i * 31 + 3) & 0x7F for i in range(16000)))
PY
