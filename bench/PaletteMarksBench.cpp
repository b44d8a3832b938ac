// The nearest-colour marks of the custom palette editor on a large picture: a photo (astronaut.png,
// 512 x 512) enlarged 4 times with linear interpolation of its bytes (2048 x 2048, about as many distinct
// colours as a resized photo of that size has), against palettes of 16, 256 and 729 colours.  Items are
// pixels of the picture.  BM_MarksPerPixel is the plain search of every pixel, for comparison.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteMarks.h"
#include "PxThreadJob.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

uint32_t Mix(uint32_t A, uint32_t B, int32_t AWeight, int32_t AScale) {
  uint32_t r = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t a = int32_t((A >> shift) & 0xFF), b = int32_t((B >> shift) & 0xFF);
    r |= uint32_t((a * (AScale - AWeight) + b * AWeight) / AScale) << shift;
  }
  return r;
}

const TBitmap32 &LargePicture() {
  static const TBitmap32 picture = [] {
    const TBitmap32 photo = LoadBenchPicture("astronaut.png");
    constexpr int32_t f = 4;
    TBitmap32 large(photo.Width() * f, photo.Height() * f);
    for (int32_t y = 0; y < large.Height(); ++y) {
      const int32_t y0 = y / f, y1 = std::min(y0 + 1, photo.Height() - 1);
      for (int32_t x = 0; x < large.Width(); ++x) {
        const int32_t x0 = x / f, x1 = std::min(x0 + 1, photo.Width() - 1);
        const uint32_t top = Mix(photo.Pixel(x0, y0), photo.Pixel(x1, y0), x % f, f);
        const uint32_t bottom = Mix(photo.Pixel(x0, y1), photo.Pixel(x1, y1), x % f, f);
        large.SetPixel(x, y, 0xFF000000u | Mix(top, bottom, y % f, f));
      }
    }
    return large;
  }();
  return picture;
}

// Distinct colours of the large picture (reported beside the figures).
double DistinctCount() {
  static const double count = [] {
    const TBitmap32 &picture = LargePicture();
    std::vector<uint32_t> keys(picture.Bits(), picture.Bits() + size_t(picture.Width()) * picture.Height());
    for (uint32_t &k : keys)
      k &= 0xFFFFFFu;
    std::sort(keys.begin(), keys.end());
    return double(std::unique(keys.begin(), keys.end()) - keys.begin());
  }();
  return count;
}

void FillPalette(TPxPalette256 &APalette, int ACount) {
  std::mt19937 rng{static_cast<uint32_t>(ACount)};
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < ACount; ++i)
    APalette.AddRGB(uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)));
}

void Finish(benchmark::State &state, const TBitmap32 &APicture) {
  state.SetItemsProcessed(int64_t(state.iterations()) * APicture.Width() * APicture.Height());
  state.counters["processors"] = ProcessorCount();
  state.counters["distinct"] = DistinctCount();
  ReportPeakMemory(state);
}

// Distinct colours gathered once, searched on the job pool.
void BM_MarkNearestColors(benchmark::State &state) {
  const TBitmap32 &picture = LargePicture();
  auto palette = std::make_unique<TPxPalette256>();
  FillPalette(*palette, int(state.range(0)));
  TPxColorSet flags;
  for (auto _ : state) {
    MarkNearestColors(picture, *palette, flags);
    benchmark::DoNotOptimize(flags);
  }
  Finish(state, picture);
}
BENCHMARK(BM_MarkNearestColors)->Arg(16)->Arg(256)->Arg(729)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on one processor: what the distinct colours save without the pool.
void BM_MarkNearestColorsSerial(benchmark::State &state) {
  SetProcessorCount(1);
  BM_MarkNearestColors(state);
  SetProcessorCount(0);
}
BENCHMARK(BM_MarkNearestColorsSerial)->Arg(16)->Arg(256)->Arg(729)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every pixel decoded and searched on its own.
void BM_MarksPerPixel(benchmark::State &state) {
  const TBitmap32 &picture = LargePicture();
  auto palette = std::make_unique<TPxPalette256>();
  FillPalette(*palette, int(state.range(0)));
  TPxColorSet flags{};
  for (auto _ : state) {
    PxClearColorSet(flags);
    const TColor32 *p = picture.Bits();
    for (size_t i = 0, n = size_t(picture.Width()) * picture.Height(); i < n; ++i) {
      TPxColor c;
      c.Reset();
      c.InitStdRGB({uint8_t(p[i] >> 16), uint8_t(p[i] >> 8), uint8_t(p[i])});
      flags[size_t(palette->FindNearest(c.GetLinRGB()))] = 1;
    }
    benchmark::DoNotOptimize(flags);
  }
  Finish(state, picture);
}
BENCHMARK(BM_MarksPerPixel)->Arg(16)->Arg(256)->Arg(729)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
