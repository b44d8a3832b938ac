// The Corvette picture files that the writer and the readers share, and the Corvette palettes.  Free
// functions without state; safe on any thread.
//
// The screen is 512 x 256 pixels in three bit planes, each (width + 7) / 8 bytes per line from the top,
// the leftmost pixel in bit 7.  The colour number of a pixel has green in bit 2, red in bit 1 and blue in
// bit 0 (the index bits of both palettes).  In the raw screen (".pic", and what ".grf" packs) plane 0
// holds colour bit 0, plane 1 bit 2 and plane 2 bit 1; a ".win" window stores them in colour-bit order,
// bit 0, bit 1, bit 2, behind a 9-byte header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PxPaletteType.h"

class TPxPalette256;

constexpr int32_t CorvetteWidth = 512;
constexpr int32_t CorvetteHeight = 256;
// The three planes of the full screen: the ".pic" file and what a ".grf" stream unpacks to.
constexpr int32_t CorvetteScreenSize = 3 * (CorvetteWidth / 8) * CorvetteHeight;
// The ".grf" packer works on blocks of 64 bytes: 768 of them make the screen.
constexpr int32_t CorvetteGrfBlockSize = 64;
constexpr int32_t CorvetteGrfBlockCount = CorvetteScreenSize / CorvetteGrfBlockSize;
constexpr size_t CorvetteGrfHeaderSize = 6;
constexpr size_t CorvetteWinHeaderSize = 9;

// Bytes of one plane line of a picture AWidth pixels wide.
constexpr int32_t CorvetteBytesPerLine(int32_t AWidth) noexcept {
  return (AWidth + 7) / 8;
}

// Bytes of the three planes of an AWidth x AHeight picture.
constexpr int64_t CorvettePlanesSize(int32_t AWidth, int32_t AHeight) noexcept {
  return int64_t{3} * CorvetteBytesPerLine(AWidth) * AHeight;
}

// The colour-number bit that plane APlane (0..2) of the raw screen holds: 1, 4, 2.
constexpr int32_t CorvetteScreenPlaneBit(int32_t APlane) noexcept {
  return APlane == 0 ? 1 : APlane == 1 ? 4 : 2;
}

// Clears APalette and fills the Corvette palette of AType, 16 colours with index bits green 4, red 2,
// blue 1: ptColoredLinear ("Linear") entries 0..7 of channel bytes 0 and 0xBC, 8..15 of 0 and 0xFF;
// ptColoredEMU ("EMU", the levels an emulator shows) 0 and 180, then 75 and 255.  Any other type raises
// EOSError 86.
void FillCorvettePalette(TPxPalette256 &APalette, TPxPaletteType AType);

// The 6 bytes "GRF1.0".
void InitCorvetteGrfHeader(uint8_t (&AHeader)[CorvetteGrfHeaderSize]);
// True when ASize >= 6 and the data starts with "GRF1.0".
bool CheckCorvetteGrfHeader(const uint8_t *AData, size_t ASize);
// "WIN1.0", AWidth - 1 as a little-endian word, AHeight - 1 as a byte (1..512 x 1..256).
void InitCorvetteWinHeader(uint8_t (&AHeader)[CorvetteWinHeaderSize], int32_t AWidth, int32_t AHeight);
// True when ASize >= 8, the data starts with "WIN1.0" and the word at 6 (width - 1) is at most 511.
bool CheckCorvetteWinHeader(const uint8_t *AData, size_t ASize);
