// The Specialist "384x256 MX" conversion in "Сolor" (16 colours, any pair in each 8 x 1 cell) of a
// 384 x 256 photo (fruits.jpg scaled by nearest neighbour), cell methods V1 and V2, on one, two and all
// processors.  Items are picture pixels.  V1 should take under 80 ms on two cores.
#include "BenchCommon.h"
#include "PxSavePlatformSpecialist.h"
#include "PxThreadJob.h"
#include "WriterBench.h"

namespace {

// Arguments: cell method (0 V1, 1 V2), processors (0: all).
void BM_SpecialistMXConvert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformSpecialist, "Specialist", "384x256 MX");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 384, 256);
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, engine, photo, [&](TPxDestEngineOptions &AOptions) {
    AOptions.SetCellMethod(static_cast<TPxCellMethod>(state.range(0)));
  });
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_SpecialistMXConvert)
    ->ArgNames({"method", "cpus"})
    ->ArgsProduct({{0, 1}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
