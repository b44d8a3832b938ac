#!/usr/bin/env bash
# Makes the Sega Master System fixtures from the formats' layouts (nothing in Debian writes ".sbm" pictures
# or MEKA snapshots).  Run it here; it rewrites the files it lists.
#
#   title.sbm     the text "Title" CR LF "Author" LF 0x1A and a stray byte, then a chip state: 256 columns,
#                 horizontal scroll 3, 8 x 8 sprites, tiles flipped, of both palettes, some with priority
#   snapshot.s00  a MEKA snapshot of version 13 of a chip state with the leftmost column hidden, sprites
#                 shifted left, 8 x 16 sprites and vertical scroll 12, and 16 bytes after its colour RAM
set -euo pipefail
cd "$(dirname "$0")"

python3 - <<'PY'
import struct

def chip_state(reg0, reg1, scroll_x, scroll_y, seed):
    registers = bytes([reg0, reg1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, scroll_x, scroll_y, 0xFF, 0, 0, 0, 0, 0])
    cram = bytes((i * 11 + seed) % 64 for i in range(32))
    vram = bytearray(16384)
    # 24 background tiles from 0 and 8 sprite tiles at 0x2000 (register 6 bit 2), each a different
    # pattern of its four planes.
    for t in range(24):
        for row in range(8):
            for plane in range(4):
                vram[t * 32 + row * 4 + plane] = (0x81 << (row % 4) | (t * 37 + plane * 13 + seed)) & 0xFF
    for t in range(8):
        for row in range(8):
            for plane in range(4):
                vram[0x2000 + t * 32 + row * 4 + plane] = ((0xF0 >> (row % 5)) ^ (t * 29 + plane)) & 0xFF
    # The name table at 0x3800: tile number, flips (bits 9, 10), second palette (11), priority (12).
    for r in range(28):
        for c in range(32):
            word = ((r * 32 + c) % 24) | (((r + c) % 4) << 9) | (((r * c) % 3 == 0) << 11) | ((c % 7 == 0) << 12)
            struct.pack_into('<H', vram, 0x3800 + r * 64 + c * 2, word)
    # The sprite table at 0x3F00: 12 sprites, ten of them on lines 41..48, then the end of the list.
    for n in range(12):
        vram[0x3F00 + n] = 40 if n < 10 else 100 + n
        vram[0x3F80 + 2 * n] = 16 + n * 5
        vram[0x3F81 + 2 * n] = n % 8
    vram[0x3F00 + 12] = 208
    return registers, cram, bytes(vram)

text = b'Title\r\nAuthor\n\x1a?'
registers, cram, vram = chip_state(0x04, 0x60, 3, 0, 1)
header = b'MSBMP\x00' + bytes([9]) + struct.pack('<H', 9 + len(text))
open('title.sbm', 'wb').write(header + text + registers + cram + bytes(32) + vram)

registers, cram, vram = chip_state(0x2C, 0x62, 0, 12, 5)
meka = b'MEKA\x1a' + bytes([13, 0]) + bytes(4) + bytes(52) + registers + bytes(30) + bytes(8192) + vram + cram
open('snapshot.s00', 'wb').write(meka + bytes(range(16)))
PY
