// Nearest-colour lookups, the innermost loop of every conversion: one search per pixel of a real photo
// (baboon.jpg, 512 x 512) into palettes of 2, 16, 256 and 729 colours.  Items are pixels looked up.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "Classes.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPicture.h"

#include <limits>
#include <random>
#include <vector>

namespace {

// The photo's pixels in linear light, decoded once.
const std::vector<TPxLinRGBColor> &PhotoPixels() {
  static const std::vector<TPxLinRGBColor> pixels = [] {
    TFileStream file(PX_TEST_DATA "/pictures/baboon.jpg", TFileMode::fmOpenRead);
    TPxPicture picture;
    LoadJpegPicture(file, picture);
    std::vector<TPxLinRGBColor> r;
    r.reserve(size_t(picture.Width()) * picture.Height());
    for (int32_t y = 0; y < picture.Height(); ++y) {
      const uint8_t *p = picture.ScanLine(y);
      for (int32_t x = 0; x < picture.Width(); ++x, p += 3) {
        TPxColor c;
        c.Reset();
        c.InitRGB(p[2], p[1], p[0]);
        r.push_back(c.GetLinRGB());
      }
    }
    return r;
  }();
  return pixels;
}

// Black and white for 2 colours; otherwise a fixed pseudo-random choice of sRGB colours.
void FillPalette(TPxPalette256 &APalette, int ACount) {
  if (ACount == 2) {
    APalette.AddLinRGB(LinBlack);
    APalette.AddLinRGB(LinWhite);
    return;
  }
  std::mt19937 rng{static_cast<uint32_t>(ACount)};
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < ACount; ++i)
    APalette.AddRGB(uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)));
}

void Finish(benchmark::State &state, size_t APixels) {
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(APixels));
  ReportPeakMemory(state);
}

// The palette's own search (virtual call, stale check, packed scan).
void BM_FindNearest(benchmark::State &state) {
  const auto &pixels = PhotoPixels();
  auto palette = std::make_unique<TPxPalette256>();
  FillPalette(*palette, int(state.range(0)));
  TPxPalette *p = palette.get();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const TPxLinRGBColor &c : pixels)
      sum += p->FindNearest(c);
    benchmark::DoNotOptimize(sum);
  }
  Finish(state, pixels.size());
}
BENCHMARK(BM_FindNearest)->Arg(2)->Arg(16)->Arg(256)->Arg(729);

// The packed table as dithering loops use it after PrepareCaches.
void BM_NearestTable(benchmark::State &state) {
  const auto &pixels = PhotoPixels();
  auto palette = std::make_unique<TPxPalette256>();
  FillPalette(*palette, int(state.range(0)));
  palette->PrepareCaches();
  const TPxNearestTable &table = palette->NearestTable();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const TPxLinRGBColor &c : pixels)
      sum += table.Find(c);
    benchmark::DoNotOptimize(sum);
  }
  Finish(state, pixels.size());
}
BENCHMARK(BM_NearestTable)->Arg(2)->Arg(16)->Arg(256)->Arg(729);

// For comparison: a straight scan over the entries reading each one's cached linear value.
void BM_StraightScan(benchmark::State &state) {
  const auto &pixels = PhotoPixels();
  auto palette = std::make_unique<TPxPalette256>();
  FillPalette(*palette, int(state.range(0)));
  palette->PrepareCaches();
  const int n = palette->GetCount();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const TPxLinRGBColor &c : pixels) {
      int best = 0;
      double bestD = std::numeric_limits<double>::infinity();
      for (int i = 0; i < n; ++i) {
        TPxLinRGBColor e = palette->GetLinRGB(i);
        double d = (c.R - e.R) * (c.R - e.R) + (c.G - e.G) * (c.G - e.G) + (c.B - e.B) * (c.B - e.B);
        if (d < bestD) {
          bestD = d;
          best = i;
        }
      }
      sum += best;
    }
    benchmark::DoNotOptimize(sum);
  }
  Finish(state, pixels.size());
}
BENCHMARK(BM_StraightScan)->Arg(2)->Arg(16)->Arg(256)->Arg(729);

// Level palettes (colours never listed): the photo through palette types of 8 to 256 levels per channel.
// Arguments are palette types: ptRGB333, ptRGB565, ptRGB888, ptPentEvoPWM3.
std::unique_ptr<TPxPaletteRGB> LevelPalette(benchmark::State &state) {
  return TPxPaletteRGB::CreateFromType(static_cast<TPxPaletteType>(state.range(0)), false);
}

// The photo with a fixed error added to every channel, as error diffusion hands pixels to the search:
// values up to 0.15 beyond either end of 0..1.
const std::vector<TPxLinRGBColor> &DiffusedPixels() {
  static const std::vector<TPxLinRGBColor> pixels = [] {
    std::vector<TPxLinRGBColor> r = PhotoPixels();
    std::mt19937 rng{7};
    std::uniform_real_distribution<double> error(-0.15, 0.15);
    for (TPxLinRGBColor &c : r)
      c = {c.R + error(rng), c.G + error(rng), c.B + error(rng)};
    return r;
  }();
  return pixels;
}

// Through the palette interface (one virtual call per pixel), as generic conversion code calls it.
void BM_LevelFindNearest(benchmark::State &state) {
  const auto &pixels = PhotoPixels();
  auto palette = LevelPalette(state);
  TPxPalette *p = palette.get();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const TPxLinRGBColor &c : pixels)
      sum += p->FindNearest(c);
    benchmark::DoNotOptimize(sum);
  }
  Finish(state, pixels.size());
}
BENCHMARK(BM_LevelFindNearest)->Arg(ptRGB333)->Arg(ptRGB565)->Arg(ptRGB888)->Arg(ptPentEvoPWM3);

// The direct search on diffused values.
void BM_LevelFindNearestDiffused(benchmark::State &state) {
  const auto &pixels = DiffusedPixels();
  auto palette = LevelPalette(state);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const TPxLinRGBColor &c : pixels)
      sum += palette->FindNearestLevels(c);
    benchmark::DoNotOptimize(sum);
  }
  Finish(state, pixels.size());
}
BENCHMARK(BM_LevelFindNearestDiffused)->Arg(ptRGB333)->Arg(ptRGB565)->Arg(ptRGB888)->Arg(ptPentEvoPWM3);

// For comparison: only the three channel brackets, by the plain binary search of FindLevelBracket.
void BM_LevelBracketBinarySearch(benchmark::State &state) {
  const auto &pixels = DiffusedPixels();
  auto palette = LevelPalette(state);
  const TPxChannelLevels &r = palette->RedLevels(), &g = palette->GreenLevels(), &b = palette->BlueLevels();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const TPxLinRGBColor &c : pixels) {
      int lo, hi;
      FindLevelBracket(c.R, r.Count, r.LinLevels, lo, hi);
      sum += hi;
      FindLevelBracket(c.G, g.Count, g.LinLevels, lo, hi);
      sum += hi;
      FindLevelBracket(c.B, b.Count, b.LinLevels, lo, hi);
      sum += hi;
    }
    benchmark::DoNotOptimize(sum);
  }
  Finish(state, pixels.size());
}
BENCHMARK(BM_LevelBracketBinarySearch)->Arg(ptRGB333)->Arg(ptRGB565)->Arg(ptRGB888)->Arg(ptPentEvoPWM3);

} // namespace
