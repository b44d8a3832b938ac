#!/bin/sh
# Hand-made SymbOS ".sgx" fixtures for the reader sweep (no Debian package writes them): a grey picture of
# two tile rows (tiles of 7 and 5 pixels, 3 lines, then one 12 x 2 tile) and a colour picture of one row of
# two 4-bit tiles, 4 lines high, without its end marker.
cd "$(dirname "$0")" && python3 - <<'PY'
import struct
def tile2(width, height, seed):
    per_line = (width + 3) // 4
    return bytes([per_line, width, height]) + bytes((i * 41 + seed) & 0xFF for i in range(per_line * height))
def tile4(width, height, seed):
    per_line = (width + 1) // 2
    body = bytes((i * 23 + seed) & 0xFF for i in range(per_line * height))
    return bytes([0x40, 5]) + struct.pack("<HHH", per_line, 2 * per_line, height) + body
open("gray.sgx", "wb").write(tile2(7, 3, 1) + tile2(5, 3, 2) + b"\xff\x00\x00" + tile2(12, 2, 3) + bytes(3))
open("color.sgx", "wb").write(tile4(10, 4, 5) + tile4(6, 4, 9))
PY
