#!/usr/bin/env bash
# Makes the ZX Spectrum snapshot and tape fixtures with the Fuse utilities (Debian: fuse-emulator-utils):
# snapconv, rzxtool, snap2tzx and tapeconv write every container from one known screen, so the readers
# are checked against files another program wrote.  Run it here; it rewrites the files it lists.
#
#   screen.scr          the known screen (pixels and attributes with bright and flash bits)
#   shadow.scr          the second screen of the 128K snapshots (in RAM page 7, shown through port 0x7FFD)
#   fuse48.z80          48K, version 3, compressed        fuse48-plain.z80   48K, pages stored plain
#   fuse48-v1.z80       48K, version 1, compressed: the header and run-length blocks of fuse48.z80
#                       re-wrapped in the version-1 layout (the Fuse utilities write only version 3)
#   fuse48.szx          48K, zlib-compressed pages          fuse48-plain.szx   48K, plain pages
#   fuse48.sna          48K, written by snapconv from fuse48.z80
#   fuse128.z80         128K with the shadow screen shown   fuse128.szx        the same as SZX
#   fuse128.sna         the same as SNA: page 7 is the page at 0xC000
#   fuse128-page0.sna   128K with the shadow screen shown while page 0 is at 0xC000: page 7 is stored
#                       among the remaining pages after the port-0x7FFD byte
#   fuse.rzx            fuse48.z80 embedded compressed      fuse-plain.rzx     embedded uncompressed
#   fuse.tzx, fuse.tap  a "SCREEN$" header and data block, written by tapeconv
#   snap2tzx.tzx        snap2tzx's loader tape of fuse48.z80 with screen.scr as its loading screen, which it
#                       stores backwards for its own loader
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
screen = bytes(((i * 7) ^ (i >> 5)) & 0xFF for i in range(6144)) + bytes((i * 13 + 5) & 0xFF for i in range(768))
shadow = bytes((i * 3 + 1) & 0xFF for i in range(6144)) + bytes((0x47 - i) & 0xFF for i in range(768))
open('screen.scr', 'wb').write(screen)
open('shadow.scr', 'wb').write(shadow)

def header(sp):
    h = bytearray(27)
    h[0] = 0x3F              # I
    h[23:25] = sp.to_bytes(2, 'little')
    h[25] = 1                # interrupt mode
    h[26] = 2                # border
    return h

# 48K: the screen at 0x4000, a HALT at 0x8000 and its address on the stack.
ram = bytearray(49152)
ram[0:6912] = screen
ram[0x8000 - 0x4000] = 0x76
ram[0xFF00 - 0x4000:0xFF02 - 0x4000] = (0x8000).to_bytes(2, 'little')
open(work + '/in48.sna', 'wb').write(header(0xFF00) + ram)

# 128K with RAM page 7 paged in at 0xC000 and shown (port 0x7FFD = 0x0F); page 5 holds the known screen.
pages = [bytearray(16384) for _ in range(8)]
pages[5][0:6912] = screen
pages[7][0:6912] = shadow
pages[2][0x8000 - 0x8000] = 0x76
pages[2][0xBF00 - 0x8000:0xBF02 - 0x8000] = (0x8000).to_bytes(2, 'little')
sna = header(0xBF00) + pages[5] + pages[2] + pages[7] + (0x8000).to_bytes(2, 'little') + bytes([0x0F, 0])
for n in (0, 1, 3, 4, 6):
    sna += pages[n]
open(work + '/in128.sna', 'wb').write(sna)

# The same machine with page 0 at 0xC000 (port 0x7FFD = 0x08): the shadow screen is still shown.
sna = header(0xBF00) + pages[5] + pages[2] + pages[0] + (0x8000).to_bytes(2, 'little') + bytes([0x08, 0])
for n in (1, 3, 4, 6, 7):
    sna += pages[n]
open(work + '/in128-page0.sna', 'wb').write(sna)

# A standard tape: "SCREEN$" header block (CODE 16384, 6912) and the data block, flag and XOR checksum.
def block(data):
    x = 0
    for b in data:
        x ^= b
    data = bytes(data) + bytes([x])
    return len(data).to_bytes(2, 'little') + data
head = bytes([0, 3]) + b'screen    ' + (6912).to_bytes(2, 'little') + (16384).to_bytes(2, 'little') + (32768).to_bytes(2, 'little')
open(work + '/in.tap', 'wb').write(block(head) + block(bytes([255]) + screen))
PY

snapconv "$work/in48.sna" fuse48.z80
snapconv -n "$work/in48.sna" fuse48-plain.z80
snapconv -c "$work/in48.sna" fuse48.szx
snapconv -n "$work/in48.sna" fuse48-plain.szx
snapconv fuse48.z80 fuse48.sna
snapconv "$work/in128.sna" fuse128.z80
snapconv -c "$work/in128.sna" fuse128.szx
snapconv fuse128.z80 fuse128.sna
snapconv "$work/in128-page0.sna" fuse128-page0.sna

# Version 1: the 30-byte header with PC set and the "compressed" flag, then the run-length blocks of the
# pages at 0x4000, 0x8000 and 0xC000 (pages 8, 4, 5) as one stream, and the end marker.
python3 - <<'PY'
data = open('fuse48.z80', 'rb').read()
head = bytearray(data[0:30])
extra = int.from_bytes(data[30:32], 'little')
head[6:8] = data[32:34]                       # PC from the extra header
head[12] = (head[12] if head[12] != 0xFF else 1) | 0x20
blocks, at = {}, 32 + extra
while at < len(data):
    length, page = int.from_bytes(data[at:at + 2], 'little'), data[at + 2]
    if length == 0xFFFF:
        raise SystemExit('fuse48.z80 holds a plain page; version 1 needs compressed ones')
    blocks[page] = data[at + 3:at + 3 + length]
    at += 3 + length
open('fuse48-v1.z80', 'wb').write(bytes(head) + blocks[8] + blocks[4] + blocks[5] + bytes([0, 0xED, 0xED, 0]))
PY

printf 'RZX!\x00\x0d\x00\x00\x00\x00' > "$work/empty.rzx"
rzxtool -i 0,fuse48.z80 "$work/empty.rzx" fuse.rzx
rzxtool -u -i 0,fuse48.z80 "$work/empty.rzx" fuse-plain.rzx

tapeconv "$work/in.tap" fuse.tzx
tapeconv fuse.tzx fuse.tap
snap2tzx -o snap2tzx.tzx -$ screen.scr fuse48.z80
