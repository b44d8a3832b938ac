// The Okean-240 colour modes of a 256 x 256 photo (fruits.jpg scaled by nearest neighbour): with "Auto",
// which dithers the picture once for each of the seven palette sets (split over the job pool) and then
// converts with the best, and with a chosen set for comparison; on one, two and all processors.  Items
// are picture pixels.  "Auto" should take under 60 ms on two cores, the two-frame mode under 100 ms.
#include "PxSavePlatformOkean240.h"
#include "WriterBench.h"

namespace {

// Arguments: two-frame mode (0 "256x256x2", 1 "256x256x4 Gigascreen"), palette item (0 "Auto", else the
// set), processors (0: all).
void BM_OkeanConvert(benchmark::State &state) {
  static const TPxDestEngineClass &single = BenchMode(RegisterPlatformOkean240, "Okean-240", "256x256x2");
  static const TPxDestEngineClass &giga = BenchMode(RegisterPlatformOkean240, "Okean-240", "256x256x4 Gigascreen");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 256);
  SetProcessorCount(static_cast<int32_t>(state.range(2)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, state.range(0) ? giga : single, photo, [&](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteIndex(static_cast<int32_t>(state.range(1)));
  });
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_OkeanConvert)
    ->ArgNames({"giga", "set", "cpus"})
    ->ArgsProduct({{0, 1}, {0, 5}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
