// The PC8000 "256x192x4" conversion of a 256 x 192 photo (fruits.jpg scaled by nearest neighbour), cell
// methods V1 and V2, on one, two and all processors.  Items are picture pixels.  A preview should take
// under 40 ms on two cores.
#include "BenchCommon.h"
#include "PxSavePlatformPC8000.h"
#include "PxThreadJob.h"
#include "WriterBench.h"

namespace {

// Arguments: cell method (0 V1, 1 V2), processors (0: all).
void BM_Pc8000Convert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformPC8000, "PC8000", "256x192x4");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, engine, photo, [&](TPxDestEngineOptions &AOptions) {
    AOptions.SetCellMethod(static_cast<TPxCellMethod>(state.range(0)));
  });
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_Pc8000Convert)
    ->ArgNames({"method", "cpus"})
    ->ArgsProduct({{0, 1}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
