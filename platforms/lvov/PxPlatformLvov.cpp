#include "PxPlatformLvov.h"

#include "PxPalette.h"

#include <utility>

// The port values the writer offers, in the order of its palette list; code 15 (black, blue, green, red) is
// also the port of a screen file that has none.
const uint8_t LvovPortCodes[LvovPortCodeCount] = {15,  30,  83,  79,  19, 94,  13, 77, 14, 67, 31, 45,  44,  37,
                                                  33,  36,  12,  47,  69, 46,  35, 3,  78, 95, 5,  76,  109, 1,
                                                  101, 108, 100, 111, 99, 110, 4,  62, 68, 51, 63, 115, 126, 127};

namespace {

constexpr uint8_t Red = 1, Green = 2, Blue = 4;

TPxStdRGBColor Inverted(const TPxStdRGBColor &AColor, uint8_t AChannels) {
  TPxStdRGBColor c = AColor;
  if (AChannels & Red)
    c.R = static_cast<uint8_t>(~c.R);
  if (AChannels & Green)
    c.G = static_cast<uint8_t>(~c.G);
  if (AChannels & Blue)
    c.B = static_cast<uint8_t>(~c.B);
  return c;
}

uint32_t SortKey(const TPxStdRGBColor &AColor) {
  return uint32_t{AColor.G} << 16 | uint32_t{AColor.R} << 8 | AColor.B;
}

} // namespace

// The decoding of the Lvov's palette port: bits 4..6 make the base colour (red on, green off,
// blue on when set), which value 2 shows; bits 3..2, bit 0 and bit 1 choose which channels values 0, 1 and
// 3 show inverted.
void DecodeLvovPalettePort(TPxStdRGBColor (&AColors)[4], uint8_t APort, bool ASort) {
  const TPxStdRGBColor base{static_cast<uint8_t>(APort & 0x10 ? 0xFF : 0x00),
                            static_cast<uint8_t>(APort & 0x20 ? 0x00 : 0xFF),
                            static_cast<uint8_t>(APort & 0x40 ? 0xFF : 0x00)};
  static constexpr uint8_t Colour0[4] = {Red | Green | Blue, Red | Green, Green | Blue, Green};
  AColors[0] = Inverted(base, Colour0[(APort >> 2) & 3]);
  AColors[1] = Inverted(base, APort & 1 ? Green | Blue : Red | Green | Blue);
  AColors[2] = base;
  AColors[3] = Inverted(base, APort & 2 ? Red | Green : Red);
  if (!ASort)
    return;
  for (int32_t pass = 0; pass < 3; ++pass)
    for (int32_t i = 0; i < 3 - pass; ++i)
      if (SortKey(AColors[i]) > SortKey(AColors[i + 1]))
        std::swap(AColors[i], AColors[i + 1]);
}

void FillLvovPalette(const TPxStdRGBColor (&AColors)[4], TPxPalette256 &APalette) {
  APalette.Clear();
  for (const TPxStdRGBColor &color : AColors)
    APalette.AddStdRGB(color);
}
