// The corrupt-file corpus: damaged files cut from the fixtures by tests/data/make-corrupt-files.py (one or
// a few per family: headers cut short, size fields far beyond the file, wrong signatures, data that ends
// early, values outside their range) and what opening each must come to: "refused: " and the message the
// user reads, or "opens W x H: " and the description of the offer that opens it (with "; " and what the
// window says above the picture, when it says anything).  The robustness sweep
// (ReaderRobustnessTest) opens them as the program does.
#pragma once

struct TCorruptFile {
  const char *File; // under tests/data
  const char *Outcome;
};

inline constexpr TCorruptFile CorruptFiles[] = {
    {"zxspectrum/corrupt/tap-cut-in-screen.tap", "refused: Unknown image type"},
    {"zxspectrum/corrupt/tzx-bad-signature.tzx", "refused: Unknown image type"},
    {"zxspectrum/corrupt/tzx-huge-block.tzx", "refused: Unknown image type"},
    {"zxspectrum/corrupt/szx-huge-chunk.szx", "refused: Unknown image type"},
    {"zxspectrum/corrupt/z80-v1-cut.z80", "refused: Unknown image type"},
    {"zxspectrum/corrupt/z80-huge-extra-header.z80", "refused: Unknown image type"},
    {"zxspectrum/corrupt/rzx-cut.rzx", "refused: Unknown image type"},
    {"zxspectrum/corrupt/sna-short.sna", "refused: Unknown image type"},
    {"zxspectrum/corrupt/chr-huge-cells.ch$", "refused: Unknown image type"},
    {"zxspectrum/corrupt/chr-bad-format.ch$", "refused: Unknown image type"},
    {"zxspectrum/corrupt/bsp-short.bsp", "refused: Unknown image type"},
    {"zxevolution/corrupt/version-4.sxg", "refused: Unknown image type"},
    {"zxevolution/corrupt/huge-width.sxg", "refused: Unknown image type"},
    // pixels past the one palette entry show black
    {"zxevolution/corrupt/one-colour.sxg", "opens 5 x 3: ZX Evolution 5x3x4 image"},
    {"zxevolution/corrupt/cut-pixels.sxg", "refused: Unknown image type"},
    // bit 7 of a byte is no part of its colour number
    {"samcoupe/corrupt/dump-bit-7.ssx", "opens 512 x 192: SAM Coupé 512x192x8 RAW image"},
    {"samcoupe/corrupt/mode1-no-end-mark.ss1", "refused: Unknown image type"},
    {"samcoupe/corrupt/lines-register-16.ss4", "refused: Unknown image type"},
    // packed pictures cut short show what their data holds and say so, the rest blank; a screen whose file
    // ends before its header's end address shows its lines and says what it lacks
    {"msx/corrupt/mag-cut.mag", "opens 64 x 16: MSX2 64x16x2 screen 6 image; read from MAG data that ends early: "
                                "the rest of the picture is its first colour"},
    {"msx/corrupt/mag-bad-offsets.mag", "refused: Unknown image type"},
    {"msx/corrupt/g9b-huge-width.g9b", "refused: Unknown image type"},
    {"msx/corrupt/g9b-bad-mode.g9b", "refused: Unknown image type"},
    {"msx/corrupt/g9b-cut-block.g9b", "opens 48 x 20: MSX V9990 VDP 48x20x4 BP4 image; read from G9B data that ends "
                                      "early: the rest of the picture is its first colour"},
    {"msx/corrupt/g9b-raw-cut.g9b", "opens 8 x 4: MSX V9990 VDP 8x4x8 BD8 image; read from G9B data that ends early: "
                                    "the rest of the picture is its first colour"},
    {"msx/corrupt/cmp-cut.cmp", "refused: Unknown image type"},
    {"msx/corrupt/stp-cut.stp", "refused: Unknown image type"},
    {"msx/corrupt/pct-cut.pct", "opens 512 x 704: MSX2 512x704x1 B/W screen 6 image; read from Dynamic Publisher "
                                "data that ends early: the rest of the picture is white"},
    {"msx/corrupt/sc5-cut-palette.sc5", "opens 256 x 212: MSX2 256x212x4 screen 5 image; read from SCREEN 5 data "
                                        "that ends early: its palette and its sprites are missing, so the default "
                                        "palette is shown"},
    {"playstation/corrupt/bad-magic.tim", "refused: Unknown image type"},
    {"playstation/corrupt/bad-mode.tim", "refused: Unknown image type"},
    {"playstation/corrupt/cut-pixels.tim", "refused: Unknown image type"},
    {"c64/corrupt/koala-short.kla", "refused: A Koala Painter .kla picture loads at 0x6000 and has 10003 bytes (fewer "
                                    "when packed); this file loads at 0x6000 and has 10002"},
    // the load address and size of an Interpaint picture make it one
    {"c64/corrupt/koala-wrong-address.kla", "opens 160 x 200: Commodore 64 160x200x4 Interpaint image"},
    {"ti99/corrupt/tifiles-cut.ti", "refused: Unknown image type"},
    {"ti99/corrupt/tifiles-huge-sectors.ti", "refused: Unknown image type"},
    // shorter than the signature of any ordinary picture: the native readers decide
    {"symbos/corrupt/cut-header.sgx", "refused: Unknown image type"},
    {"symbos/corrupt/cut-pixels.sgx", "refused: Unknown image type"},
    {"corvette/corrupt/grf-bad-signature.grf", "refused: Unknown image type"},
    // the packed stream cut short: what it held, zeros after it, and said; a window likewise
    {"corvette/corrupt/grf-cut.grf", "opens 512 x 256: Corvette 512x256x3 image; read from GRF data that ends "
                                     "early: the picture lacks some of its colour"},
    {"corvette/corrupt/win-too-wide.win", "refused: Unknown image type"},
    {"corvette/corrupt/win-cut.win", "opens 96 x 48: Corvette 96x48x3 image; read from WIN data that ends early: the "
                                     "picture lacks some of its colour"},
    {"uknc/corrupt/version-5.pcx", "refused: Unknown image type"},
    // runs cut short: the lines they hold, and said
    {"uknc/corrupt/cut-runs.pcx",
     "opens 40 x 12: UKNC 40x12x3 image; read from PCX data that ends early: the rest of the picture is its first "
     "colour"},
    {"uknc/corrupt/too-wide.pcx", "refused: Unknown image type"},
    {"vector06c/corrupt/spr-cut.spr", "refused: Unknown image type"},
    // a block one byte short of its padding: the whole picture
    {"vector06c/corrupt/rmb-short.rmb", "opens 64 x 32: Vector-06C 64x32x4 image"},
    // a block cut inside its planes: the missing bytes read as 0, and said
    {"vector06c/corrupt/rmb-cut.rmb", "opens 64 x 32: Vector-06C 64x32x4 image; read from RMB data that ends early: "
                                      "the picture lacks some of its colour"},
    {"sinclairql/corrupt/mode-17.pic", "refused: Unknown image type"},
    {"sinclairql/corrupt/short.pic", "refused: Unknown image type"},
    {"dvk/corrupt/width-0.pic", "refused: Unknown image type"},
    {"dvk/corrupt/short.pic", "refused: Unknown image type"},
    {"kr04/corrupt/bad-signature.krs", "refused: Unknown image type"},
    {"kr04/corrupt/huge-width.krs", "refused: Unknown image type"},
    {"atm/corrupt/bad-palette-digit.grf", "refused: Unknown image type"},
    {"atm/corrupt/no-columns.grf", "refused: Unknown image type"},
    {"atm/corrupt/cut-runs.grf", "refused: Unknown image type"},
    {"profi/corrupt/format-5.grf", "refused: Unknown image type"},
    {"profi/corrupt/short.grf", "refused: Unknown image type"},
    {"bk/corrupt/bin-wrong-length.bin", "refused: Unknown image type"},
    {"bk/corrupt/short.bks", "refused: Unknown image type"},
    {"amstradcpc/corrupt/bad-checksum.scr", "refused: Unknown image type"},
    {"amstradcpc/corrupt/short.scr", "refused: Unknown image type"},
    {"segamastersystem/corrupt/bad-signature.sbm", "refused: Unknown image type"},
    {"segamastersystem/corrupt/short.sbm", "refused: Unknown image type"},
    {"segamastersystem/corrupt/snapshot-cut.s00", "refused: Unknown image type"},
    {"agat/corrupt/cut-header.fil", "refused: Unknown image type"},
    {"agat/corrupt/short.fil", "refused: Unknown image type"},
    {"scorpiongmx/corrupt/bad-signature.c", "refused: Unknown image type"},
    {"scorpiongmx/corrupt/short.c", "refused: Unknown image type"},
    {"pc8000/corrupt/bad-signature.vm2", "refused: Unknown image type"},
    {"bbc/corrupt/short.bb1", "refused: Unknown image type"},
    {"elementzx/corrupt/short.hrc", "refused: Unknown image type"},
    {"irisha/corrupt/short.pic", "refused: Unknown image type"},
    // the screen without its port byte: the default palette port
    {"lvov/corrupt/no-port-byte.lvs", "opens 256 x 256: Lvov 256x256x2 palette 15 image"},
    {"ms0515/corrupt/short.scr", "refused: Unknown image type"},
    {"okean240/corrupt/short.oks", "refused: Unknown image type"},
    {"oric/corrupt/short.hir",
     "refused: An Oric .hir screen has 8000 bytes (with or without its tape header); this file has 7999"},
    {"pmd85/corrupt/short.85h", "refused: Unknown image type"},
    {"pp01/corrupt/short.01s", "refused: Unknown image type"},
    {"specialist/corrupt/short.sps", "refused: Unknown image type"},
    {"spectra/corrupt/short.bin", "refused: Unknown image type"},
    {"timex/corrupt/hires-short.hgr", "refused: Unknown image type"},
};
