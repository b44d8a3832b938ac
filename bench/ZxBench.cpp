// The ZX Spectrum "256x192x4" conversion of a 256 x 192 photo (fruits.jpg scaled by nearest neighbour),
// cell methods V1 and V2, on one processor and on all.  Items are picture pixels.  The preview must feel
// live: a conversion should take well under 100 ms on two cores.  BM_GigascreenList builds the two-frame
// candidate list of colour usage 0 (items: candidates); run it alone for its peak memory.
#include <benchmark/benchmark.h>

#include "ConvertBench.h"
#include "PxSavePlatformZxSpectrum.h"
#include "PxSavePlatformZxSpectrumCommon.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = ScaledBenchPicture("fruits.jpg", 256, 192);
  return photo;
}

const TPxDestEngineClass &Engine(std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformZxSpectrum(result);
    return result;
  }();
  return *list.FindEngine("ZX Spectrum", AMode);
}

// Arguments: cell method (0 V1, 1 V2), processors (0: all).
void BM_ZxConvert(benchmark::State &state, std::string_view AMode) {
  const auto method = static_cast<TPxCellMethod>(state.range(0));
  BenchConvert(state, Engine(AMode), Photo(), state.range(1),
               [&](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); });
}

// Argument: 1 both frames with the same paper and ink, 0 any pairs.
void BM_GigascreenList(benchmark::State &state) {
  auto options = PxCreateOptions<TPxZxSpectrumEngineOptions>();
  options->SetColorUsage(TPxColorUsage::DarkAndBright);
  options->BuildZxGigaMixPalette(false);
  options->GetPalette().PrepareCaches();
  int64_t candidates = 0;
  for (auto _ : state) {
    TPxZxSpectrumGigascreenPaletteList list(TPxColorUsage::DarkAndBright, options->GetPalette(), state.range(0) != 0);
    candidates += list.Count();
    benchmark::DoNotOptimize(&list);
  }
  state.SetItemsProcessed(candidates);
  state.counters["candidates"] = static_cast<double>(candidates) / static_cast<double>(state.iterations());
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_GigascreenList)->ArgName("samepair")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZxConvert, standard, std::string_view("256x192x4"))->Apply(CellMethodArguments);
BENCHMARK_CAPTURE(BM_ZxConvert, multicolor_8x1, std::string_view("256x192x4 Multicolor 8x1"))
    ->Apply(CellMethodArguments);
