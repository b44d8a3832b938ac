// The PC8000 "256x192x4" conversion of a 256 x 192 photo (fruits.jpg scaled by nearest neighbour), cell
// methods V1 and V2, on one, two and all processors.  Items are picture pixels.  A preview should take
// under 40 ms on two cores.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxProgress.h"
#include "PxSavePlatformPC8000.h"
#include "PxStreams.h"
#include "PxThreadJob.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  return photo;
}

const TPxDestEngineClass &Engine() {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformPC8000(result);
    return result;
  }();
  return *list.FindEngine("PC8000", "256x192x4");
}

// Arguments: cell method (0 V1, 1 V2), processors (0: all).
void BM_Pc8000Convert(benchmark::State &state) {
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  for (auto _ : state) {
    auto options = Engine().CreateOptions();
    options->SetCellMethod(static_cast<TPxCellMethod>(state.range(0)));
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = Engine().Convert(nullptr, Photo(), nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  }
  SetProcessorCount(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 192);
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_Pc8000Convert)
    ->ArgNames({"method", "cpus"})
    ->ArgsProduct({{0, 1}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
