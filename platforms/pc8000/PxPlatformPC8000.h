// The PC8000 screen file (".vm2") that the writer and the reader share, and its palettes.  Free functions
// without state; safe on any thread.
//
// File: the magic "PC8" and 0, then the 6144-byte bitmap, then 6144 attribute bytes, one per 8 x 1 pixels.
// Both areas run cell by cell: the 8 x 8 cells row by row, each cell's 8 lines one after the other.  A
// bitmap byte holds 8 pixels, the leftmost in bit 7; its attribute's high nibble is the palette index
// of its 0 bits, the low nibble that of its 1 bits.
#pragma once

#include <cstddef>
#include <cstdint>

class TPxPalette256;
enum TPxPaletteType : uint8_t;
enum class TPxPaletteMode : uint8_t;

constexpr int32_t Pc8000Width = 256;
constexpr int32_t Pc8000Height = 192;
constexpr int32_t Pc8000FileSize = 12292;
constexpr size_t Pc8000MagicSize = 4;
constexpr int32_t Pc8000BitmapOffset = 4;
constexpr int32_t Pc8000AttributeOffset = 6148;

// Offset, inside the bitmap or the attribute area, of the byte of byte column AColumn (0..31) on pixel
// line y (0..191).
constexpr int32_t Pc8000CellByte(int32_t AColumn, int32_t y) noexcept {
  return (y / 8) * 256 + AColumn * 8 + y % 8;
}

// Writes "PC8" and 0 into the first four bytes.
void InitPc8000Magic(uint8_t *AData);
// True when the buffer begins with "PC8" and 0.
bool CheckPc8000Magic(const uint8_t *AData, size_t ALength);

// Clears APalette and adds the colours of palette mode "Black/white" (2), "Gray" (3) or "Сolor" (16) in the
// colour model "Linear" (computed levels 0.5 and 1.0) or "DDp" (colours measured on the machine).  In the
// 16 colours index 2k and 2k + 1 are the dim and the bright form of colour k (black, green, blue, cyan,
// red, yellow, magenta, white); indices 0 and 1 are both black.  Any other type or mode raises EOSError 87.
void FillPc8000Palette(TPxPalette256 &APalette, TPxPaletteType APaletteType, TPxPaletteMode APaletteMode);
