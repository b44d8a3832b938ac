#!/usr/bin/env bash
# Makes the Spectra fixtures: one ".bin" screen file for each of the 32 mode bytes, built from the layout
# tables of the Spectra interface rather than by our writer (no other program at hand writes them).  Run
# it here; it rewrites the files it lists and prints, for each, the CRC-32 of the 256 x 192 palette
# indices the file shows (row by row, one byte per pixel), decoded here from the same tables, for the
# reader test.
#
#   <w>x<h>x<c>x<b>.bin   cells w pixels wide and h lines high, c colours (16 or 64), b attribute bytes
#                         per cell: the screen memory (bitmap and attribute planes filled with patterns,
#                         bytes between the planes left 0xFF) and the trailer "PS" + mode byte
set -euo pipefail
cd "$(dirname "$0")"
python3 - <<'PY'
import zlib

def zx(y):
    return ((y & 7) << 8) | (((y >> 3) & 7) << 5) | ((y >> 6) << 11)

def data_size(m):
    sb = {0: 6912, 1: 9728, 2: 11264, 3: 14336}
    db = {0: 7936, 1: 11776, 2: 15360, 3: 16384}
    return (db if m & 8 else sb)[m & 3]

# The offsets of the first and the second attribute byte of the cell over line y, byte column c.
def attributes(m, y, c):
    h, db = m & 3, bool(m & 8)
    if h == 0:
        a = 6144 + 32 * (y // 8) + c
        return a, a + 1024
    if h == 1:
        t = y // 4
        a = 8192 + ((t & 1) << 8) + ((t & 14) << 4) + ((t & 48) << 5) + c
        return a, a + 2048
    if h == 2:
        t = y // 2
        a = 8192 + ((t & 3) << 8) + ((t & 28) << 3) + ((t & 96) << 5) + c
        return a, a + 4096
    if not db or y < 128:
        a = 8192 + zx(y) + c
        return a, a + 4096
    t = (y - 128) // 2
    a = 6144 + ((t & 3) << 8) + ((t & 28) << 3) + c
    return a, a + 1024

def b6(x):
    return 8 if x & 0x40 else 0

# (left set, left clear, right set, right clear) of attribute bytes A, B.
def colours(m, A, B):
    c64, db, four = bool(m & 4), bool(m & 8), bool(m & 0x80)
    if not four:
        if c64:
            s, k = A & 63, (B & 63 if db else (42 if A & 0x40 else 0))
        else:
            s, k = (A & 7) + b6(A), ((B & 7) + b6(B) if db else ((A >> 3) & 7) + b6(A))
        return s, k, s, k
    if c64:
        return (B & 63, 0, A & 63, 0) if db else ((42 if A & 0x40 else 0), 0, A & 63, 0)
    if db:
        return (A >> 3) & 15, (B >> 3) & 15, (A & 7) + b6(A), (B & 7) + b6(B)
    return ((A >> 3) & 7) + b6(A), 0, (A & 7) + b6(A), 0

for m in list(range(16)) + list(range(128, 144)):
    mem = bytearray(b'\xff' * data_size(m))
    for i in range(6144):
        mem[i] = ((i * 37) ^ (i >> 3) ^ m) & 0xFF
    used = set()
    for y in range(192):
        for c in range(32):
            a, b = attributes(m, y, c)
            used.add(a)
            if m & 8:
                used.add(b)
    for i in used:
        mem[i] = (i * 29 + (i >> 8) + m) & 0xFF
    shown = bytearray()
    for y in range(192):
        for c in range(32):
            p = mem[zx(y) + c]
            a, b = attributes(m, y, c)
            ls, lk, rs, rk = colours(m, mem[a], mem[b] if m & 8 else 0)
            for x in range(8):
                bit = (p >> (7 - x)) & 1
                shown.append((ls if bit else lk) if x < 4 else (rs if bit else rk))
    name = '%dx%dx%dx%d.bin' % (4 if m & 0x80 else 8, 8 >> (m & 3), 64 if m & 4 else 16, 2 if m & 8 else 1)
    open(name, 'wb').write(bytes(mem) + b'PS' + bytes([m]))
    print('{"%s", 0x%02X, 0x%08X},' % (name, m, zlib.crc32(bytes(shown))))
PY
