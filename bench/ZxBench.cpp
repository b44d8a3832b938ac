// The ZX Spectrum "256x192x4" conversion of a 256 x 192 photo (fruits.jpg scaled by nearest neighbour),
// cell methods V1 and V2, on one processor and on all; the two-frame "256x192x4 Giga" and "MultiGiga 8x1"
// with V1.  Items are picture pixels.  The preview must feel live: a conversion should take well under
// 100 ms on two cores ("MultiGiga 8x1" under 200 ms).  BM_GigascreenList builds the two-frame
// candidate list of colour usage 0 (items: candidates); run it alone for its peak memory.
#include <benchmark/benchmark.h>

#include "PxSavePlatformZxSpectrum.h"
#include "PxSavePlatformZxSpectrumCommon.h"
#include "WriterBench.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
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
  RunCellModeBenchmark(state, Engine(AMode), Photo());
}

// The two-frame modes convert with method V1 only.
void V1Arguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"method", "cpus"})->ArgsProduct({{0}, {1, 2, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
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
BENCHMARK_CAPTURE(BM_ZxConvert, standard, std::string_view("256x192x4"))->Apply(CellModeArguments);
BENCHMARK_CAPTURE(BM_ZxConvert, multicolor_8x1, std::string_view("256x192x4 Multicolor 8x1"))->Apply(CellModeArguments);
// Colour usage 0: 1,475 two-frame candidates per cell; ".mg1" also walks 3,072 cells of 8 x 1.
BENCHMARK_CAPTURE(BM_ZxConvert, giga, std::string_view("256x192x4 Giga"))->Apply(V1Arguments);
BENCHMARK_CAPTURE(BM_ZxConvert, multigiga_8x1, std::string_view("256x192x4 MultiGiga 8x1"))->Apply(V1Arguments);
