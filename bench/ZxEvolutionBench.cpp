// The ZX Evolution conversions of a photo (fruits.jpg scaled by nearest neighbour to the mode's size) on
// one processor, two and all: "256x192x8" "Сolor" with "Pentevo + PWM 3 bit" (256 of 15625 colours) and
// "360x288x8" "Сolor" with "Video DAC" (256 of 32768).  Items are picture pixels.
#include "PxPaletteType.h"
#include "PxSavePlatformZxEvolution.h"
#include "WriterBench.h"

namespace {

// Arguments: processors (0: all).
void BM_ZxEvolutionConvert(benchmark::State &state, std::string_view AMode, TPxPaletteType AType) {
  const TPxDestEngineClass &engine = BenchMode(&RegisterPlatformZxEvolution, "ZX Evolution", AMode);
  auto probe = engine.CreateOptions();
  const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", probe->GetWidth(), probe->GetHeight());
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, engine, photo, [&](TPxDestEngineOptions &AOptions) {
    TPxOptionsUpdate update(AOptions);
    AOptions.SetPaletteType(AType);
    AOptions.SetPaletteMode(TPxPaletteMode::Color);
  });
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

void Arguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgName("cpus")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK_CAPTURE(BM_ZxEvolutionConvert, pentevo_pwm3_256x192x8, std::string_view("256x192x8"), ptPentEvoPWM3)
    ->Apply(Arguments);
BENCHMARK_CAPTURE(BM_ZxEvolutionConvert, video_dac_360x288x8, std::string_view("360x288x8"), ptVideoDAC)
    ->Apply(Arguments);
