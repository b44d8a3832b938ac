// The region dialog's pictures: the grey and dim pictures, made tile by tile as parts of them come into
// view, the overlay recomposed on every drag step, and the first paint of a large picture.
#include "BenchCommon.h"

#include "PxSettings.h"
#include "RegionFormUnitOverlay.h"

namespace {

// coffee.png (600 x 400) enlarged 10 times: a 24-megapixel photo.
const TBitmap32 &LargePicture() {
  static const TBitmap32 picture = [] {
    TBitmap32 large;
    ZoomNearest(large, LoadBenchPicture("coffee.png"), 10);
    return large;
  }();
  return picture;
}

// The whole grey and dim pictures of two photos.
void RegionGreyAndDimPictures(benchmark::State &state, const char *AFileName) {
  const TBitmap32 picture = LoadBenchPicture(AFileName);
  TPxRegionDarkenedPictures pictures;
  int64_t pixels = 0;
  for (auto _ : state) {
    pictures.Reset(&picture);
    pictures.Prepare({0, 0, picture.Width(), picture.Height()}, true, true);
    pixels += int64_t{picture.Width()} * picture.Height();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
  ReportPeakMemory(state);
}
BENCHMARK_CAPTURE(RegionGreyAndDimPictures, coffee, "coffee.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RegionGreyAndDimPictures, astronaut, "astronaut.png")->Unit(benchmark::kMillisecond)->UseRealTime();

// One drag step's overlay with 8 x 8 cells on the 6000 x 4000 picture: state.range(0) = 0 composes the
// whole picture, 1 the 1600 x 1000 part a large window shows.
void BM_RegionOverlayPerDragStep(benchmark::State &state) {
  const TBitmap32 &picture = LargePicture();
  TPxRegionOverlaySettings settings;
  settings.NativeSize = PxMakeSize(256, 192);
  settings.PositionMode = TPxPositionMode::FitResultInSource;
  settings.CellWidth = settings.CellHeight = 8;
  const TRect clip =
      state.range(0) == 0 ? TRect{0, 0, picture.Width(), picture.Height()} : Bounds(2000, 1500, 1600, 1000);
  // The darkened tiles the clip shows are made before, as the first paint made them.
  TPxRegionDarkenedPictures pictures;
  pictures.Reset(&picture);
  pictures.Prepare(clip, true, true);
  TBitmap32 overlay;
  int64_t pixels = 0;
  int32_t step = 0;
  for (auto _ : state) {
    const TRect region{100 + step % 50, 80, 5900, 3900 - step % 50};
    ++step;
    PxComposeRegionOverlay(pictures, region, settings, clip, overlay);
    pixels += int64_t{clip.Width()} * clip.Height();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
  ReportPeakMemory(state);
}
BENCHMARK(BM_RegionOverlayPerDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// The large picture with a little noise on every channel, so that neighbours rarely share a colour as
// in a camera's photo.
const TBitmap32 &NoisyLargePicture() {
  static const TBitmap32 picture = [] {
    TBitmap32 noisy = LargePicture();
    uint32_t seed = 1;
    for (int32_t y = 0; y < noisy.Height(); ++y) {
      TColor32 *row = noisy.ScanLine(y);
      for (int32_t x = 0; x < noisy.Width(); ++x) {
        seed = seed * 1664525u + 1013904223u;
        row[x] ^= (seed >> 8) & 0x030303u;
      }
    }
    return noisy;
  }();
  return picture;
}

// The first paint of a 6000 x 4000 picture in a 1600 x 1000 window: darkened pixels and the overlay.
// state.range(0) = 0: the enlarged photo (runs of ten equal pixels), 1: the same with noise.
void BM_RegionFirstPaint(benchmark::State &state) {
  const TBitmap32 &picture = state.range(0) == 0 ? LargePicture() : NoisyLargePicture();
  TPxRegionOverlaySettings settings;
  settings.NativeSize = PxMakeSize(256, 192);
  settings.PositionMode = TPxPositionMode::FitResultInSource;
  settings.CellWidth = settings.CellHeight = 8;
  const TRect region{0, 0, picture.Width(), picture.Height()};
  const TRect clip = Bounds(0, 0, 1600, 1000);
  for (auto _ : state) {
    TPxRegionDarkenedPictures pictures;
    pictures.Reset(&picture);
    TBitmap32 overlay;
    PxComposeRegionOverlay(pictures, region, settings, clip, overlay);
  }
  ReportPeakMemory(state);
}
BENCHMARK(BM_RegionFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
