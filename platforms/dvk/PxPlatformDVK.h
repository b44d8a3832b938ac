// The DVK KCGD platform routines that the writer and the reader share: the 64-colour palette, the ".pic"
// layout and its checks.  Free functions without state; safe on any thread.
//
// A ".pic" file: the width and the height as little-endian words, the pixel lines from the bottom line of
// the picture up, then 16 palette-register bytes.  A line is (width + 3) / 4 little-endian words of four
// 4-bit pixels, the leftmost in bits 12-15; a pixel is a register number, a register a colour index
// 0..63 (blue * 16 + green * 4 + red, 2-bit levels).
#pragma once

#include <cstdint>

#include "zorvSwap.h"

class TPxPalette256;
enum TPxPaletteType : uint8_t;

constexpr int32_t DvkMaxWidth = 400;
constexpr int32_t DvkMaxHeight = 240;
constexpr int32_t DvkHeaderSize = 4;
constexpr int32_t DvkRegisterCount = 16;
constexpr int32_t DvkColorCount = 64;

// Bytes of one pixel line, and of a whole file.
constexpr int64_t DvkBytesPerLine(int64_t AWidth) {
  return (AWidth + 3) / 4 * 2;
}
constexpr int64_t DvkFileSize(int64_t AWidth, int64_t AHeight) {
  return DvkBytesPerLine(AWidth) * AHeight + DvkHeaderSize + DvkRegisterCount;
}

// Clears APalette and writes the 64 colours: ptColoredLinear from the levels 0, 85, 170, 255, any other
// type from the levels 0, 128, 192, 255 (ptColoredEMUStudio).
void FillDvkPalette(TPxPaletteType AType, TPxPalette256 &APalette);
// True when the width word of the ASize bytes at AData is 1..400, the height word 1..240 and ASize is
// exactly the file size they give.  Reads nothing beyond ASize.
bool CheckDvkPicHeader(const uint8_t *AData, int64_t ASize);
// True when none of the 16 register bytes exceeds 63.
bool CheckDvkPaletteRegisters(const uint8_t *ARegisters);

// The address of picture line AY (0 = top) of a picture AHeight lines high, in the pixels at APixels.
inline const uint8_t *DvkLine(const uint8_t *APixels, int32_t AWidth, int32_t AHeight, int32_t AY) {
  return APixels + DvkBytesPerLine(AWidth) * (AHeight - 1 - AY);
}
inline uint8_t *DvkLine(uint8_t *APixels, int32_t AWidth, int32_t AHeight, int32_t AY) {
  return APixels + DvkBytesPerLine(AWidth) * (AHeight - 1 - AY);
}
// Pixel X of a line: word X / 4, bits 12 - 4 * (X % 4) and up.
inline int32_t GetDvkPixel(const uint8_t *ALine, int32_t X) {
  return (LE16(ALine + 2 * (X / 4)) >> (12 - 4 * (X % 4))) & 15;
}
inline void SetDvkPixel(uint8_t *ALine, int32_t X, int32_t AValue) {
  uint8_t *word = ALine + 2 * (X / 4);
  const int shift = 12 - 4 * (X % 4);
  PutLE16(word, static_cast<uint32_t>((LE16(word) & ~(15 << shift)) | ((AValue & 15) << shift)));
}
