/*
 * Turns palette numbers into colours from one constant table, and writes or recognises the 4-byte
 * load header before a screen. The mix builder goes through the plain fill, so both reject the
 * same numbers. Nothing is kept between calls.
 */
#include "PxPlatformBK0010.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <memory>

namespace {

// The sixteen settings of the BK-0011M palette register as sRGB bytes, colours 0 to 3 of each; 0x90 and
// 0xC0 are the darker red and green levels some settings use.
constexpr uint32_t BkPalettes[BkPaletteCount][4] = {
    {0x000000, 0x0000FF, 0x00FF00, 0xFF0000}, {0x000000, 0xFFFF00, 0xFF00FF, 0xFF0000},
    {0x000000, 0x00FFFF, 0x0000FF, 0xFF00FF}, {0x000000, 0x00FF00, 0x00FFFF, 0xFFFF00},
    {0x000000, 0xFF00FF, 0x00FFFF, 0xFFFFFF}, {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0x000000, 0xC00000, 0x900000, 0xFF0000}, {0x000000, 0xC0FF00, 0x90FF00, 0xFFFF00},
    {0x000000, 0xC000FF, 0x9000FF, 0xFF00FF}, {0x000000, 0x90FF00, 0x9000FF, 0x900000},
    {0x000000, 0xC0FF00, 0xC000FF, 0xC00000}, {0x000000, 0x00FFFF, 0xFFFF00, 0xFF0000},
    {0x000000, 0xFF0000, 0x00FF00, 0x00FFFF}, {0x000000, 0x00FFFF, 0xFFFF00, 0xFFFFFF},
    {0x000000, 0xFFFF00, 0x00FF00, 0xFFFFFF}, {0x000000, 0x00FFFF, 0x00FF00, 0xFFFFFF},
};

} // namespace

void FillBkPalette(int32_t ANumber, TPxPalette256 &APalette) {
  // Tested before the clear, so a rejected number leaves APalette as it was.
  if (ANumber < 0 || ANumber > BkPaletteCount)
    RaiseLastOSError(ERROR_INVALID_PARAMETER);
  APalette.Clear();
  if (ANumber == 0)
    return;
  // Rows count from 0: number 7 reads row 6, whose 0xC00000 splits into red C0, green 00, blue 00.
  for (uint32_t rgb : BkPalettes[ANumber - 1])
    APalette.AddStdRGB({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
}

void FillBkMixPalette(int32_t ANumber, int32_t AMaxFlickering, TPxPalette256 &APalette) {
  // The four source colours need their own palette, because APalette receives the mixes.
  auto colors = std::make_unique<TPxPalette256>();
  FillBkPalette(ANumber, *colors);
  APalette.BuildMixPalette(colors.get(), AMaxFlickering, colors->GetCount());
}

bool IsBkGrayLikePalette(int32_t ANumber) {
  return ANumber >= 6 && ANumber <= 9;
}

// ALength only goes into the header; 16384 bytes are copied whatever it says.
void BuildBkBinFile(uint8_t *ABuffer, uint16_t AStart, uint16_t ALength, const uint8_t *AScreen) {
  PutBE16(ABuffer, AStart);
  PutBE16(ABuffer + 2, ALength);
  std::copy_n(AScreen, BkScreenSize, ABuffer + BkBinHeaderSize);
}

bool CheckBkBinHeader(const uint8_t *AData, int64_t ASize) {
  // Keeps both word reads inside the data; four bytes suffice, as the screen's length is not
  // checked here.
  if (!AData || ASize < BkBinHeaderSize)
    return false;
  return BE16(AData) == BkScreenAddress && BE16(AData + 2) == BkScreenLength;
}
