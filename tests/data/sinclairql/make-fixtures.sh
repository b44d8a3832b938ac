#!/bin/sh
# Hand-made Sinclair QL fixtures for the reader sweep (no Debian package writes QL screens or GD2
# pictures): a 32768-byte screen under each screen extension, and small ".pic" pictures of modes 16, 32
# and 33 (header of big-endian words: 4AFC, width, height, line length, then the mode byte and 0).
cd "$(dirname "$0")" && python3 - <<'PY'
import struct
screen = bytes((i * 37 + (i >> 7) * 11) & 0xFF for i in range(32768))
open("pattern.scr4", "wb").write(screen)
open("pattern.scr8", "wb").write(screen)
def pic(width, height, mode):
    line = width if mode == 16 else 2 * width
    body = bytes((i * 53 + 29) & 0xFF for i in range(line * height))
    return struct.pack(">HHHHBB", 0x4AFC, width, height, line, mode, 0) + body
open("mode16.pic", "wb").write(pic(13, 5, 16))
open("mode32.pic", "wb").write(pic(7, 3, 32))
open("mode33.pic", "wb").write(pic(9, 4, 33))
PY
