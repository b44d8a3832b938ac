#include "PxPaletteMarks.h"

#include "ProcessorCountGuard.h"
#include "PxPalette.h"
#include "PxThreadJob.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <random>

#include "PxPaletteMarksFixtures.h"

namespace {

// A smooth picture as a photo enlarged: colours repeat over neighbouring pixels, with a little noise.
TBitmap32 GradientPicture(int32_t AWidth, int32_t AHeight, uint32_t ASeed) {
  TBitmap32 b(AWidth, AHeight);
  std::mt19937 rng(ASeed);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      const uint32_t r = uint32_t(x * 255 / AWidth), g = uint32_t(y * 255 / AHeight), n = rng() % 3;
      b.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | ((r + g) / 2 + n));
    }
  return b;
}

// Random pixels (random alpha too) over ACount distinct values at most.
TBitmap32 NoisePicture(int32_t AWidth, int32_t AHeight, uint32_t ASeed) {
  TBitmap32 b(AWidth, AHeight);
  std::mt19937 rng(ASeed);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      b.SetPixel(x, y, rng());
  return b;
}

void RandomPalette(TPxPalette256 &APalette, int ACount, uint32_t ASeed) {
  std::mt19937 rng(ASeed);
  for (int i = 0; i < ACount; ++i)
    APalette.AddRGB(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
}

} // namespace

// Sorted (small) and bitmap (large) gathering, serial and parallel work, smooth pictures and noise, small and
// full palettes: always exactly the per-pixel answer, whatever the processor count.
TEST(PaletteMarks, EqualThePerPixelSearch) {
  struct TCase {
    const char *Name;
    TBitmap32 Picture;
    int Colors;
  };
  TCase cases[] = {
      {"small noise, 16 colours", NoisePicture(40, 30, 1), 16},
      {"large noise, 729 colours", NoisePicture(300, 200, 2), 729},
      {"large noise, 3 colours", NoisePicture(256, 256, 3), 3},
      {"gradient, 256 colours", GradientPicture(640, 480, 4), 256},
      {"gradient, 729 colours", GradientPicture(97, 61, 5), 729},
  };
  for (TCase &c : cases) {
    TPxPalette256 palette;
    RandomPalette(palette, c.Colors, uint32_t(c.Colors));
    const TPxColorSet expected = PerPixelMarks(c.Picture, palette);
    for (int32_t processors : {1, 2, 3, 8}) {
      TProcessorCountGuard forced(processors);
      TPxColorSet flags;
      flags.fill(7);
      MarkNearestColors(c.Picture, palette, flags);
      EXPECT_TRUE(flags == expected) << c.Name << ", " << processors << " processors";
    }
  }
}

// Equal entries: only the first is ever nearest.  Alpha does not count.  An empty palette or picture
// marks nothing.
TEST(PaletteMarks, TiesAlphaAndEmptyInputs) {
  TPxPalette256 palette;
  palette.AddRGB(0, 0, 0);
  palette.AddRGB(200, 10, 10);
  palette.AddRGB(200, 10, 10);
  palette.AddRGB(255, 255, 255);
  TBitmap32 picture(2, 1);
  picture.SetPixel(0, 0, 0x00C80A0Au);
  picture.SetPixel(1, 0, 0x7FC80A0Bu);
  TPxColorSet flags;
  MarkNearestColors(picture, palette, flags);
  EXPECT_EQ(PxColorSetCount(flags), 1);
  EXPECT_EQ(flags[1], 1);

  TPxPalette256 empty;
  flags.fill(1);
  MarkNearestColors(picture, empty, flags);
  EXPECT_EQ(PxColorSetCount(flags), 0);
  flags.fill(1);
  MarkNearestColors(TBitmap32(), palette, flags);
  EXPECT_EQ(PxColorSetCount(flags), 0);
}
