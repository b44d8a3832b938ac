// The SymbOS graphic files (".sgx") and palettes that the writer and the reader share.  Free functions
// without state; safe on any thread.
//
// A picture is cut into tile rows from the top and each tile row into tiles from the left; the file holds
// tile row 0's tiles, the separator FF 00 00, tile row 1's tiles, ..., the last row's tiles and the end
// marker 00 00 00.  Multi-byte values are little-endian.
// - 2-bit tile (black and white, four greys), at most 252 x 255: bytes per line (width + 3) div 4, width,
//   height, then the lines; each byte holds 4 pixels, pixel k (0..3, leftmost first) in bits 7 - k (high)
//   and 3 - k (low).  Codes: value 0 high 1 low 0; 1 both 1; 2 high 0 low 1; 3 both 0.
// - 4-bit tile (16 colours), at most 508 x 100: 0x40, 5, the words bytes per line ((width + 1) div 2),
//   width field (2 x bytes per line) and height, then the lines, two pixels a byte, the left one in the
//   high nibble.
#pragma once

#include "PxPaletteType.h"

#include <cstdint>

class TPxPalette256;

constexpr int32_t SgxTwoBitTileWidth = 252;
constexpr int32_t SgxTwoBitTileHeight = 255;
constexpr int32_t SgxFourBitTileWidth = 508;
constexpr int32_t SgxFourBitTileHeight = 100;
constexpr uint8_t SgxFourBitTileMark = 0x40;
constexpr uint8_t SgxFourBitTileKind = 5;
constexpr uint8_t SgxRowSeparator = 0xFF;

// The (high, low) bits of a 2-bit pixel value, as bit 1 and bit 0 of the answer.
constexpr uint8_t SgxTwoBitCode(int32_t AValue) noexcept {
  switch (AValue & 3) {
  case 0: return 2;
  case 1: return 3;
  case 2: return 1;
  default: return 0;
  }
}
// The pixel value of the (high, low) bits.
constexpr int32_t SgxTwoBitValue(bool AHigh, bool ALow) noexcept {
  return AHigh ? (ALow ? 1 : 0) : (ALow ? 2 : 3);
}

// The level (0, 1, 2) of red, green and blue of SymbOS colour AIndex (0..15).
struct TSymbOSLevels {
  uint8_t R, G, B;
};
TSymbOSLevels SymbOSColorLevels(int32_t AIndex);

// Clears APalette and adds the greys 00, 55, AA, FF.
void FillSymbOSGrayPalette(TPxPalette256 &APalette);
// Clears APalette and adds the 16 colours of APaletteType: ptColoredLinear as linear 0, 0.5, 1 per level;
// ptColoredMSX as sRGB 00, 92, FF; ptColoredCPC as sRGB 00, 88, FF.  Another type raises EOSError 86
// (RaiseSymbOSPaletteError).
void FillSymbOSPalette(TPxPalette256 &APalette, TPxPaletteType APaletteType);
// The error of a palette type or palette mode that SymbOS pictures do not have: EOSError 86 with a text
// of its own.
[[noreturn]] void RaiseSymbOSPaletteError();
