// Helpers of the writer benchmarks (programs that link pxwriters): a mode of one platform module and one
// conversion per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxProgress.h"
#include "PxStreams.h"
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
