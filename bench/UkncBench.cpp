// The UKNC "640x288x3" conversion of a 640 x 288 photo (fruits.jpg scaled by nearest neighbour) in "GRB":
// error diffusion into eight colours, then the three planes run-length encoded.  Items are picture pixels.
// A preview should take under 30 ms.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxProgress.h"
#include "PxSavePlatformUKNC.h"
#include "PxStreams.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 640, 288);
  return photo;
}

const TPxDestEngineClass &Engine() {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformUKNC(result);
    return result;
  }();
  return *list.FindEngine("UKNC", "640x288x3");
}

// Argument: palette mode (19 "GRB", 0 "Black/white").
void BM_UkncConvert(benchmark::State &state) {
  for (auto _ : state) {
    auto options = Engine().CreateOptions();
    options->SetPaletteMode(static_cast<TPxPaletteMode>(state.range(0)));
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = Engine().Convert(nullptr, Photo(), nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 288);
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_UkncConvert)->ArgName("mode")->Arg(19)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
