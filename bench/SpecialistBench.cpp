// The Specialist "384x256 MX" conversion in "Сolor" (16 colours, any pair in each 8 x 1 cell) of a
// 384 x 256 photo (fruits.jpg scaled by nearest neighbour), cell methods V1 and V2, on one, two and all
// processors.  Items are picture pixels.  V1 should take under 80 ms on two cores.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxProgress.h"
#include "PxSavePlatformSpecialist.h"
#include "PxStreams.h"
#include "PxThreadJob.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 384, 256);
  return photo;
}

const TPxDestEngineClass &Engine() {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformSpecialist(result);
    return result;
  }();
  return *list.FindEngine("Specialist", "384x256 MX");
}

// Arguments: cell method (0 V1, 1 V2), processors (0: all).
void BM_SpecialistMXConvert(benchmark::State &state) {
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
  state.SetItemsProcessed(int64_t(state.iterations()) * 384 * 256);
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_SpecialistMXConvert)
    ->ArgNames({"method", "cpus"})
    ->ArgsProduct({{0, 1}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
