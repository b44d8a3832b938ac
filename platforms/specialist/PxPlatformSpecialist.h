// The Specialist screen that the writer and the reader share: 384 x 256 pixels in 48 columns of 8 pixels,
// each column 256 bytes, one byte per scanline from the top, the leftmost pixel in bit 7; and the palettes
// of the black-and-white, colour and MX colour modes.  Free functions without state; safe on any thread.
#pragma once

#include <cstdint>

class TPxPalette256;
enum class TPxPaletteMode : uint8_t;

constexpr int32_t SpecialistWidth = 384;
constexpr int32_t SpecialistHeight = 256;
// The ".sps" screen file.
constexpr int32_t SpecialistScreenSize = 12288;

// Offset of the byte holding pixel (x, y); the pixel is bit 7 - x mod 8 of it.
constexpr int32_t SpecialistByteOffset(int32_t x, int32_t y) noexcept {
  return (x / 8) * SpecialistHeight + y;
}

// Clears APalette and adds the colours of the palette mode in index order: "Black/white" black and white;
// "Gray" four greys; "5 colors" and "8 colors" white, the colours, black last; "Сolor" the 16 colours of
// the Specialist MX.  Any other mode raises EOSError 87.
void FillSpecialistPalette(TPxPaletteMode APaletteMode, TPxPalette256 &APalette);
