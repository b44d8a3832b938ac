// The BBC Micro's graphics modes 0, 1, 2, 4 and 5 that the writer and the reader share: sizes, the
// character-cell order of screen memory, the pixel bits of a byte and the fixed palettes.  Free functions
// and constant tables; safe on any thread.
//
// Screen memory is raw, without header: 32 character rows of 8 pixel lines; a character row holds its
// cells left to right, each cell 8 consecutive bytes, one per pixel line.  The byte of pixel (x, y) is
// (x div P) x 8 + (y div 8) x R + y mod 8, with P pixels per byte and R bytes per character row.
// - Modes 0 and 4 (1 bit): pixel p = x mod 8 in bit 7 - p.
// - Modes 1 and 5 (2 bits): pixel p = x mod 4 has colour bit 1 in bit 7 - p and colour bit 0 in bit 3 - p.
// - Mode 2 (4 bits): the left pixel has colour bits 3, 2, 1, 0 in bits 7, 5, 3, 1, the right pixel in bits
//   6, 4, 2, 0.  Only 8 colours exist, so readers take bits 5, 3, 1 (and 4, 2, 0) and ignore 7 and 6.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

class TPxPalette256;

constexpr int32_t BbcMicroHeight = 256;

struct TPxBbcMicroMode {
  int32_t Number;             // 0, 1, 2, 4 or 5
  std::string_view ModeName;  // "0 640x256x1"
  std::string_view Extension; // "bb0", without dot
  int32_t Width;
  int32_t BitsPerPixel; // of the screen memory: 1, 2 or 4
  int32_t FileSize;     // 20480 or 10240
  uint8_t PixelAspect;  // index of the mode's native pixel aspect
};

// Modes 0, 1, 2, 4, 5 in this order.
extern const std::array<TPxBbcMicroMode, 5> BbcMicroModes;

constexpr int32_t BbcMicroPixelsPerByte(const TPxBbcMicroMode &AMode) noexcept {
  return 8 / AMode.BitsPerPixel;
}
// Bytes per character row: 640 in the 20480-byte modes, 320 in the others.
constexpr int32_t BbcMicroRowBytes(const TPxBbcMicroMode &AMode) noexcept {
  return AMode.FileSize / 32;
}
// Offset of the byte that holds pixel (x, y).
constexpr int32_t BbcMicroByteOffset(const TPxBbcMicroMode &AMode, int32_t x, int32_t y) noexcept {
  return (x / BbcMicroPixelsPerByte(AMode)) * 8 + (y / 8) * BbcMicroRowBytes(AMode) + y % 8;
}

// Pixel AIndex (0 leftmost) of AByte in the mode's bits; mode 2 ignores bits 7 and 6.
int32_t BbcMicroPixel(const TPxBbcMicroMode &AMode, uint8_t AByte, int32_t AIndex);
// AByte with pixel AIndex set to AColor (the other pixels kept); 1-bit modes set the bit for any non-zero
// colour.
uint8_t BbcMicroSetPixel(const TPxBbcMicroMode &AMode, uint8_t AByte, int32_t AIndex, int32_t AColor);

// Clears APalette and adds the mode's colours: black and white (modes 0, 4); black, red, yellow, white
// (modes 1, 5); the 8 primaries with red in index bit 0, green in bit 1, blue in bit 2 (mode 2).
void FillBbcMicroPalette(TPxPalette256 &APalette, const TPxBbcMicroMode &AMode);
