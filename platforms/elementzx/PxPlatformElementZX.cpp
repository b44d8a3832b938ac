/*
 * Builds the 16 base colours and, from them, the 256 two-frame mixes.
 */
#include "PxPlatformElementZX.h"

#include "PxColor.h"
#include "PxPalette.h"

namespace {

// The level of the normal (non-bright) colours.
constexpr uint8_t ElementZxNormalLevel = 182;

} // namespace

void FillElementZxPalette(TPxPalette256 &APalette) {
  APalette.FillPrimaries16GRB(ElementZxNormalLevel);
}

void FillElementZxGigaPalette(TPxPalette256 &APalette) {
  TPxPalette256 base;
  FillElementZxPalette(base);
  APalette.Clear();
  for (int32_t i = 0; i < 16; ++i)
    for (int32_t j = 0; j < 16; ++j) {
      const TPxStdRGBColor a = base.GetStdRGB(i), b = base.GetStdRGB(j);
      APalette.AddRGB(static_cast<uint8_t>((a.R + b.R) >> 1), static_cast<uint8_t>((a.G + b.G) >> 1),
                      static_cast<uint8_t>((a.B + b.B) >> 1));
      // Entry 25 mixes colours 1 and 9: blue is (182 + 255) >> 1 = 218. Entry 145, 9 with 1, has
      // the same colour and is the excluded twin.
      if (j < i)
        APalette.GetPColor(APalette.GetCount() - 1)->Excluded = true;
    }
}
