#!/bin/sh
# Hand-made ".grf" fixtures for the reader sweep (no Debian package writes Profi pictures): a monochrome
# picture 16 x 8, a colour picture 37 x 5 with a header palette of three colours and one 24 x 3 without.
cd "$(dirname "$0")" && python3 - <<'PY'
import struct
def grf(width, height, fmt, palette=None):
    per_line = (width + 7) // 8 * (2 if fmt == 4 else 1)
    header = bytearray(128)
    struct.pack_into("<HHBBHB", header, 0, width, height, fmt, 0, per_line, 1)
    if palette is not None:
        header[9] = 19
        header[10:10 + len(palette)] = bytes(palette)
    body = bytes((i * 53 + 17) & 0xFF for i in range(per_line * height))
    return bytes(header) + body
open("mono.grf", "wb").write(grf(16, 8, 8))
open("palette.grf", "wb").write(grf(37, 5, 4, [0x00, 0xF1, 0xFF]))
open("zx.grf", "wb").write(grf(24, 3, 4))
PY
