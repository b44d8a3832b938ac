#!/usr/bin/env python3
"""Cuts the damaged files of the readers' corrupt-file corpus from the good fixtures.

Each file lands in tests/data/<family>/corrupt/ and is named for its fault: a header cut short, a size
field far beyond the file, a wrong signature, data that ends early, a value outside its field's range.
The outcome every file must have (refused with a message, or opened at a size) is the table in
tests/platforms/ReaderCorruptFiles.h; run this script from tests/data to remake the files.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def source(path):
    with open(os.path.join(HERE, path), 'rb') as f:
        return bytearray(f.read())


def cut(length):
    def op(data):
        del data[length:]
    return op


def put(offset, values):
    def op(data):
        data[offset:offset + len(values)] = values
    return op


def or_bits(start, end, bits):
    def op(data):
        for i in range(start, end):
            data[i] |= bits
    return op


def le16(value):
    return struct.pack('<H', value)


def be16(value):
    return struct.pack('>H', value)


def le32(value):
    return struct.pack('<I', value)


# (file written, fixture it is cut from, changes in order)
FILES = [
    # ZX Spectrum: containers whose blocks run past the end, snapshots cut inside packed memory.
    ('zxspectrum/corrupt/tap-cut-in-screen.tap', 'zxspectrum/fuse.tap', [cut(3000)]),
    ('zxspectrum/corrupt/tzx-bad-signature.tzx', 'zxspectrum/fuse.tzx', [put(6, b'?')]),
    # The second block (the screen) claims 65535 bytes.
    ('zxspectrum/corrupt/tzx-huge-block.tzx', 'zxspectrum/fuse.tzx', [put(37, le16(0xFFFF))]),
    ('zxspectrum/corrupt/szx-huge-chunk.szx', 'zxspectrum/fuse48.szx', [put(12, le32(0xFFFFFFFF))]),
    ('zxspectrum/corrupt/z80-v1-cut.z80', 'zxspectrum/fuse48-v1.z80', [cut(4000)]),
    ('zxspectrum/corrupt/z80-huge-extra-header.z80', 'zxspectrum/fuse48.z80', [put(30, le16(0xFFFF))]),
    ('zxspectrum/corrupt/rzx-cut.rzx', 'zxspectrum/fuse.rzx', [cut(3000)]),
    ('zxspectrum/corrupt/sna-short.sna', 'zxspectrum/fuse48.sna', [cut(49178 - 1)]),
    ('zxspectrum/corrupt/chr-huge-cells.ch$', 'zxspectrum/chars.ch$', [put(4, b'\xff\xff')]),
    ('zxspectrum/corrupt/chr-bad-format.ch$', 'zxspectrum/chars.ch$', [put(6, b'\x0a')]),
    ('zxspectrum/corrupt/bsp-short.bsp', 'zxspectrum/twoframe.bsp', [cut(13895)]),
    # ZX Evolution: a version the format does not have, a width far beyond the data, pixels past the one
    # palette entry the offsets leave (they open, showing black), pixel data cut short.
    ('zxevolution/corrupt/version-4.sxg', 'zxevolution/pixels-v3.sxg', [put(4, b'\x04')]),
    ('zxevolution/corrupt/huge-width.sxg', 'zxevolution/pixels-v3.sxg', [put(8, le16(0xFFFF))]),
    ('zxevolution/corrupt/one-colour.sxg', 'zxevolution/pixels-v3.sxg', [put(14, le16(2))]),
    ('zxevolution/corrupt/cut-pixels.sxg', 'zxevolution/pixels-v3.sxg', [cut(33)]),
    # SAM Coupé: a byte dump with bit 7 set in its first line (the colour numbers have 7 bits), a screen
    # without the trailer's end mark, a per-line record naming register 16.
    ('samcoupe/corrupt/dump-bit-7.ssx', 'samcoupe/dump.ssx', [or_bits(0, 512, 0x80)]),
    ('samcoupe/corrupt/mode1-no-end-mark.ss1', 'samcoupe/mode1.ss1', [put(6952, b'\x00')]),
    ('samcoupe/corrupt/lines-register-16.ss4', 'samcoupe/lines.ss4', [put(24617, b'\x10')]),
    # MSX: MAG, G9B and packed pictures cut short, a BSAVE screen that ends before its header's end address
    # (a screen whose header ends early is a form of its own and opens on purpose).  The compressed G9B
    # picture's one block claims 961 bytes (500 more than it has) and the file is cut 40 bytes short.
    ('msx/corrupt/mag-cut.mag', 'msx/msx6.mag', [cut(200)]),
    ('msx/corrupt/mag-bad-offsets.mag', 'msx/msx6.mag', [put(44, le32(0x7FFFFFFF))]),
    ('msx/corrupt/g9b-huge-width.g9b', 'msx/v9990bp4.g9b', [put(8, le16(0xFFFF))]),
    ('msx/corrupt/g9b-bad-mode.g9b', 'msx/v9990bp4.g9b', [put(4, b'\x03')]),
    ('msx/corrupt/g9b-cut-block.g9b', 'msx/v9990bp4.g9b', [put(65, le16(961)), cut(488)]),
    ('msx/corrupt/g9b-raw-cut.g9b', 'msx/v9990bd8raw.g9b', [cut(40)]),
    ('msx/corrupt/cmp-cut.cmp', 'msx/msxc.cmp', [cut(8)]),
    ('msx/corrupt/stp-cut.stp', 'msx/msxs.stp', [cut(12)]),
    ('msx/corrupt/pct-cut.pct', 'msx/msxp.pct', [cut(600)]),
    ('msx/corrupt/sc5-cut-palette.sc5', 'msx/openmsx5.SC5', [cut(27298)]),
    # PlayStation TIM: wrong magic, a mode the format does not have, pixel data cut short.
    ('playstation/corrupt/bad-magic.tim', 'playstation/clut4.tim', [put(0, b'\x11')]),
    ('playstation/corrupt/bad-mode.tim', 'playstation/clut4.tim', [put(4, b'\x07')]),
    ('playstation/corrupt/cut-pixels.tim', 'playstation/clut8.tim', [cut(100)]),
    # Commodore 64: a Koala picture one byte short, one whose load address is another format's.
    ('c64/corrupt/koala-short.kla', 'c64/koala.kla', [cut(10002)]),
    ('c64/corrupt/koala-wrong-address.kla', 'c64/koala.kla', [put(0, le16(0x4000))]),
    # TI-99/4A: a TIFILES file cut inside its records, one claiming 65535 sectors.
    ('ti99/corrupt/tifiles-cut.ti', 'ti99/fractals.ti', [cut(1000)]),
    ('ti99/corrupt/tifiles-huge-sectors.ti', 'ti99/fractals.ti', [put(8, be16(0xFFFF))]),
    # SymbOS: a picture cut inside its header, one cut inside its pixels.
    ('symbos/corrupt/cut-header.sgx', 'symbos/color.sgx', [cut(3)]),
    ('symbos/corrupt/cut-pixels.sgx', 'symbos/color.sgx', [cut(20)]),
    # Corvette: wrong GRF signature, a GRF cut short, a window wider than the screen, a window cut short.
    ('corvette/corrupt/grf-bad-signature.grf', 'corvette/coffee.grf', [put(3, b'2')]),
    ('corvette/corrupt/grf-cut.grf', 'corvette/coffee.grf', [cut(5000)]),
    ('corvette/corrupt/win-too-wide.win', 'corvette/small.win', [put(6, le16(512))]),
    ('corvette/corrupt/win-cut.win', 'corvette/small.win', [cut(1000)]),
    # UKNC PCX: a version the UKNC does not write, runs cut short, a window larger than the screen.
    ('uknc/corrupt/version-5.pcx', 'uknc/writer.pcx', [put(1, b'\x05')]),
    ('uknc/corrupt/cut-runs.pcx', 'uknc/writer.pcx', [cut(200)]),
    ('uknc/corrupt/too-wide.pcx', 'uknc/writer.pcx', [put(8, le16(640))]),
    # Vector-06C: a packed screen cut short, a block picture one byte short (of its padding), one cut inside
    # its planes.
    ('vector06c/corrupt/spr-cut.spr', 'vector06c/plain.spr', [cut(10000)]),
    ('vector06c/corrupt/rmb-short.rmb', 'vector06c/small.rmb', [cut(1279)]),
    ('vector06c/corrupt/rmb-cut.rmb', 'vector06c/small.rmb', [cut(1028)]),
    # Sinclair QL: a mode the format does not have, a picture one byte short.
    ('sinclairql/corrupt/mode-17.pic', 'sinclairql/mode16.pic', [put(8, b'\x11')]),
    ('sinclairql/corrupt/short.pic', 'sinclairql/mode16.pic', [cut(74)]),
    # DVK: a picture of width 0, one cut short.
    ('dvk/corrupt/width-0.pic', 'dvk/coffee.pic', [put(0, le16(0))]),
    ('dvk/corrupt/short.pic', 'dvk/coffee.pic', [cut(1299)]),
    # Elektronika KR-04: wrong signature, a width far beyond the data.
    ('kr04/corrupt/bad-signature.krs', 'kr04/mono.krs', [put(0, b'X')]),
    ('kr04/corrupt/huge-width.krs', 'kr04/mono.krs', [put(8, le16(0xFFFF))]),
    # ATM Turbo: a palette digit outside 0-3, no bytes per row, attribute runs cut short.
    ('atm/corrupt/bad-palette-digit.grf', 'atm/fruits.grf', [put(0, b'4')]),
    ('atm/corrupt/no-columns.grf', 'atm/fruits.grf', [put(130, b'\x00')]),
    ('atm/corrupt/cut-runs.grf', 'atm/fruits.grf', [cut(1500)]),
    # Profi: a format byte the format does not have, a picture cut short.
    ('profi/corrupt/format-5.grf', 'profi/zx.grf', [put(4, b'\x05')]),
    ('profi/corrupt/short.grf', 'profi/zx.grf', [cut(145)]),
    # BK-0011: a load header of the wrong length, a screen one byte short.
    ('bk/corrupt/bin-wrong-length.bin', 'bk/mono.bin', [put(2, le16(0x2000))]),
    ('bk/corrupt/short.bks', 'bk/colour.bks', [cut(16383)]),
    # Amstrad CPC: an AMSDOS header whose checksum is wrong, a screen cut short.
    ('amstradcpc/corrupt/bad-checksum.scr', 'amstradcpc/mode0.scr', [put(67, le16(0))]),
    ('amstradcpc/corrupt/short.scr', 'amstradcpc/mode0.scr', [cut(16511)]),
    # Sega Master System: wrong signature, a bitmap one byte short, a snapshot cut short.
    ('segamastersystem/corrupt/bad-signature.sbm', 'segamastersystem/title.sbm', [put(0, b'N')]),
    ('segamastersystem/corrupt/short.sbm', 'segamastersystem/title.sbm', [cut(16488)]),
    ('segamastersystem/corrupt/snapshot-cut.s00', 'segamastersystem/snapshot.s00', [cut(5000)]),
    # Agat: a picture cut inside its header, one cut inside its pixels.
    ('agat/corrupt/cut-header.fil', 'agat/fixed128.fil', [cut(20)]),
    ('agat/corrupt/short.fil', 'agat/fixed128.fil', [cut(8235)]),
    # Scorpion GMX: wrong signature, one byte short.
    ('scorpiongmx/corrupt/bad-signature.c', 'scorpiongmx/pattern160.c', [put(0, b'X')]),
    ('scorpiongmx/corrupt/short.c', 'scorpiongmx/pattern160.c', [cut(16127)]),
    # PC-8001: wrong signature.
    ('pc8000/corrupt/bad-signature.vm2', 'pc8000/coffee.vm2', [put(0, b'X')]),
    # Screens known by their size alone: one byte short is no picture of theirs.  The Lvov screen without its
    # palette port byte is a form of its own and opens with the default port.
    ('bbc/corrupt/short.bb1', 'bbc/coffee.bb1', [cut(20479)]),
    ('elementzx/corrupt/short.hrc', 'elementzx/hrc.hrc', [cut(15359)]),
    ('irisha/corrupt/short.pic', 'irisha/astronaut.pic', [cut(7999)]),
    ('lvov/corrupt/no-port-byte.lvs', 'lvov/fruits.lvs', [cut(16384)]),
    ('ms0515/corrupt/short.scr', 'ms0515/coffee.scr', [cut(15999)]),
    ('okean240/corrupt/short.oks', 'okean240/pattern.oks', [cut(16383)]),
    ('oric/corrupt/short.hir', 'oric/screen.hir', [cut(7999)]),
    ('pmd85/corrupt/short.85h', 'pmd85/pattern.85h', [cut(16383)]),
    ('pp01/corrupt/short.01s', 'pp01/coffee.01s', [cut(24575)]),
    ('specialist/corrupt/short.sps', 'specialist/coffee.sps', [cut(12287)]),
    ('spectra/corrupt/short.bin', 'spectra/8x8x16x1.bin', [cut(6000)]),
    ('timex/corrupt/hires-short.hgr', 'timex/hires.hgr', [cut(24577)]),
]


def main():
    for path, fixture, changes in FILES:
        data = source(fixture)
        for change in changes:
            change(data)
        target = os.path.join(HERE, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
