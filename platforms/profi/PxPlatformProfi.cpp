/*
 * Builds and checks the 128-byte header of a ".grf" picture and converts between palette indices,
 * palette bytes and colours. The three header writers share InitHeader, which clears the whole
 * header first, so the palette variant adds its flag and colour bytes after that call. An index
 * holds red in its top bits while a palette byte holds green there, so FillProfi256Palette,
 * ProfiPaletteByte and ProfiPaletteByteColor depend on one another's bit order.
 */
#include "PxPlatformProfi.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <cstring>

namespace {

// The Profi's colour DAC: 3-bit red and green, 2-bit blue, as bytes.
constexpr uint8_t Level3[8] = {0x00, 0x24, 0x49, 0x6D, 0x92, 0xB6, 0xDB, 0xFF};
constexpr uint8_t Level2[4] = {0x00, 0x55, 0xAA, 0xFF};

constexpr size_t FormatOffset = 4;
constexpr size_t ReservedOffset = 5;
constexpr size_t BytesPerLineOffset = 6;
constexpr size_t HeaderLengthOffset = 8;
constexpr size_t PaletteFlagOffset = 9;

// Rounds up to whole bytes: width 9 gives 2. The width is widened before 7 is added, so the sum
// cannot overflow 32 bits.
int64_t MonoBytesPerLine(int32_t AWidth) {
  return (static_cast<int64_t>(AWidth) + 7) / 8;
}

void InitHeader(uint8_t *AHeader, int32_t AWidth, int32_t AHeight, uint8_t AFormat) {
  std::memset(AHeader, 0, ProfiGrfHeaderSize);
  PutLE16(AHeader, AWidth);
  PutLE16(AHeader + 2, AHeight);
  AHeader[FormatOffset] = AFormat;
  // A colour line doubles the count for the attribute bytes: width 512 gives 64 bytes in
  // monochrome and 128 in colour.
  const int64_t bytesPerLine = MonoBytesPerLine(AWidth) * (AFormat == ProfiGrfColorFormat ? 2 : 1);
  PutLE16(AHeader + BytesPerLineOffset, static_cast<uint32_t>(bytesPerLine));
  AHeader[HeaderLengthOffset] = 1;
}

} // namespace

int64_t GetGrfMonoSize(int32_t AWidth, int32_t AHeight) {
  return MonoBytesPerLine(AWidth) * AHeight + static_cast<int64_t>(ProfiGrfHeaderSize);
}

int64_t GetGrfColorSize(int32_t AWidth, int32_t AHeight) {
  return MonoBytesPerLine(AWidth) * 2 * AHeight + static_cast<int64_t>(ProfiGrfHeaderSize);
}

int64_t GetGrfPaletteSize(int32_t AWidth, int32_t AHeight) {
  return GetGrfColorSize(AWidth, AHeight);
}

int32_t GetGrfHeaderLength(const uint8_t *AHeader) {
  const int32_t units = AHeader[HeaderLengthOffset];
  return units == 0 ? static_cast<int32_t>(ProfiGrfHeaderSize) : units * static_cast<int32_t>(ProfiGrfHeaderSize);
}

void InitGrfHeaderMono(uint8_t *AHeader, int32_t AWidth, int32_t AHeight) {
  InitHeader(AHeader, AWidth, AHeight, ProfiGrfMonoFormat);
}

void InitGrfHeaderColor(uint8_t *AHeader, int32_t AWidth, int32_t AHeight) {
  InitHeader(AHeader, AWidth, AHeight, ProfiGrfColorFormat);
}

void InitGrfHeaderPalette(uint8_t *AHeader, int32_t AWidth, int32_t AHeight, TPxPalette256 &AProfiPalette,
                          TPxPalette256 &APalette) {
  // Tested before InitHeader touches the buffer. A failing colour lookup in the loop, by contrast,
  // leaves a partly written header. Entries past the palette's count keep the zero from
  // InitHeader.
  if (APalette.GetCount() > ProfiGrfPaletteEntries)
    throw EOSError(13);
  InitHeader(AHeader, AWidth, AHeight, ProfiGrfColorFormat);
  AHeader[PaletteFlagOffset] = ProfiGrfPaletteFlag;
  for (int32_t i = 0; i < APalette.GetCount(); ++i)
    AHeader[ProfiGrfPaletteOffset + i] = ProfiPaletteByte(AProfiPalette.ExactIndexOfStdRGB(APalette.GetStdRGB(i)));
}

bool CheckProfiGrfHeader(const uint8_t *AHeader, int64_t AFileSize) {
  if (!AHeader || AFileSize < static_cast<int64_t>(ProfiGrfHeaderSize))
    return false;
  const int32_t width = LE16(AHeader), height = LE16(AHeader + 2);
  const uint8_t format = AHeader[FormatOffset];
  const int64_t bytesPerLine = LE16(AHeader + BytesPerLineOffset);
  const uint8_t flag = AHeader[PaletteFlagOffset];
  if (width == 0 || height == 0 || AHeader[ReservedOffset] != 0)
    return false;
  if (format != ProfiGrfMonoFormat && format != ProfiGrfColorFormat)
    return false;
  // Longer lines than needed are accepted, so a reader has to step by the stored count and not by
  // one computed from the width.
  if (bytesPerLine < MonoBytesPerLine(width) * (format == ProfiGrfColorFormat ? 2 : 1))
    return false;
  if (flag != 0 && flag != ProfiGrfPaletteFlag)
    return false;
  // Both terms come from 16-bit fields: summed in 64 bits no file can wrap them below its own size.
  return AFileSize >= static_cast<int64_t>(GetGrfHeaderLength(AHeader)) + height * bytesPerLine;
}

void FillProfi256Palette(TPxPalette256 &APalette) {
  APalette.Clear();
  // The nesting fixes the index order that ProfiPaletteByte takes apart: blue runs fastest, red
  // slowest.
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t g = 0; g < 8; ++g)
      for (int32_t b = 0; b < 4; ++b)
        APalette.AddRGB(Level3[r], Level3[g], Level2[b]);
}

uint8_t ProfiPaletteByte(int32_t AIndex) {
  // Index 224 is r 7, g 0, b 0 and becomes byte 28, which ProfiPaletteByteColor turns back into
  // FF, 00, 00.
  const int32_t r = (AIndex >> 5) & 7, g = (AIndex >> 2) & 7, b = AIndex & 3;
  return static_cast<uint8_t>((g << 5) | (r << 2) | b);
}

TPxStdRGBColor ProfiPaletteByteColor(uint8_t AByte) {
  return {Level3[(AByte >> 2) & 7], Level3[AByte >> 5], Level2[AByte & 3]};
}
