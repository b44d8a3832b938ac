// The Okean-240 screen file (".oks") that the writers and the readers share, and the machine's seven
// four-colour palettes.  Free functions without state; safe on any thread.
//
// The screen is stored in bit planes cut into columns 8 pixels wide: each column of a plane is 256
// consecutive bytes, one per line from the top, and in each byte bit x mod 8 holds pixel x (the leftmost
// of the 8 pixels in bit 0).  A 256 x 256 colour screen has two planes per column (colour bit 0 in the
// first 256 bytes, bit 1 in the next 256); a 512 x 256 monochrome screen one plane, a set bit white.
// The four files, told apart by their size: a colour screen followed by its hardware palette number
// (16385 bytes), two colour screens and the palette number (32769), one monochrome screen (16384) and two
// monochrome screens (32768).
#pragma once

#include <cstdint>

class TPxPalette256;

constexpr int32_t OkeanColorWidth = 256;
constexpr int32_t OkeanMonoWidth = 512;
constexpr int32_t OkeanHeight = 256;
// One screen's bytes, colour or monochrome.
constexpr int32_t OkeanScreenSize = 16384;
constexpr int32_t OkeanColorFileSize = OkeanScreenSize + 1;
constexpr int32_t OkeanGigaFileSize = 2 * OkeanScreenSize + 1;
constexpr int32_t OkeanMonoFileSize = OkeanScreenSize;
constexpr int32_t OkeanMonoGigaFileSize = 2 * OkeanScreenSize;
// The palette sets 1..7; the hardware stores set - 1 (0..6) as the last byte of a colour file.
constexpr int32_t OkeanSetCount = 7;

// Offset of the colour screen byte that holds bit APlane (0 or 1) of pixel (x, y); the pixel is bit
// x mod 8 of it.
constexpr int32_t OkeanColorByte(int32_t x, int32_t y, int32_t APlane) noexcept {
  return (x / 8) * 2 * OkeanHeight + APlane * OkeanHeight + y;
}
// Offset of the monochrome screen byte that holds pixel (x, y) in bit x mod 8.
constexpr int32_t OkeanMonoByte(int32_t x, int32_t y) noexcept {
  return (x / 8) * OkeanHeight + y;
}

// Clears APalette and, for a set 1..7, appends its four colours in hardware order; set 0 (no set: the
// automatic choice) leaves it empty.  "Internal error" for any other set.
void FillOkeanPalette(int32_t ASet, TPxPalette256 &APalette);
// APalette := the 16 two-frame mixes of set ASet (entry 4a + b mixes colour a of the first frame with
// colour b of the second), mixes whose luminances differ by more than AMaxLuminanceDifference percent and
// mirrored mixes (b < a) marked Excluded.  Set 0 gives an empty palette.
void BuildOkeanMixPalette(int32_t ASet, int32_t AMaxLuminanceDifference, TPxPalette256 &APalette);
