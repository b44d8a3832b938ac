// The ZX Spectrum "256x192x4" conversion of a 256 x 192 photo (fruits.jpg scaled by nearest neighbour),
// cell methods V1 and V2, on one processor and on all; the two-frame "256x192x4 Giga" and "MultiGiga 8x1"
// with V1.  Items are picture pixels.  The preview must feel live: a conversion should take well under
// 100 ms on two cores ("MultiGiga 8x1" under 200 ms).  BM_GigascreenList builds the two-frame
// candidate list of colour usage 0 (items: candidates); run it alone for its peak memory.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxProgress.h"
#include "PxSavePlatformZxSpectrum.h"
#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxStreams.h"
#include "PxThreadJob.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = [] {
    const TBitmap32 full = LoadBenchPicture("fruits.jpg");
    TBitmap32 small(256, 192);
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 256; ++x)
        small.SetPixel(x, y, full.Pixel(x * full.Width() / 256, y * full.Height() / 192));
    return small;
  }();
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
  const TPxDestEngineClass &engine = Engine(AMode);
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  for (auto _ : state) {
    auto options = engine.CreateOptions();
    options->SetCellMethod(static_cast<TPxCellMethod>(state.range(0)));
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = engine.Convert(nullptr, Photo(), nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  }
  SetProcessorCount(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 192);
  ReportPeakMemory(state);
}

void Arguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"method", "cpus"});
  for (int method : {0, 1})
    for (int cpus : {1, 2, 0})
      ABench->Args({method, cpus});
  ABench->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The two-frame modes convert with method V1 only.
void V1Arguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"method", "cpus"});
  for (int cpus : {1, 2, 0})
    ABench->Args({0, cpus});
  ABench->Unit(benchmark::kMillisecond)->UseRealTime();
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
BENCHMARK_CAPTURE(BM_ZxConvert, standard, std::string_view("256x192x4"))->Apply(Arguments);
BENCHMARK_CAPTURE(BM_ZxConvert, multicolor_8x1, std::string_view("256x192x4 Multicolor 8x1"))->Apply(Arguments);
// Colour usage 0: 1,475 two-frame candidates per cell; ".mg1" also walks 3,072 cells of 8 x 1.
BENCHMARK_CAPTURE(BM_ZxConvert, giga, std::string_view("256x192x4 Giga"))->Apply(V1Arguments);
BENCHMARK_CAPTURE(BM_ZxConvert, multigiga_8x1, std::string_view("256x192x4 MultiGiga 8x1"))->Apply(V1Arguments);
