// The preview of every registered mode: one conversion per iteration with the mode's default options, of
// fruits.jpg scaled (nearest neighbour) to the mode's picture size, 256 x 192 for modes of free size.
// Processors: those of the affinity mask (pin the program, e.g. taskset -c 0,1, for two).  One case a mode,
// named "platform / mode"; --benchmark_filter picks modes.  Aim: every mode under 100 ms on two processors.
// PX_BENCH_KEEP_MEMORY in the environment: conversion memory kept as the window keeps it.
#include "BenchCommon.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPlatformModules.h"
#include "PxProgress.h"
#include "PxStreams.h"

#include <memory>

namespace {

void ConvertMode(benchmark::State &state, const TPxDestEngineClass *AClass) {
  std::unique_ptr<TPxDestEngineOptions> defaults = AClass->CreateOptions();
  int32_t width = defaults->GetWidth(), height = defaults->GetHeight();
  if (width < 1 || height < 1) {
    width = 256;
    height = 192;
  }
  const TBitmap32 picture = LoadScaledBenchPicture("fruits.jpg", width, height);
  state.counters["processors"] = ProcessorCount();
  for (auto _ : state) {
    std::unique_ptr<TPxDestEngineOptions> options = AClass->CreateOptions();
    if (options->GetWidth() < 1 || options->GetHeight() < 1) {
      TPxOptionsUpdate update(*options);
      options->SetWidth(width);
      options->SetHeight(height);
    }
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = AClass->Convert(nullptr, picture, nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

} // namespace

int main(int argc, char **argv) {
  KeepConversionMemoryIfAsked();
  PxRegisterPlatformModules();
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  for (int32_t p = 0; p < registry.Count(); ++p) {
    const TPxDestSubTypes &modes = registry.GetSubTypes(p);
    for (int32_t m = 0; m < modes.Count(); ++m)
      benchmark::RegisterBenchmark((registry.GetPlatformName(p) + " / " + modes.GetModeName(m)).c_str(), ConvertMode,
                                   &modes.GetEngineClass(m))
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
