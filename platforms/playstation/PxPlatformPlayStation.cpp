/*
 * Checks a TIM from front to back and notes where its parts lie, without copying pixels.
 * ReadTimLayout moves a position and the count of bytes left past each block, and tests that count
 * before it reads a header. IsTimFile wraps it, and the reader works from the offsets it yields.
 */
#include "PxPlatformPlayStation.h"

#include "PxColor.h"
#include "zorvSwap.h"

namespace {

constexpr uint32_t TimIdentifier = 0x10;
constexpr int64_t TimFileHeaderSize = 8;
constexpr int64_t TimBlockHeaderSize = 12;

} // namespace

bool ReadTimLayout(const uint8_t *AData, int64_t ASize, TPxTimLayout &ALayout) {
  if (!AData || ASize <= TimFileHeaderSize || LE32(AData) != TimIdentifier)
    return false;
  // Filled locally and copied out at the end, so a refused file leaves ALayout unchanged.
  TPxTimLayout layout;
  int64_t at = TimFileHeaderSize, left = ASize - TimFileHeaderSize;
  switch (LE32(AData + 4) & 0x0F) {
  case 2: layout.Mode = TPxTimMode::tm15Bit; break;
  case 3: layout.Mode = TPxTimMode::tm24Bit; break;
  case 8: layout.Mode = TPxTimMode::tm4Bit, layout.ClutColors = 16; break;
  case 9: layout.Mode = TPxTimMode::tm8Bit, layout.ClutColors = 256; break;
  default: return false;
  }
  if (layout.ClutColors != 0) {
    if (left <= TimBlockHeaderSize)
      return false;
    const uint8_t *clut = AData + at;
    const int64_t length = LE32(clut);
    layout.ClutCount = LE16(clut + 10);
    // The CLUT length must be exact because it also locates the pixel block. At least one byte
    // must follow it; the next test asks for more than a header.
    if (LE16(clut + 8) != layout.ClutColors || layout.ClutCount == 0 ||
        length != int64_t{layout.ClutCount} * layout.ClutColors * 2 + TimBlockHeaderSize || left <= length)
      return false;
    layout.ClutOffset = at + TimBlockHeaderSize;
    at += length;
    left -= length;
  }
  if (left <= TimBlockHeaderSize)
    return false;
  const uint8_t *pixels = AData + at;
  const int64_t length = LE32(pixels);
  layout.LineUnits = LE16(pixels + 8);
  layout.Lines = LE16(pixels + 10);
  layout.Width = TimLineWidth(layout.Mode, layout.LineUnits);
  // The pixels that W and H make must all be there; a length field that says otherwise is only noted.
  const int64_t expected = int64_t{layout.LineUnits} * layout.Lines * 2 + TimBlockHeaderSize;
  // An 8-bit picture with 2 units and 3 lines needs 2 x 3 x 2 + 12 = 24 bytes including the
  // header. The width is 0 only for a 24-bit line of one unit.
  if (layout.LineUnits == 0 || layout.Lines == 0 || layout.Width == 0 || left < expected)
    return false;
  layout.PixelLengthAgrees = length == expected;
  layout.PixelOffset = at + TimBlockHeaderSize;
  layout.Trailing = left - expected;
  ALayout = layout;
  return true;
}

int64_t IsTimFile(const uint8_t *AData, int64_t ASize) {
  TPxTimLayout layout;
  return ReadTimLayout(AData, ASize, layout) ? layout.Trailing : -1;
}

int64_t TimLineWidth(TPxTimMode AMode, int64_t ALineUnits) {
  switch (AMode) {
  case TPxTimMode::tm15Bit: return ALineUnits;
  // Multiplying first keeps whole pixels: 2 units are 4 bytes, and 4 / 3 gives 1 pixel.
  case TPxTimMode::tm24Bit: return ALineUnits * 2 / 3;
  case TPxTimMode::tm4Bit: return ALineUnits * 4;
  case TPxTimMode::tm8Bit: return ALineUnits * 2;
  }
  RaiseInternalError();
}

int32_t TimBitsPerPixel(TPxTimMode AMode) {
  switch (AMode) {
  case TPxTimMode::tm15Bit: return 15;
  case TPxTimMode::tm24Bit: return 24;
  case TPxTimMode::tm4Bit: return 4;
  case TPxTimMode::tm8Bit: return 8;
  }
  RaiseInternalError();
}
