// The region dialog's pictures: the grey and dim pictures made once per dialog, and the overlay recomposed
// on every drag step, for the whole of a large picture and for the part a window shows.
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

// The grey and dim pictures of two photos.
void RegionGreyAndDimPictures(benchmark::State &state, const char *AFileName) {
  const TBitmap32 picture = LoadBenchPicture(AFileName);
  TBitmap32 mono, dim;
  int64_t pixels = 0;
  for (auto _ : state) {
    PxPrepareRegionPictures(picture, mono, dim);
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
  // The darkened pictures only feed the copy; their colours do not change the work.
  static const TBitmap32 mono = picture, dim = picture;
  TPxRegionOverlaySettings settings;
  settings.NativeSize = PxMakeSize(256, 192);
  settings.PositionMode = TPxPositionMode::FitResultInSource;
  settings.CellWidth = settings.CellHeight = 8;
  const TRect clip =
      state.range(0) == 0 ? TRect{0, 0, picture.Width(), picture.Height()} : Bounds(2000, 1500, 1600, 1000);
  TBitmap32 overlay;
  int64_t pixels = 0;
  int32_t step = 0;
  for (auto _ : state) {
    const TRect region{100 + step % 50, 80, 5900, 3900 - step % 50};
    ++step;
    PxComposeRegionOverlay(picture, mono, dim, region, settings, clip, overlay);
    pixels += int64_t{clip.Width()} * clip.Height();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
  ReportPeakMemory(state);
}
BENCHMARK(BM_RegionOverlayPerDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
