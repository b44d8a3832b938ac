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

// How a conversion benchmark meets memory.  Warm: one conversion first, untimed, so every timed one finds
// the pool's threads running and the allocator's memory mapped, as a conversion run again does whatever
// ran before.  Cold: before each conversion (untimed) the kept blocks and the allocator's free memory go
// back to the system and the pool's idle threads end (PxReleaseConversionMemory), as in a fresh process.
// PX_BENCH_KEEP_MEMORY in the environment: warm as the window's live preview (KeepConversionMemoryIfAsked).
enum class TBenchMemory { Warm, Cold };

// Converts APicture once per iteration with the mode's default options changed by AEdit; items are the
// picture's pixels.  Counters: the pages faulted in per conversion and the case's own peak memory.
inline void RunBenchConversion(benchmark::State &state, const TPxDestEngineClass &AEngine, const TBitmap32 &APicture,
                               const std::function<void(TPxDestEngineOptions &)> &AEdit,
                               TBenchMemory AMemory = TBenchMemory::Warm) {
  KeepConversionMemoryIfAsked();
  const auto convert = [&] {
    auto options = AEngine.CreateOptions();
    AEdit(*options);
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = AEngine.Convert(nullptr, APicture, nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  };
  PxReleaseConversionMemory();
  ResetPeakMemory();
  if (AMemory == TBenchMemory::Warm)
    convert();
  int64_t faults = 0;
  for (auto _ : state) {
    if (AMemory == TBenchMemory::Cold) {
      state.PauseTiming();
      PxReleaseConversionMemory();
      state.ResumeTiming();
    }
    const int64_t before = PageFaultCount();
    convert();
    faults += PageFaultCount() - before;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * APicture.Width() * APicture.Height());
  state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  ReportPeakMemory(state);
}

// The attribute-cell modes: one conversion per iteration with cell method state.range(0) (0 V1, 1 V2) on
// state.range(1) processors (0: all), warm (state.range(2) 0) or cold (1).
inline void RunCellModeBenchmark(benchmark::State &state, const TPxDestEngineClass &AEngine,
                                 const TBitmap32 &APicture) {
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(
      state, AEngine, APicture,
      [&](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(static_cast<TPxCellMethod>(state.range(0))); },
      state.range(2) != 0 ? TBenchMemory::Cold : TBenchMemory::Warm);
  SetProcessorCount(0);
}

// The arguments of RunCellModeBenchmark: both methods on 1, 2, 4 and all processors, warm and cold, in
// milliseconds.  The CPU column is the whole process's processor time (every thread's), so CPU / Time is
// how many processors the conversion kept busy (spinning included).
inline void CellModeArguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"method", "cpus", "cold"})
      ->ArgsProduct({{0, 1}, {1, 2, 4, 0}, {0, 1}})
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
}

// The same for modes that convert with cell method V1 only.
inline void V1ModeArguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"method", "cpus", "cold"})
      ->ArgsProduct({{0}, {1, 2, 4, 0}, {0, 1}})
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
}
