// What the registry-wide writer sweep (WriterSweep.h) excuses, one row per line, platforms A to Z.  A row
// needs a reason a reader of the table can check, and only one of these excuses a mode:
//   NoNativeFile  the variant previews only, no file is written
//   NoReader      no reader of the file's format yet (whatever another format's reader makes of it is not
//                 compared)
//   Refused       the variant raises exactly the message given as the reason
//   ColoursOnly   the file shows the preview's colours through other pixel values or palette order
//   OtherColours  the file opens with other colours than the preview's, as the format defines
//   FramesReversed  the file keeps the preview's frames in the other order; they are compared so
//   PartOfPicture the file holds a part of the preview (a field) and opens as that part alone
//   OtherSize     the file opens at another size than the preview, as the format defines (the family's own
//                 tests compare its pixels)
// What narrows a row to a file extension or a variant of the sweep ("colour picture, palette mode RGB (18)").
// A row that excuses nothing in a mode it names fails the sweep, so rows go when the reason goes.
#pragma once

#include "WriterSweep.h"

#include <vector>

// Supplies the list of known differences that the sweep of the registered modes hands to
// SweepWriter, so that a difference listed here does not count as a problem. The rows are plain
// data: a row's kind says which difference is accepted, and its platform, mode and narrowing text
// say where. WriterSweepTest.cpp reads the same list a second time to check that each platform and
// each mode other than "*" is found in the registry and that the reason is not empty. That check
// does not look at the narrowing text; a misspelt one shows up in the sweep itself, as a row that
// excuses nothing.
inline const std::vector<TSweepException> &WriterSweepExceptions() {
  using enum TSweepExceptionKind;
  // Built once, on the first call; the rows hold bare pointers, which stay valid because they
  // point at string literals. A mode may need several rows when its variants differ in different
  // ways, as "B0 192x272x8" does with OtherColours for mixed colours and ColoursOnly for pictures
  // with fewer inks. ColoursOnly still requires equal colours: where frame 1 has colour 3 and
  // frame 2 colour 5, the preview of a Giga mode numbers the mix 3 + 16 x 5 = 83 and the reader 16
  // x 3 + 5 = 53, yet both show the same mix.
  static const std::vector<TSweepException> rows = {
      {"ATM Turbo", "320x200x4", "", NoNativeFile, "previews the 320 x 200 mode; no file format is written"},
      {"ATM Turbo", "640x200x4", "grf", ColoursOnly,
       "the header's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"Common", "*", "", NoNativeFile, "ordinary pictures only: the result is saved as BMP, PNG or GIF"},
      {"Amstrad CPC", "0 160x200x4", "scr", ColoursOnly,
       "the file always keeps the mode's 16 inks, the preview of black-and-white and grey pictures fewer"},
      {"Amstrad CPC", "0 192x272x4 overscan", "scr", ColoursOnly,
       "the file always keeps the mode's 16 inks, the preview of black-and-white and grey pictures fewer"},
      {"Amstrad CPC", "1 320x200x2", "scr", ColoursOnly,
       "the file always keeps the mode's 4 inks, the preview of black-and-white pictures fewer"},
      {"Amstrad CPC", "1 384x272x2 overscan", "scr", ColoursOnly,
       "the file always keeps the mode's 4 inks, the preview of black-and-white pictures fewer"},
      {"Amstrad CPC", "2 640x200x1", "scr", OtherColours,
       "the preview is pure black and white, the screen names firmware colours 0 and 26 of the palette type, "
       "which the reader shows"},
      {"Amstrad CPC", "2 768x272x1 overscan", "scr", OtherColours,
       "the preview is pure black and white, the screen names firmware colours 0 and 26 of the palette type, "
       "which the reader shows"},
      {"Amstrad CPC", "B0 192x272x8", "pph", OtherColours,
       "the preview mixes the inks as their sRGB bytes give them, the reader the palette type's own levels: "
       "mixed colours differ by a step (the family's tests compare them within one)"},
      {"Amstrad CPC", "B0 192x272x8", "pph", ColoursOnly,
       "the frames reopen with every ink the .pph lists, the preview's frames of black-and-white and grey "
       "pictures with fewer"},
      {"Amstrad CPC", "B1 384x272x4", "colour picture, palette mode Gray (1)", OtherColours,
       "the preview mixes the grey inks as their sRGB bytes give them, the reader the palette type's own "
       "levels: mixed colours differ by a step (the family's tests compare them within one)"},
      {"Amstrad CPC", "B1 384x272x4", "pph", ColoursOnly,
       "the frames reopen with every ink the .pph lists and the mode's depth, the preview's frames of "
       "black-and-white and grey pictures with fewer inks and another depth"},
      {"Corvette", "512x256x3", "", OtherColours,
       "the files hold no palette: the readers show colour numbers 0..7 through the palette's first eight "
       "entries, while the preview shows black and the bright entries 9..15"},
      {"Corvette", "512x256x3", "colour picture, palette mode Gray (1)", NoNativeFile,
       "only \"Black/white\" and \"8 colors\" write files"},
      {"Corvette", "512x256x3", "colour picture, palette mode 8 from 15 colors (8)", NoNativeFile,
       "only \"Black/white\" and \"8 colors\" write files"},
      {"Corvette", "512x256x3", "colour picture, palette mode 8 from 16 colors (9)", NoNativeFile,
       "only \"Black/white\" and \"8 colors\" write files"},
      {"Corvette", "512x256x3", "colour picture, palette mode Custom (20)", NoNativeFile,
       "only \"Black/white\" and \"8 colors\" write files"},
      {"DVK KCGD", "400x240x4", "pic", ColoursOnly,
       "the reopened picture's palette has another number of entries than the preview's"},
      {"Elektronika KR-04", "240x224x2 EGA", "krs", ColoursOnly,
       "grey and black-and-white pictures reopen with another number of palette entries than the preview's"},
      {"Elektronika KR-04", "240x224x4 EGA Gigascreen", "krs", ColoursOnly,
       "the frames of grey and black-and-white pictures reopen with other palettes or depths than the preview's"},
      {"eLeMeNt ZX", "256x192x4", "scr", OtherColours,
       "the .scr screens open through the ZX Spectrum readers in the ZX Spectrum model's colours, not in "
       "eLeMeNt ZX's levels 182 and 255"},
      {"eLeMeNt ZX", "256x192x4", "scr", ColoursOnly,
       "the ZX Spectrum readers show black-and-white screens with their own palette: the 6144-byte screen at "
       "another depth, the attribute screen with other palette entries than the preview's"},
      {"eLeMeNt ZX", "256x192x4 Giga", "sgs", ColoursOnly,
       "the preview numbers a mixed colour frame-1 + 16 x frame-2, the reader 16 x frame-1 + frame-2"},
      {"eLeMeNt ZX", "128x96x4 Radastan", "rds", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"eLeMeNt ZX", "512x192x4 HRC", "colour picture, palette mode Black/white (0)", ColoursOnly,
       "the 12288-byte screen without attributes opens at another depth than the preview's"},
      {"eLeMeNt ZX", "512x192x4 HRC Giga", "hgs", ColoursOnly,
       "the preview numbers a mixed colour frame-1 + 16 x frame-2, the reader 16 x frame-1 + frame-2"},
      {"IBM", "*", "", NoNativeFile, "previews the CGA, EGA and VGA modes; no file format is written"},
      {"MSX", "2 256x192x4", "colour picture, palette mode Black/white (0)", OtherColours,
       "the black-and-white preview is a one-bit picture of pure black and white; the file opens in the 16 "
       "default colours, whose black (colour 1 of the 0 bits) is (1, 1, 1) to tell it from transparent 0"},
      {"MSX", "4 256x192x4", "", ColoursOnly,
       "the file keeps all 16 palette registers, the preview of black-and-white and grey pictures fewer"},
      {"MSX", "5 256x212x4", "", ColoursOnly,
       "the files keep every palette entry of the mode, the preview of black-and-white and grey pictures fewer"},
      {"MSX", "5 256x424x4 Interlaced", "", ColoursOnly,
       "the files keep every palette entry of the mode, the preview of black-and-white and grey pictures fewer"},
      {"MSX", "6 512x212x2", "", ColoursOnly,
       "the files keep every palette entry of the mode, the preview of black-and-white and grey pictures fewer"},
      {"MSX", "6 512x424x2 Interlaced", "", ColoursOnly,
       "the files keep every palette entry of the mode, the preview of black-and-white and grey pictures fewer"},
      {"MSX", "7 512x212x4", "", ColoursOnly,
       "the files keep every palette entry of the mode, the preview of black-and-white and grey pictures fewer"},
      {"MSX", "7 512x424x4 Interlaced", "", ColoursOnly,
       "the files keep every palette entry of the mode, the preview of black-and-white and grey pictures fewer"},
      {"MSX V9990 VDP", "BP2 256x212x2", "g9b", ColoursOnly,
       "the file's palette always has the mode's 4 entries, the preview's of black-and-white and grey pictures "
       "fewer"},
      {"MSX V9990 VDP", "BP4 256x212x4", "g9b", ColoursOnly,
       "the file's palette always has the mode's 16 entries, the preview's of black-and-white and grey pictures "
       "fewer"},
      {"MSX V9990 VDP", "BP6 256x212x6", "g9b", ColoursOnly,
       "the file's palette always has the mode's 64 entries at 8 bits per pixel, the preview of black-and-white "
       "and grey pictures fewer entries at a smaller depth"},
      {"MSX V9990 VDP", "BD16 256x212x16", "colour picture, palette mode Gray (1)", ColoursOnly,
       "the grey conversion previews its 32 greys as an indexed picture, the direct-colour file opens as colours"},
      {"Okean-240", "512x256x2 Gigascreen", "oks", FramesReversed, "the file keeps the second frame first"},
      {"Pico-8", "128x128x4", "", NoNativeFile, "previews the console's colours; no file format is written"},
      {"Profi", "512x240x4", "grf", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"SAM Coupé", "3 512x192x2", "ss3", ColoursOnly,
       "the reader lists the four colours in the order of the mode's palette registers, not the preview's"},
      {"SAM Coupé", "3 512x192x2", "ssx", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white pictures fewer"},
      {"SAM Coupé", "4 256x192x4", "ss4", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"SAM Coupé", "4 256x192x4", "ssx", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"SAM Coupé", "4 256x192x4 HAM1/127", "ss4", ColoursOnly,
       "the reader numbers the colours of the line palettes otherwise than the preview"},
      {"SAM Coupé", "4 256x384x4 Interlaced", "lce", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"SAM Coupé", "4 256x384x4 Interlaced", "odd.ss4", PartOfPicture,
       "one field of the interlaced picture as a 256 x 192 screen (the other, saved beside it, is its companion)"},
      {"Sinclair QL", "QL 4 512x256x2", "colour picture, palette mode Gray (green) (2)", ColoursOnly,
       "the screen keeps the QL colour numbers black 0, green 1, white 3; the preview numbers its three "
       "colours 0, 1, 2"},
      {"Sinclair QL", "QL 4 512x256x2", "colour picture, palette mode Gray (red) (3)", ColoursOnly,
       "the screen keeps the QL colour numbers black 0, red 2, white 3; the preview numbers its three "
       "colours 0, 1, 2"},
      {"Specialist", "384x256", "*", NoNativeFile, "only \"Black/white\" writes the screen; the colour modes preview"},
      {"Specialist", "384x256 MX", "", NoNativeFile, "previews the 8 x 1 colour cells; no file format is written"},
      {"TI-99/4A", "9918A 256x192x4", "TIAP", ColoursOnly,
       "the reader numbers the colours by the chip's 16-colour palette, the preview by its working palette"},
      {"TI-99/4A", "9918A 64x192x4", "TIAP", OtherSize,
       "the file holds the whole 256 x 192 screen, each picture pixel four screen pixels wide"},
      {"TI-99/4A", "9918A 64x48x4", "TIAP", ColoursOnly,
       "the reader numbers the colours by the chip's 16-colour palette, the preview by its working palette"},
      {"TI-99/4A", "9918A 64x48x8 Dual", "TIAP", ColoursOnly,
       "the reader numbers the colours by the chip's 16-colour palette, the preview by its working palette"},
      {"TI-99/4A", "F18A 256x192x4", "TIAP", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"TI-99/4A", "V9938 512x192x4 G6", "MyArtG6FA", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"TI-99/4A", "V9938 512x212x4 G6", "MyArtG6FA", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"TI-99/4A", "V9938 512x424x4 G6 Interlaced", "yapp", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"Timex", "512x192x2", "hgr", ColoursOnly,
       "the preview indexes the darker colour of each frame 0, the reader the paper"},
      {"UKNC", "640x288x3", "colour picture, palette mode RGB (18)", OtherColours,
       "the header's palette is read green, red, blue, so an RGB file opens with red and green exchanged "
       "(files rely on it)"},
      {"Vector-06C", "256x256x4", "*", ColoursOnly,
       "the file's palette always has 16 entries, the preview's of black-and-white and grey pictures fewer"},
      {"Vector-06C", "256x256x4 HAM1", "*", ColoursOnly,
       "the reader numbers the colours of the line palettes otherwise than the preview"},
      {"Vector-06C", "256x256x4 HAM2", "*", ColoursOnly,
       "the reader numbers the colours of the line palettes otherwise than the preview"},
      {"ZX Evolution", "256x192x8", "sxg", ColoursOnly,
       "a preview of 16 or fewer colours is a 4-bit picture, the 256-colour file opens at 8 bits per pixel"},
      {"ZX Evolution", "320x200x8", "sxg", ColoursOnly,
       "a preview of 16 or fewer colours is a 4-bit picture, the 256-colour file opens at 8 bits per pixel"},
      {"ZX Evolution", "320x240x8", "sxg", ColoursOnly,
       "a preview of 16 or fewer colours is a 4-bit picture, the 256-colour file opens at 8 bits per pixel"},
      {"ZX Evolution", "360x288x8", "sxg", ColoursOnly,
       "a preview of 16 or fewer colours is a 4-bit picture, the 256-colour file opens at 8 bits per pixel"},
      {"ZX Spectrum", "256x192x4 B/W Giga", "lcm", FramesReversed, "the file keeps the second frame first"},
      {"ZX Spectrum", "256x192x4 B/W Giga", "lcm", ColoursOnly,
       "the frames open as two-colour bitmaps, white and black, instead of the preview's 16 ZX colours"},
      {"ZX Spectrum", "256x384x4 Interlaced v2", "lce", OtherSize,
       "the preview shows each screen pixel twice as wide (512 x 384); the file opens at 256 x 384, compared "
       "with the preview pixel by pixel in the interlaced writer tests"},
      {"ZX Spectrum Next", "256x192x8", "nxi", ColoursOnly,
       "the file's palette always has 256 entries, the preview's fewer (a preview of 16 or fewer colours is a "
       "4-bit picture); the pixel values are the preview's"},
      {"ZX Spectrum UlaPlus", "*", "scr", ColoursOnly,
       "the file keeps each CLUT's inks before its papers, the working palette its papers first"},
  };
  // The reference stays valid after the call because the vector is static, so each test case reads
  // the one table without copying it. As the function is inline, other source files that include
  // this header share that same vector. It is const, so a test that needs different rows passes
  // its own vector to SweepWriter, as the tests of the unregistered writer do.
  return rows;
}
