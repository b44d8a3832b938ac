/*
 * Lays out and verifies the 128-byte PCX header through which the picture writer and reader agree
 * on a file. InitUkncPcxHeader builds one whose window starts at 0, 0. CheckUkncPcxHeader has to
 * accept a header before the size functions are used on it, because they only do arithmetic on its
 * words and test nothing themselves.
 */
#include "PxPlatformUKNC.h"

#include "zorvSwap.h"
#include <cstring>

namespace {

constexpr uint8_t PcxMark = 0x0A;
constexpr uint8_t UkncVersion = 3;
constexpr uint8_t UkncReservedMark = 0x46; // "F", where a standard PCX has 0
constexpr uint8_t PlaneCount = 3;
constexpr uint16_t UkncPaletteKind = 2;

// The eight primaries of the header, R, G, B each: index bits red 4, green 2, blue 1.
constexpr uint8_t HeaderPalette[8][3] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00},
                                         {0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF},
                                         {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}};

// The bytes from 70 on begin with these four, as the UKNC tools write them.
constexpr uint8_t TrailerMarks[4] = {0x10, 0x32, 0x54, 0x76};

} // namespace

void InitUkncPcxHeader(uint8_t (&AHeader)[UkncPcxHeaderSize], int32_t AWidth, int32_t AHeight) {
  // The zeroes also serve as values: x min and y min at 4 and 6 stay 0, and so do palette entries
  // 8 to 15, which the 24 bytes of HeaderPalette do not reach.
  std::memset(AHeader, 0, UkncPcxHeaderSize);
  AHeader[0] = PcxMark;
  AHeader[1] = UkncVersion;
  AHeader[2] = 1; // run-length encoding
  AHeader[3] = 1; // bits per pixel in a plane
  PutLE16(AHeader + 8, AWidth - 1);
  PutLE16(AHeader + 10, AHeight - 1);
  PutLE16(AHeader + 12, UkncMaxWidth);
  PutLE16(AHeader + 14, UkncMaxHeight);
  std::memcpy(AHeader + UkncPcxPaletteOffset, HeaderPalette, sizeof(HeaderPalette));
  AHeader[64] = UkncReservedMark;
  AHeader[65] = PlaneCount;
  PutLE16(AHeader + 66, UkncPcxBytesPerLine(AWidth));
  PutLE16(AHeader + 68, UkncPaletteKind);
  std::memcpy(AHeader + 70, TrailerMarks, sizeof(TrailerMarks));
}

bool CheckUkncPcxHeader(const uint8_t *AHeader, size_t ALength) {
  if (!AHeader || ALength < UkncPcxHeaderSize)
    return false;
  if (AHeader[0] != PcxMark || AHeader[1] != UkncVersion || AHeader[2] != 1 || AHeader[3] != 1)
    return false;
  // The maxima are inclusive, so 639 and 287 are the largest that pass.
  const int32_t xMin = LE16(AHeader + 4), yMin = LE16(AHeader + 6), xMax = LE16(AHeader + 8), yMax = LE16(AHeader + 10);
  if (xMin >= UkncMaxWidth || yMin >= UkncMaxHeight || xMax >= UkncMaxWidth || yMax >= UkncMaxHeight || xMax < xMin ||
      yMax < yMin)
    return false;
  if (LE16(AHeader + 12) != UkncMaxWidth || LE16(AHeader + 14) != UkncMaxHeight)
    return false;
  // Adding 8 rather than 7 makes up for the inclusive maximum: a window from 0 to 8 is 9 pixels
  // wide and needs 16 / 8 = 2 bytes. The reader sizes its plane lines by this word, so the match
  // keeps its x / 8 inside them.
  return AHeader[64] == UkncReservedMark && AHeader[65] == PlaneCount && LE16(AHeader + 66) == (xMax - xMin + 8) / 8 &&
         LE16(AHeader + 68) == UkncPaletteKind;
}

int32_t UkncPcxWidth(const uint8_t *AHeader) {
  return LE16(AHeader + 8) - LE16(AHeader + 4) + 1;
}

int32_t UkncPcxHeight(const uint8_t *AHeader) {
  return LE16(AHeader + 10) - LE16(AHeader + 6) + 1;
}

int32_t UkncPcxHeaderBytesPerLine(const uint8_t *AHeader) {
  return LE16(AHeader + 66);
}
