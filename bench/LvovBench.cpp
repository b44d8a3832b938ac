// The Lvov "256x256x2" conversion of a 256 x 256 photo (fruits.jpg scaled by nearest neighbour) in "Auto":
// 42 trial ditherings, one per palette-port value, then the chosen palette's screen; also with the first
// palette chosen (one dithering), for comparison.  On one, two and all processors.  Items are picture
// pixels.  "Auto" should take under 80 ms on two cores.
#include "PxSavePlatformLvov.h"
#include "WriterBench.h"

namespace {

// Arguments: palette item (0 "Auto"), processors (0: all).
void BM_LvovConvert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformLvov, "Lvov", "256x256x2");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 256);
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, engine, photo, [&](TPxDestEngineOptions &AOptions) {
    TPxOptionsUpdate update(AOptions);
    AOptions.SetPaletteIndex(static_cast<int32_t>(state.range(0)));
  });
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_LvovConvert)
    ->ArgNames({"item", "cpus"})
    ->ArgsProduct({{0}, {1, 2, 0}})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
