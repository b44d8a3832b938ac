// The Sinclair QL GD2 16-bit conversions ("GD2 32 512x480x16" and "GD2 33 512x480x16") of a 512 x 480
// photo (fruits.jpg scaled by nearest neighbour) with their defaults: every pixel chooses among its 8 or 16
// neighbouring level combinations and diffuses its error, serially.  Items are picture pixels.  A
// conversion should take under 80 ms.
#include "WriterBench.h"

#include "PxSavePlatformSinclairQL.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 512, 480);
  return photo;
}

void BM_SinclairQLTrueColor(benchmark::State &state) {
  static const TPxDestEngineClass &mode32 = BenchMode(RegisterPlatformSinclairQL, "Sinclair QL", "GD2 32 512x480x16");
  static const TPxDestEngineClass &mode33 = BenchMode(RegisterPlatformSinclairQL, "Sinclair QL", "GD2 33 512x480x16");
  RunBenchConversion(state, state.range(0) == 32 ? mode32 : mode33, Photo(), [](TPxDestEngineOptions &) {});
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_SinclairQLTrueColor)->ArgName("mode")->Arg(32)->Arg(33)->Unit(benchmark::kMillisecond)->UseRealTime();
