/*
 * Interleaves the two column planes of a hi-res screen into one-bit lines and rebuilds the
 * caller's palette from the mode byte.
 */
#include "PxPlatformHiRes512.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPlatformTimex.h"

std::unique_ptr<TPxBitmap> DecodeTimexHiResScreen(const uint8_t *AData, uint8_t AModeByte, TPxPalette256 &APalette) {
  const int32_t ink = TimexHiResInk(AModeByte);
  APalette.Clear();
  // Paper is the complement of the ink and goes in first to become entry 0: ink 2 gives paper 5.
  APalette.AddLinRGB(TimexHiResColor(7 - ink));
  APalette.AddLinRGB(TimexHiResColor(ink));
  auto bitmap = std::make_unique<TPxBitmap1>(512, 192, &APalette);
  for (int32_t y = 0; y < 192; ++y) {
    uint8_t *line = bitmap->GetScanline(y);
    for (int32_t c = 0; c < 32; ++c) {
      line[2 * c] = AData[TimexHiResByteAddress(16 * c, y)];
      line[2 * c + 1] = AData[TimexHiResByteAddress(16 * c + 8, y)];
    }
  }
  return bitmap;
}
