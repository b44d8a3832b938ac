// The Elektronika MC 0515 "320x200x4" conversion of a 320 x 200 photo (fruits.jpg scaled by nearest
// neighbour): 8000 attribute cells of 8 x 1 pixels, cell methods V1 and V2, on one processor and on two.
// Items are picture pixels.  A conversion should take under 60 ms on two cores.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxProgress.h"
#include "PxSavePlatformElectronikaMS0515.h"
#include "PxStreams.h"
#include "PxThreadJob.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = ScaledBenchPicture("fruits.jpg", 320, 200);
  return photo;
}

const TPxDestEngineClass &Engine() {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformElectronikaMS0515(result);
    return result;
  }();
  return *list.FindEngine("Elektronika MC 0515", "320x200x4");
}

// Arguments: cell method (0 V1, 1 V2), processors (0: all).
void BM_Ms0515Convert(benchmark::State &state) {
  const TPxDestEngineClass &engine = Engine();
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  for (auto _ : state) {
    auto options = engine.CreateOptions();
    options->SetCellMethod(static_cast<TPxCellMethod>(state.range(0)));
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = engine.Convert(nullptr, Photo(), nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  }
  SetProcessorCount(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * 320 * 200);
  ReportPeakMemory(state);
}

void Arguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"method", "cpus"});
  for (int method : {0, 1})
    for (int cpus : {1, 2, 0})
      ABench->Args({method, cpus});
  ABench->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Ms0515Convert)->Apply(Arguments);
