// The Timex screen layouts that writers and readers share (the extended video modes of the Timex
// computers, also shown by ULAplus and eLeMeNt ZX machines): the hi-colour screen, a ZX bitmap with one
// attribute per 8 x 1 cell in a second plane of the same layout, and the 512 x 192 hi-res screen, whose
// 8-pixel columns alternate between two ZX-ordered planes and whose mode byte names the ink colour.
// Free functions without state; safe on any thread.
#pragma once

#include "PxColor.h"
#include "PxPlatformZxSpectrum.h"

#include <cstdint>

// The hi-colour screen: bitmap and attribute plane, 6144 bytes each.
constexpr int32_t TimexHiColorFileSize = 2 * ZxBitmapSize;
// Two hi-colour screens, even pixel lines in the first, odd ones in the second.
constexpr int32_t TimexInterlacedFileSize = 2 * TimexHiColorFileSize;
// The hi-res screen: two pixel planes and the mode byte.
constexpr int32_t TimexHiResFileSize = 2 * ZxBitmapSize + 1;
constexpr int32_t TimexHiResModeByte = 2 * ZxBitmapSize;
// Two hi-res screens shown alternately, frame A then frame B.
constexpr int32_t TimexHiResGigaFileSize = 2 * TimexHiResFileSize;

// Offset of the attribute of the 8 x 1 cell in column AColumn (0..31) of pixel line ALine (0..191): the
// attribute plane repeats the bitmap's line interleave.
constexpr int32_t TimexHiColorAttrAddress(int32_t ALine, int32_t AColumn) {
  return ZxBitmapSize + ZxLineAddress(ALine) + AColumn;
}

// Offset of the byte that holds pixel X (0..511) of line Y on the hi-res screen: even 8-pixel columns in
// the first plane, odd ones in the second, 32 bytes of each per line in ZX line order.  The pixel is bit
// 7 - (X and 7) of it.
constexpr int32_t TimexHiResByteAddress(int32_t X, int32_t Y) {
  return ((X >> 3) & 1) * ZxBitmapSize + ZxLineAddress(Y) + (X >> 4);
}

// The ink colour of a hi-res mode byte (bits 3-5, 0..7); the paper is 7 minus it.  Set bits are ink.
constexpr int32_t TimexHiResInk(uint8_t AModeByte) {
  return (AModeByte >> 3) & 7;
}

// ZX colour AColor (0..7: bit 0 blue, bit 1 red, bit 2 green) with its channels at full intensity, the
// colours of the hi-res modes.
constexpr TPxLinRGBColor TimexHiResColor(int32_t AColor) {
  return {(AColor & 2) ? 1.0 : 0.0, (AColor & 4) ? 1.0 : 0.0, (AColor & 1) ? 1.0 : 0.0};
}
