// The UKNC "640x288x3" conversion of a 640 x 288 photo (fruits.jpg scaled by nearest neighbour) in "GRB"
// and "Black/white": one error-diffusion pass, then the three planes run-length encoded.  Items are
// picture pixels.  A preview should take under 30 ms.
#include "PxSavePlatformUKNC.h"
#include "WriterBench.h"

namespace {

// Argument: palette mode (19 "GRB", 0 "Black/white").
void BM_UkncConvert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformUKNC, "UKNC", "640x288x3");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 640, 288);
  RunBenchConversion(state, engine, photo, [&](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(static_cast<TPxPaletteMode>(state.range(0)));
  });
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_UkncConvert)->ArgName("mode")->Arg(19)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
