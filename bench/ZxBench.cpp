// The ZX Spectrum "256x192x4" conversion of a 256 x 192 photo (fruits.jpg scaled by nearest neighbour),
// cell methods V1 and V2, on one processor and on all; the two-frame "256x192x4 Giga" and "MultiGiga 8x1"
// with V1.  Items are picture pixels.  The preview must feel live: a conversion should take well under
// 100 ms on two cores (every two-frame mode too: "MultiGiga 8x4" and "8x2" search 1,475 candidates for
// cells of 32 and 16 pixels).  BM_GigascreenList builds the two-frame
// candidate list of colour usage 0 (items: candidates); run it alone for its peak memory.  The interlaced
// "256x384x4 Interlaced v2" ("Mixed": re-encoding and the neighbour test) and "ZX Spectrum Next" with the
// 9-bit palette (256 of 512 colours quantised) should also stay under 100 ms on two cores, the tricolor
// planes under 20 ms.
#include <benchmark/benchmark.h>

#include "PxSavePlatformZxSpectrum.h"
#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxSavePlatformZxSpectrumNext.h"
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

// Arguments: cell method (0 V1, 1 V2), processors (0: all), warm or cold.  The two-frame modes convert
// with method V1 only.
void BM_ZxConvert(benchmark::State &state, std::string_view AMode) {
  RunCellModeBenchmark(state, Engine(AMode), Photo());
}

// "256x384x4 Interlaced v2" in style "Mixed", on state.range(0) processors (0: all).
void BM_ZxInterlacedV2(benchmark::State &state) {
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, Engine("256x384x4 Interlaced v2"), Photo(),
                     [](TPxDestEngineOptions &AOptions) { AOptions.SetFlickerStyle(TPxFlickerStyle::Mixed); });
  SetProcessorCount(0);
}

// "256x192x3 Tricolor": one nearest colour of eight and its diffusion per pixel.
void BM_ZxTricolor(benchmark::State &state) {
  RunBenchConversion(state, Engine("256x192x3 Tricolor"), Photo(), [](TPxDestEngineOptions &) {});
}

// "ZX Spectrum Next" "256x192x8", 9-bit palette, "Сolor": 256 colours quantised from the 512, on
// state.range(0) processors (0: all).
void BM_ZxNext(benchmark::State &state) {
  static const TPxDestEngineClass &next = BenchMode(RegisterPlatformZxSpectrumNext, "ZX Spectrum Next", "256x192x8");
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, next, Photo(), [](TPxDestEngineOptions &) {});
  SetProcessorCount(0);
}

void CpuArguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgName("cpus")
      ->Arg(1)
      ->Arg(2)
      ->Arg(0)
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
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
BENCHMARK_CAPTURE(BM_ZxConvert, giga, std::string_view("256x192x4 Giga"))->Apply(V1ModeArguments);
BENCHMARK_CAPTURE(BM_ZxConvert, multigiga_8x4, std::string_view("256x192x4 MultiGiga 8x4"))->Apply(V1ModeArguments);
BENCHMARK_CAPTURE(BM_ZxConvert, multigiga_8x2, std::string_view("256x192x4 MultiGiga 8x2"))->Apply(V1ModeArguments);
BENCHMARK_CAPTURE(BM_ZxConvert, multigiga_8x1, std::string_view("256x192x4 MultiGiga 8x1"))->Apply(V1ModeArguments);
BENCHMARK(BM_ZxInterlacedV2)->Apply(CpuArguments);
BENCHMARK(BM_ZxTricolor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZxNext)->Apply(CpuArguments);
