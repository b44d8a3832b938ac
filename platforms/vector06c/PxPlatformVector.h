// The Vector-06C files that the writer and the reader share, and the machine's three 256-colour palettes.
// Free functions without state; safe on any thread.
//
// The screen is 256 x 256 pixels of 4 bits in four bit planes of 8 KB.  A colour number is one byte:
// bits 0-2 the red level (0..7), bits 3-5 the green level (0..7), bits 6-7 the blue level (0..3); sixteen
// palette registers each hold one colour number.
//
// ".spr": 16 bytes, the colour numbers of registers 0..15; 2 zero bytes; the 32768 screen bytes packed
// (planes of bit 3, bit 2, bit 1 and bit 0 of every pixel, each plane in 32 columns of 256 bytes running
// from the bottom line up); zero bytes up to a multiple of 128.
// ".rmb": 16 bytes, the colour numbers of registers 15..0; bytes per plane row (1..32); the height (256
// stored as 0); 15; then the lines from the top, each the four plane rows of bit 0, 1, 2 and 3; zero bytes
// up to a multiple of 256.
// ".pals" (beside an ".spr" or ".rmb" of 256 lines): K, then for each of lines 1..255 K pairs of a
// register number (0..15) and its new colour number.
// ".scr": a 64-byte header and the 32768 screen bytes of the ".spr" layout packed with three escape codes;
// only read.
#pragma once

#include <cstdint>

class TPxPalette256;
enum TPxPaletteType : uint8_t;

constexpr int32_t VectorWidth = 256;
constexpr int32_t VectorHeight = 256;
constexpr int32_t VectorRegisterCount = 16;
// The four planes of the screen memory.
constexpr int32_t VectorPlaneSize = 8192;
constexpr int32_t VectorScreenSize = 4 * VectorPlaneSize;

// ".spr": the header before the packed screen, and the block the file is padded to.
constexpr int32_t VectorSprHeaderSize = 18;
constexpr int32_t VectorSprBlockSize = 128;
// ".rmb": the header before the planes, and the sector the file is padded to.
constexpr int32_t VectorRmbHeaderSize = 19;
constexpr int32_t VectorRmbSectorSize = 256;
constexpr uint8_t VectorRmbMark = 15;
// ".scr": the header before the packed screen.
constexpr int32_t VectorScrHeaderSize = 64;

// Offset inside a plane of the byte holding pixel (x, y) of the ".spr" layout; the pixel is bit
// 7 - x mod 8 of it.
constexpr int32_t VectorSprByteOffset(int32_t x, int32_t y) noexcept {
  return (x / 8) * VectorHeight + (VectorHeight - 1 - y);
}

// Offset inside the screen memory of the plane holding bit ABit (0..3) of every pixel: bit 3 first.
constexpr int32_t VectorSprPlaneOffset(int32_t ABit) noexcept {
  return (3 - ABit) * VectorPlaneSize;
}

// Bytes of a ".pals" list of AChanges pairs per line: K and the pairs of lines 1..255.
constexpr int32_t VectorPalsSize(int32_t AChanges) noexcept {
  return 1 + (VectorHeight - 1) * 2 * AChanges;
}

// Clears APalette and appends the 256 colours in colour-number order for ptColoredLinear ("Linear", the
// sRGB-spaced 3-bit and 2-bit levels), ptColoredEMU ("EMU") or ptColoredVirtualVector ("Virtual
// Vector"); EOSError 87 for any other type.
void FillVectorPalette(TPxPaletteType APaletteType, TPxPalette256 &APalette);

// True for an ".rmb" header of ASize bytes: bytes per plane row 1..32, the mark 15, and as many 256-byte
// sectors as the header and the planes of the stated height need (the last sector may be short).  False
// for fewer than 19 bytes.
bool CheckVectorRmbHeader(const uint8_t *AHeader, int64_t ASize);
// The picture height of an ".rmb" header (byte 17, 0 standing for 256).
int32_t VectorRmbHeight(const uint8_t *AHeader);

// True for an ".scr" header of ASize bytes: the word at 0 below 0x8000, the packed data (the word at 2
// plus 1 bytes from offset 64) inside the file, "T.288-31-25" at 5, at most 7 entries in each of the
// three patch lists and every used patch offset below 0x8000.  False for fewer than 64 bytes.
bool CheckVectorScrHeader(const uint8_t *AHeader, int64_t ASize);

// True for a ".pals" list of ASize bytes: K (byte 0) at most 16, exactly 1 + 510 K bytes and every
// register number at most 15.  The colour numbers are not looked at.  False for an empty list.
bool CheckVectorPalsList(const uint8_t *AData, int64_t ASize);
