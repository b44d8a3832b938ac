// Helpers of the writer benchmarks (programs that link pxwriters): a mode of one platform module and one
// conversion per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "TBitmap32.h"

#include <functional>
#include <memory>
#include <string_view>

// The mode AMode of the platform that ARegister registers (kept for the program's life).
inline const TPxDestEngineClass &BenchMode(void (*ARegister)(TPxDestEngineList &), std::string_view APlatform,
                                           std::string_view AMode) {
  auto *list = new TPxDestEngineList;
  ARegister(*list);
  return *list->FindEngine(APlatform, AMode);
}

// Converts APicture once per iteration with the mode's default options changed by AEdit; items are the
// picture's pixels.
inline void RunBenchConversion(benchmark::State &state, const TPxDestEngineClass &AEngine, const TBitmap32 &APicture,
                               const std::function<void(TPxDestEngineOptions &)> &AEdit) {
  for (auto _ : state) {
    auto options = AEngine.CreateOptions();
    AEdit(*options);
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = AEngine.Convert(nullptr, APicture, nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * APicture.Width() * APicture.Height());
}

// The attribute-cell modes: one conversion per iteration with cell method state.range(0) (0 V1, 1 V2) on
// state.range(1) processors (0: all), then the peak memory.
inline void RunCellModeBenchmark(benchmark::State &state, const TPxDestEngineClass &AEngine,
                                 const TBitmap32 &APicture) {
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, AEngine, APicture, [&](TPxDestEngineOptions &AOptions) {
    AOptions.SetCellMethod(static_cast<TPxCellMethod>(state.range(0)));
  });
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

// The arguments of RunCellModeBenchmark: both methods on 1, 2 and all processors, in milliseconds.
inline void CellModeArguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"method", "cpus"})->ArgsProduct({{0, 1}, {1, 2, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
}
