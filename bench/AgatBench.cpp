// The Agat modes with the heaviest loops: "128x128x4 HAM" (32 band quantisations of 8 RGB444 colours and
// the dithering into them) and "128x256x8 Gigascreen" in the 4096-colour palette (pair quantiser), on a
// photo (fruits.jpg scaled by nearest neighbour), on one, two and all processors.  Items are picture
// pixels.  The band conversion should stay well under 100 ms and the two-frame one under 250 ms on two
// cores.
#include "PxPaletteType.h"
#include "PxSavePlatformAgat.h"
#include "WriterBench.h"

namespace {

// Argument: processors (0: all).
void BM_Agat(benchmark::State &state, std::string_view AMode) {
  const TPxDestEngineClass &engine = BenchMode(RegisterPlatformAgat, "Agat", AMode);
  const TPxSize64 size = engine.CreateOptions()->GetNativeSize();
  const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", PxSizeWidth(size), PxSizeHeight(size));
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, engine, photo, [&](TPxDestEngineOptions &AOptions) {
    if (AMode == "128x128x4 HAM")
      return;
    TPxOptionsUpdate update(AOptions);
    AOptions.SetPaletteType(ptColored4096);
    AOptions.SetPaletteMode(TPxPaletteMode::Color);
  });
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

void Arguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgName("cpus")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK_CAPTURE(BM_Agat, ham, std::string_view("128x128x4 HAM"))->Apply(Arguments);
BENCHMARK_CAPTURE(BM_Agat, gigascreen4096, std::string_view("128x256x8 Gigascreen"))->Apply(Arguments);
