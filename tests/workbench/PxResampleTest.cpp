// The Lanczos resampler gives the same pixels whatever the number of processors its rows are split over.
#include "PxResample.h"

#include "ProcessorCountGuard.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Noise over a gradient: every output pixel depends on many different source pixels.
TBitmap32 Picture(int32_t AWidth, int32_t AHeight) {
  TBitmap32 picture(AWidth, AHeight);
  std::mt19937 random(7);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      const uint32_t r = (x * 255 / AWidth) ^ (random() & 31), g = (y * 255 / AHeight) ^ (random() & 31),
                     b = random() & 0xFF;
      picture.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
    }
  return picture;
}

TEST(Resample, SamePixelsOnOneToEightProcessors) {
  const TBitmap32 source = Picture(200, 150);
  // Enlarged, shrunk, and placed partly outside the target (cropped on every side).
  const struct {
    int32_t Width, Height;
    TRect Rect;
  } cases[] = {{333, 257, {0, 0, 333, 257}}, {64, 40, {0, 0, 64, 40}}, {300, 200, {-40, -13, 350, 230}}};
  for (const auto &c : cases) {
    TBitmap32 serial(c.Width, c.Height);
    {
      TProcessorCountGuard count(1);
      PxStretchLanczos(serial, c.Rect, source);
    }
    for (int32_t processors : {2, 3, 8}) {
      TProcessorCountGuard count(processors);
      TBitmap32 parallel(c.Width, c.Height);
      PxStretchLanczos(parallel, c.Rect, source);
      int32_t differing = 0;
      for (int32_t y = 0; y < c.Height; ++y)
        for (int32_t x = 0; x < c.Width; ++x)
          differing += parallel.Pixel(x, y) != serial.Pixel(x, y);
      EXPECT_EQ(differing, 0) << c.Width << " x " << c.Height << " on " << processors << " processors";
    }
  }
}

} // namespace
