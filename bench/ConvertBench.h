// What the benchmarks of whole conversions share: one mode's Convert run on a picture per iteration, and
// the arguments of the modes with a cell method.
#pragma once

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "PxThreadJob.h"

#include <functional>

// Converts APicture with AEngine once per iteration, each time with fresh default options changed by ASet,
// on AProcessors processors (0: all).  Items are picture pixels; the peak memory is reported.
inline void BenchConvert(benchmark::State &state, const TPxDestEngineClass &AEngine, const TBitmap32 &APicture,
                         int64_t AProcessors, const std::function<void(TPxDestEngineOptions &)> &ASet = {}) {
  SetProcessorCount(static_cast<int32_t>(AProcessors));
  state.counters["processors"] = ProcessorCount();
  for (auto _ : state) {
    auto options = AEngine.CreateOptions();
    if (ASet)
      ASet(*options);
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = AEngine.Convert(nullptr, APicture, nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  }
  SetProcessorCount(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * APicture.Width() * APicture.Height());
  ReportPeakMemory(state);
}

// Arguments (cell method 0 V1 or 1 V2, processors 1, 2 or 0 for all), in milliseconds of real time.
inline void CellMethodArguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"method", "cpus"});
  for (int method : {0, 1})
    for (int cpus : {1, 2, 0})
      ABench->Args({method, cpus});
  ABench->Unit(benchmark::kMillisecond)->UseRealTime();
}
