// The reference answer of the nearest-colour marks: every pixel decoded and searched on its own.
#pragma once

#include "PxColor.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "TBitmap32.h"

inline TPxColorSet PerPixelMarks(const TBitmap32 &APicture, TPxPalette256 &APalette) {
  TPxColorSet flags{};
  for (int32_t y = 0; y < APicture.Height(); ++y)
    for (int32_t x = 0; x < APicture.Width(); ++x) {
      const TColor32 p = APicture.Pixel(x, y);
      TPxColor c;
      c.Reset();
      c.InitStdRGB({uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
      const int nearest = APalette.FindNearest(c.GetLinRGB());
      if (nearest >= 0)
        flags[size_t(nearest)] = 1;
    }
  return flags;
}
