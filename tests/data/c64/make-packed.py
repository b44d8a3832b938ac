#!/usr/bin/env python3
"""Packs three of the gimp-cbmplugs files in the Commodore 64 run-length schemes (no Debian program writes
them): koala.gg (Koala compressed: koala.kla after its load address, 0xFE escapes), koala.ami (Amica Paint:
the same bytes, 0xC2 escapes, load address 0x4000) and studio.jj (Doodle compressed at 0x5C00: the screen RAM
of studio.art in 1024 bytes, then its bitmap in 8192, 0xFE escapes).  Each ends with an escape of count 0."""


def pack(data, escape, count_first):
    out = bytearray()
    i = 0
    while i < len(data):
        run = 1
        while i + run < len(data) and data[i + run] == data[i] and run < 255:
            run += 1
        if run >= 4 or data[i] == escape:
            out += bytes([escape, run, data[i]] if count_first else [escape, data[i], run])
        else:
            out += bytes([data[i]] * run)
        i += run
    return bytes(out + bytes([escape, 0, 0]))


with open("koala.kla", "rb") as f:
    koala = f.read()[2:]
with open("studio.art", "rb") as f:
    studio = f.read()
doodle = studio[8002:9002] + bytes(24) + studio[2:8002] + bytes(192)
for name, load, data, escape, count_first in [("koala.gg", 0x6000, koala, 0xFE, False),
                                              ("koala.ami", 0x4000, koala, 0xC2, True),
                                              ("studio.jj", 0x5C00, doodle, 0xFE, False)]:
    with open(name, "wb") as f:
        f.write(bytes([load & 0xFF, load >> 8]) + pack(data, escape, count_first))
