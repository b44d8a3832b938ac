#!/usr/bin/env python3
"""Writes the hand-made Amstrad CPC fixtures of this folder: a Mode 5 picture (".cm5" with its ".gfx")
and small two-frame pictures (".pph" with ".eve" and ".odd") of Mode R and Mode B0.  The screen files
(".scr" with ".pal" or ".kit", ".hgb") are converted by pxtool from tests/data/pictures/fruits.jpg:
  pxtool convert -p "Amstrad CPC" -m "0 160x200x4" fruits.jpg mode0                          -> mode0.scr, .pal
  pxtool convert -p "Amstrad CPC" -m "1 384x272x2 overscan" -o PaletteType=20 fruits.jpg plus -> plus.scr, .kit
  pxtool convert -p "Amstrad CPC" -m "2 512x256x1" fruits.jpg raw                            -> raw.hgb
  pxtool convert -p "Amstrad CPC" -m "1 320x200x2" fruits.jpg mode1                          -> mode1.scr
bare-gap.scr is mode1.scr saved as tools that save the bare screen leave it: the 48 bytes after each 2000
screen bytes (display routine, mode byte, inks, border) zero.  mode1.scr itself is not kept.
one-ink-gap.scr is bare-gap.scr whose gap states mode 1 and sixteen inks of firmware colour 13.
"""
import os


def amsdos(file_type, load, length, entry, name=b"FIXTURE ", ext=b"BIN"):
    h = bytearray(128)
    h[1:9] = name
    h[9:12] = ext
    h[18] = file_type
    h[19:21] = length.to_bytes(2, "little")
    h[21:23] = load.to_bytes(2, "little")
    h[24:26] = length.to_bytes(2, "little")
    h[26:28] = entry.to_bytes(2, "little")
    h[64:66] = length.to_bytes(2, "little")
    h[67:69] = (sum(h[0:67]) & 0xFFFF).to_bytes(2, "little")
    return bytes(h)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


# Mode 5: pen 3 white (0x4B), per line pen 2 and pen 1 and six segment colours; the bitmap a pattern.
cm5 = bytearray([0x4B])
for y in range(256):
    cm5 += bytes([0x40 + (y % 32), 0x40 + ((y + 7) % 32)] + [0x40 + ((y + s * 5) % 32) for s in range(6)])
write("mode5.cm5", bytes(cm5))
write("mode5.gfx", bytes((x * 7 + x // 72) & 0xFF for x in range(18432)))


# Two-frame pictures: width value w, height h, 16 inks (firmware numbers), frames of w / 4 bytes a line.
def two_frame(stem, kind, w, h, inks):
    body = bytes([kind]) + w.to_bytes(2, "little") + h.to_bytes(2, "little") + bytes([1]) + bytes(inks)
    write(stem + ".pph", amsdos(2, 0x2CE0, len(body), 0) + body)
    length = w * h // 4
    write(stem + ".eve", amsdos(2, 0x4000, length, 0) + bytes((i * 37 + 5) & 0xFF for i in range(length)))
    write(stem + ".odd", amsdos(2, 0x4000, length, 0) + bytes((i * 11 + 200) & 0xFF for i in range(length)))


two_frame("moder", 3, 16, 6, [0, 26, 6, 18, 2, 24, 13, 3, 9, 11, 15, 20, 22, 1, 5, 8])
two_frame("modeb0", 4, 24, 8, [0, 3, 6, 9, 12, 15, 18, 21, 24, 26, 1, 2, 4, 5, 7, 30])


# A mode 1 screen whose gaps hold nothing: no palette, mode byte 0.
if os.path.exists("mode1.scr"):
    with open("mode1.scr", "rb") as f:
        screen = bytearray(f.read())
    for block in range(8):
        start = 128 + block * 2048 + 2000
        screen[start:start + 48] = bytes(48)
    write("bare-gap.scr", bytes(screen))
    os.remove("mode1.scr")


# The same screen whose gap states its mode and one ink for every pen.
if os.path.exists("bare-gap.scr"):
    with open("bare-gap.scr", "rb") as f:
        screen = bytearray(f.read())
    mode = 128 + 0x17D0
    screen[mode] = 1
    screen[mode + 1:mode + 17] = bytes([13] * 16)
    write("one-ink-gap.scr", bytes(screen))
