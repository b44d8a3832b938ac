// The ULAplus conversions of a 256 x 192 photo (fruits.jpg scaled by nearest neighbour), on one processor,
// two and all.  Items are picture pixels.  "Color (17 colors)" (8x8) should stay well under 100 ms on two
// cores; "Color (64 colors, slow)" under 1 s (8x8) and 3 s (8x1).  The slow mode's two stages are also
// measured apart: the counting pass (every single colour and pair of up to 64 colours in every cell) and
// the clustering of the used candidates into four CLUTs.
#include <benchmark/benchmark.h>

#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformZxSpectrumUlaPlus.h"
#include "PxProgress.h"
#include "PxSavePlatformZxSpectrumUlaPlusModes.h"
#include "PxSavePlatformZxSpectrumUlaPlusQuantization.h"
#include "WriterBench.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  return photo;
}

const TPxDestEngineClass &Engine(std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformZxSpectrumUlaPlus(result);
    return result;
  }();
  return *list.FindEngine("ZX Spectrum UlaPlus", AMode);
}

// Arguments: palette mode, processors (0: all).
void BM_UlaPlusConvert(benchmark::State &state, std::string_view AMode) {
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, Engine(AMode), Photo(), [&](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(static_cast<TPxPaletteMode>(state.range(0)));
  });
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

void ConvertArguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"mode", "cpus"})->ArgsProduct({{10, 12}, {1, 2, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The slow mode's stages on the photo.  Argument: cell height; processors (0: all).
struct TStages {
  std::unique_ptr<TPxDestEngineOptions> Options;
  TPxPalette256 Full;
  std::unique_ptr<TPxULAPlusImage> Image;
};

std::unique_ptr<TStages> PrepareStages(int32_t ACellHeight) {
  auto stages = std::make_unique<TStages>();
  stages->Options = Engine(ACellHeight == 8 ? "256x192x8 (8x8)" : "256x192x8 (8x1)").CreateOptions();
  stages->Options->SetPaletteMode(TPxPaletteMode::Color64);
  FillUlaPlusPalette(stages->Full, ptV11);
  stages->Image = std::make_unique<TPxULAPlusImage>(8, ACellHeight, Photo());
  PrepareQuantizationPalette(nullptr, *stages->Image, stages->Full, *stages->Options);
  return stages;
}

void BM_UlaPlusCountingPass(benchmark::State &state) {
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  auto stages = PrepareStages(static_cast<int32_t>(state.range(0)));
  int64_t used = 0;
  for (auto _ : state) {
    TPxULAPlusQuantizationImage counting(8, static_cast<int32_t>(state.range(0)), Photo());
    counting.Convert(nullptr, *stages->Options, nullptr, nullptr);
    used = static_cast<int64_t>(counting.Candidates()->Used().size());
  }
  SetProcessorCount(0);
  state.counters["candidates"] = static_cast<double>(used);
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 192);
}

void BM_UlaPlusClustering(benchmark::State &state) {
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  auto stages = PrepareStages(static_cast<int32_t>(state.range(0)));
  TPxULAPlusQuantizationImage counting(8, static_cast<int32_t>(state.range(0)), Photo());
  counting.Convert(nullptr, *stages->Options, nullptr, nullptr);
  const std::vector<TPxULAPlusColor *> &used = counting.Candidates()->Used();
  for (auto _ : state) {
    TPxPalette256 working;
    TPxULAPlusQuantization quantization(nullptr, stages->Full, used);
    quantization.Run(working);
    benchmark::DoNotOptimize(&working);
  }
  SetProcessorCount(0);
  state.counters["candidates"] = static_cast<double>(used.size());
}

// The clustering at its largest: every single colour and pair of 64 colours drew pixels (2080
// candidates, the pool's steps in use).  Argument: processors (0: all).
void BM_UlaPlusClusteringAllCandidates(benchmark::State &state) {
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  TPxPalette256 colors, full;
  for (int32_t i = 0; i < 64; ++i)
    colors.AddStdRGB(UlaPlusColorToRgb(static_cast<uint8_t>((i * 97 + 13) & 0xFF), ptV11));
  FillUlaPlusPalette(full, ptV11);
  TPxULAPlusPreparePaletteList list(colors);
  for (int32_t i = 0; i < list.Count(); ++i) {
    auto &color = static_cast<TPxULAPlusColor &>(list.GetPalette(i));
    color.Count1 = 1 + (i * 37) % 101;
    color.Count2 = color.Single() ? 0 : 1 + (i * 53) % 89;
  }
  list.RemoveUnused();
  for (auto _ : state) {
    TPxPalette256 working;
    TPxULAPlusQuantization quantization(nullptr, full, list.Used());
    quantization.Run(working);
    benchmark::DoNotOptimize(&working);
  }
  SetProcessorCount(0);
  state.counters["candidates"] = static_cast<double>(list.Used().size());
}

void StageArguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"cellheight", "cpus"});
  for (int cellHeight : {8, 1})
    for (int cpus : {1, 2, 0})
      ABench->Args({cellHeight, cpus});
  ABench->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK_CAPTURE(BM_UlaPlusConvert, cells_8x8, std::string_view("256x192x8 (8x8)"))->Apply(ConvertArguments);
BENCHMARK_CAPTURE(BM_UlaPlusConvert, cells_8x1, std::string_view("256x192x8 (8x1)"))->Apply(ConvertArguments);
BENCHMARK(BM_UlaPlusCountingPass)->Apply(StageArguments);
BENCHMARK(BM_UlaPlusClustering)->Apply(StageArguments);
BENCHMARK(BM_UlaPlusClusteringAllCandidates)
    ->ArgName("cpus")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
