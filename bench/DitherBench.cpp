// Floyd-Steinberg error diffusion of a real photo (baboon.jpg) into 16 and 256 listed colours, at 512 x 512
// and, scaled up by nearest neighbour, 2048 x 2048 (the largest result size of the options).  Items are
// pixels converted: the working image is built from the picture outside the timing, then ConvertToPalette
// runs with serpentine scanning and the default strength.  Peak memory is the process's; run the 2048
// cases alone (--benchmark_filter=/2048) to read theirs.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxImage.h"
#include "PxPalette.h"

#include <map>
#include <memory>

namespace {

// The photo at ASize x ASize: each target pixel takes the source pixel its centre falls on.
const TBitmap32 &Photo(int32_t ASize) {
  static std::map<int32_t, TBitmap32> cache;
  auto it = cache.find(ASize);
  if (it != cache.end())
    return it->second;
  TBitmap32 src = LoadBenchPicture("baboon.jpg");
  TBitmap32 dst(ASize, ASize);
  for (int32_t y = 0; y < ASize; ++y)
    for (int32_t x = 0; x < ASize; ++x)
      dst.SetPixel(x, y,
                   src.Pixel(int32_t(int64_t(x) * src.Width() / ASize), int32_t(int64_t(y) * src.Height() / ASize)));
  return cache.emplace(ASize, std::move(dst)).first->second;
}

// 16: the corners of the RGB cube and their half-intensity versions; 256: the 3-3-2 bit levels listed.
void FillPalette(TPxPalette256 &APalette, int ACount) {
  if (ACount == 16) {
    for (const TPxLinRGBColor &c :
         {LinBlack, LinDarkBlue, LinDarkRed, LinDarkMagenta, LinDarkGreen, LinDarkCyan, LinDarkYellow, LinGray,
          TPxLinRGBColor{0.25, 0.25, 0.25}, LinBlue, LinRed, LinMagenta, LinGreen, LinCyan, LinYellow, LinWhite})
      APalette.AddLinRGB(c);
    return;
  }
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b)
        APalette.AddRGB(uint8_t(r * 255 / 7), uint8_t(g * 255 / 7), uint8_t(b * 255 / 3));
}

// The palette of AColors colours with its caches prepared, and options asking for Floyd-Steinberg.
struct TDitherCase {
  explicit TDitherCase(int AColors) {
    FillPalette(Palette, AColors);
    Palette.PrepareCaches();
    Options->SetDitherMethod(TPxDitherMethod::FloydSteinberg);
  }
  TPxPalette256 Palette;
  std::unique_ptr<TPxDestEngineOptions> Options = PxCreateOptions<TPxDestEngineOptions>();
};

void BM_FloydSteinberg(benchmark::State &state) {
  const int colors = int(state.range(0));
  const int32_t size = int32_t(state.range(1));
  const TBitmap32 &photo = Photo(size);
  TDitherCase dither(colors);
  TPxPalette256 &palette = dither.Palette;
  const TPxDestEngineOptions &options = *dither.Options;
  std::atomic<uint8_t> abort{0};
  for (auto _ : state) {
    state.PauseTiming();
    auto image = std::make_unique<TPxImage>(photo);
    state.ResumeTiming();
    auto preview = image->ConvertToPalette(&abort, options, nullptr, &palette, nullptr);
    benchmark::DoNotOptimize(preview->Bits());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
  ReportPeakMemory(state);
}
BENCHMARK(BM_FloydSteinberg)
    ->ArgNames({"colors", "size"})
    ->Args({16, 512})
    ->Args({256, 512})
    ->Args({16, 2048})
    ->Args({256, 2048})
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Building the working image from the picture (one TPxColor per pixel), which every conversion does first.
// Counter "faults": pages faulted in per image (with PX_BENCH_KEEP_MEMORY the next image takes the block of
// the last one).
void BM_ImageFromPicture(benchmark::State &state) {
  KeepConversionMemoryIfAsked();
  const int32_t size = int32_t(state.range(0));
  const TBitmap32 &photo = Photo(size);
  const int64_t faults = PageFaultCount();
  for (auto _ : state) {
    auto image = std::make_unique<TPxImage>(photo);
    benchmark::DoNotOptimize(image->PixelData());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(PageFaultCount() - faults), benchmark::Counter::kAvgIterations);
  ReportPeakMemory(state);
}
BENCHMARK(BM_ImageFromPicture)->ArgNames({"size"})->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A picture mapped to a fixed palette from start to end, as Common's "Palette" with a palette used as it
// stands converts it: rows 0 builds the working image and converts it; rows 1 converts straight from the
// picture's rows (no image).  Counter "faults": pages faulted in per conversion.
void BM_MapPicture(benchmark::State &state) {
  KeepConversionMemoryIfAsked();
  const bool rows = state.range(0) != 0;
  const int colors = int(state.range(1));
  const int32_t size = int32_t(state.range(2));
  const TBitmap32 &photo = Photo(size);
  TDitherCase dither(colors);
  TPxPalette256 &palette = dither.Palette;
  const TPxDestEngineOptions &options = *dither.Options;
  std::atomic<uint8_t> abort{0};
  const int64_t faults = PageFaultCount();
  for (auto _ : state) {
    std::unique_ptr<TPxBitmap> preview;
    if (rows) {
      preview = TPxImage::ConvertPictureToBitmap(photo, 0, 0, &abort, options, &palette, nullptr);
    } else {
      TPxImage image(photo);
      preview = image.ConvertToBitmap(&abort, options, &palette, nullptr);
    }
    benchmark::DoNotOptimize(preview->Bits());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(PageFaultCount() - faults), benchmark::Counter::kAvgIterations);
  ReportPeakMemory(state);
}
BENCHMARK(BM_MapPicture)
    ->ArgNames({"rows", "colors", "size"})
    ->ArgsProduct({{0, 1}, {16, 256}, {2048}})
    ->Unit(benchmark::kMillisecond);

} // namespace
