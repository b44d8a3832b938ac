/*
 * Holds the mode table and converts between colour indices and the bits of a screen byte.
 * BbcMicroPixel and BbcMicroSetPixel are counterparts and must keep the same bit positions.
 * FillBbcMicroPalette adds colours in the order of the stored pixel values, so an index serves
 * directly as a screen colour.
 */
#include "PxPlatformBBCMicro.h"

#include "PxPalette.h"

// FileSize must equal Width / pixels per byte x 256, as in mode 5: 160 / 4 x 256 = 10240. Engines
// address entries by position, so reordering them changes which mode each engine handles.
const std::array<TPxBbcMicroMode, 5> BbcMicroModes = {{
    {0, "0 640x256x1", "bb0", 640, 1, 20480, 1},  // "1:2"
    {1, "1 320x256x2", "bb1", 320, 2, 20480, 10}, // "1:1"
    {2, "2 160x256x4", "bb2", 160, 4, 20480, 17}, // "2:1"
    {4, "4 320x256x1", "bb4", 320, 1, 10240, 10},
    {5, "5 160x256x2", "bb5", 160, 2, 10240, 17},
}};

namespace {

// Mode 2: the bits of colour bits 3..0 of the left pixel; the right pixel's are one lower.
constexpr int Mode2Bits[4] = {7, 5, 3, 1};

} // namespace

int32_t BbcMicroPixel(const TPxBbcMicroMode &AMode, uint8_t AByte, int32_t AIndex) {
  switch (AMode.BitsPerPixel) {
  case 1: return (AByte >> (7 - AIndex)) & 1;
  case 2: return ((AByte >> (7 - AIndex)) & 1) << 1 | ((AByte >> (3 - AIndex)) & 1);
  default: {
    int32_t color = 0;
    // Byte 0x22 has bits 5 and 1 set, so the left pixel is 4 + 1 = 5 and the right pixel is 0.
    for (int bit = 1; bit < 4; ++bit) // colour bit 3 is not a mode 2 colour
      color |= ((AByte >> (Mode2Bits[bit] - AIndex)) & 1) << (3 - bit);
    return color;
  }
  }
}

uint8_t BbcMicroSetPixel(const TPxBbcMicroMode &AMode, uint8_t AByte, int32_t AIndex, int32_t AColor) {
  unsigned byte = AByte;
  const auto put = [&](int ABit, bool AOn) { byte = AOn ? byte | (1u << ABit) : byte & ~(1u << ABit); };
  switch (AMode.BitsPerPixel) {
  case 1: put(7 - AIndex, AColor != 0); break;
  case 2:
    put(7 - AIndex, (AColor & 2) != 0);
    put(3 - AIndex, (AColor & 1) != 0);
    break;
  default:
    // All four bits are written, so a colour below 8 also clears the pixel's bit 7 or 6.
    for (int bit = 0; bit < 4; ++bit)
      put(Mode2Bits[bit] - AIndex, (AColor >> (3 - bit) & 1) != 0);
  }
  return static_cast<uint8_t>(byte);
}

void FillBbcMicroPalette(TPxPalette256 &APalette, const TPxBbcMicroMode &AMode) {
  switch (AMode.BitsPerPixel) {
  case 1:
    APalette.Clear();
    APalette.AddUniqueLinRGB({0, 0, 0});
    APalette.AddUniqueLinRGB({1, 1, 1});
    break;
  case 2:
    APalette.Clear();
    for (TPxLinRGBColor c :
         {TPxLinRGBColor{0, 0, 0}, TPxLinRGBColor{1, 0, 0}, TPxLinRGBColor{1, 1, 0}, TPxLinRGBColor{1, 1, 1}})
      APalette.AddUniqueLinRGB(c);
    break;
  default: APalette.FillPrimaries8BGR();
  }
}
