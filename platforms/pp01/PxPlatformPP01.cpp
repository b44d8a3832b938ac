/*
 * Builds the palette in which each bit of an entry's index switches one colour channel.
 */
#include "PxPlatformPP01.h"

#include "PxColor.h"
#include "PxPalette.h"

void FillPp01Palette(TPxPalette256 &APalette) {
  APalette.Clear();
  for (int32_t value = 0; value < 8; ++value)
    APalette.AddUniqueLinRGB({(value & 2) ? 1.0 : 0.0, (value & 4) ? 1.0 : 0.0, (value & 1) ? 1.0 : 0.0});
}
