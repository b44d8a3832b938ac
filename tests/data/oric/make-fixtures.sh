#!/usr/bin/env bash
# Makes the Oric fixtures from the HIRES screen layout (nothing in Debian writes Oric screens).  Run it
# here; it rewrites the files it lists.
#
#   screen.hir      8000 bytes: each line sets its paper and ink by attributes (some inverse, some that
#                   change neither), then pixel bytes, some inverse
#   tape.hir        the same screen after the header the Oric writes to tape: three synchronisation bytes
#                   0x16, 0x24, the 9 header bytes (memory block, end 0xBF40 and start 0xA000 big-endian)
#                   and the name "SCREEN" ending in 0 (8020 bytes)
#   tape-last.hir   the screen after the header an Oric's own CSAVE "SCREEN",A#A000,E#BF3F writes: two
#                   synchronisation bytes, the end 0xBF3F (the screen's last byte), and 4 bytes after the
#                   screen as files taken from tapes carry them (8023 bytes)
#   tape-after.hir  the same with the end 0xBF40 (the byte after the screen) and the same 4 bytes after it
#   tape-16k.hir    the screen as a 16K Oric's CSAVE "SCREEN",A#2000,E#3F3F writes it: its HIRES screen lies
#                   at 0x2000, and the same 4 bytes after it
set -euo pipefail
cd "$(dirname "$0")"

python3 - <<'PY'
screen = bytearray()
for y in range(200):
    line = [16 + y % 8, (y * 3) % 8, 0x0A if y % 5 == 0 else 0x40]
    for column in range(3, 40):
        if column % 11 == 0:
            line.append(0x80 | (16 + (column + y) % 8))
        else:
            line.append(0x40 | ((column * 13 + y) & 0x3F) | (0x80 if (column + y) % 4 == 0 else 0))
    screen += bytes(line)
open('screen.hir', 'wb').write(screen)
header = bytes([0x16, 0x16, 0x16, 0x24, 0, 0, 0x80, 0, 0xBF, 0x40, 0xA0, 0x00, 0]) + b'SCREEN\0'
open('tape.hir', 'wb').write(header + screen)
tail = bytes([0x00, 0x55, 0xAA, 0xFF])
for name, end_low in (('tape-last.hir', 0x3F), ('tape-after.hir', 0x40)):
    header = bytes([0x16, 0x16, 0x24, 0, 0, 0x80, 0, 0xBF, end_low, 0xA0, 0x00, 0]) + b'SCREEN\0'
    open(name, 'wb').write(header + screen + tail)
header = bytes([0x16, 0x16, 0x24, 0, 0, 0x80, 0, 0x3F, 0x3F, 0x20, 0x00, 0]) + b'SCREEN\0'
open('tape-16k.hir', 'wb').write(header + screen + tail)
PY
