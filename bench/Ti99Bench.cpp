// The TI-99/4A conversions of a photo (fruits.jpg scaled by nearest neighbour): the TMS9918A Graphics II
// mode with cell methods V1 and V2 on one, two and all processors (a preview should take under 50 ms on
// two cores), the F18A mode with a palette per scanline (192 quantisations; aim under 300 ms) and the
// V9938 Graphics 6 mode in "Сolor".  The MSX modes on the same chip: SCREEN 2 and SCREEN 4 with both cell
// methods, and SCREEN 4's palette search (16 of the V9938's 512 colours) alone.  Items are picture pixels.
#include "PxImage.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxSavePlatformMSX.h"
#include "PxSavePlatformTI99.h"
#include "WriterBench.h"

namespace {

const TPxDestEngineClass &Ti99Mode(std::string_view AMode) {
  return BenchMode(RegisterPlatformTI99, "TI-99/4A", AMode);
}

void BM_Ti9918AConvert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = Ti99Mode("9918A 256x192x4");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  RunCellModeBenchmark(state, engine, photo);
}

void BM_TiF18AScanlineConvert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = Ti99Mode("F18A 256x192x4 Scanline");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, engine, photo, [](TPxDestEngineOptions &) {});
  SetProcessorCount(0);
}

void BM_TiV9938G6Convert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = Ti99Mode("V9938 512x212x4 G6");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 512, 212);
  RunBenchConversion(state, engine, photo, [](TPxDestEngineOptions &) {});
}

const TPxDestEngineClass &MsxMode(std::string_view AMode) {
  return BenchMode(RegisterPlatformMSX, "MSX", AMode);
}

void BM_MsxScreen2Convert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = MsxMode("2 256x192x4");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  RunCellModeBenchmark(state, engine, photo);
}

void BM_MsxScreen4Convert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = MsxMode("4 256x192x4");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  RunCellModeBenchmark(state, engine, photo);
}

void BM_MsxScreen4PaletteSearch(benchmark::State &state) {
  static const TPxDestEngineClass &engine = MsxMode("4 256x192x4");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  const std::unique_ptr<TPxPaletteRGB> model = TPxPaletteRGB::CreateFromType(ptMSX9938, false);
  for (auto _ : state) {
    auto options = engine.CreateOptions();
    TPxImage image(photo);
    TPxDestEngineClass::QuantizePalette(nullptr, image, *model, 16, *options);
    benchmark::DoNotOptimize(options->GetPalette().GetCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * photo.Width() * photo.Height());
}

} // namespace

BENCHMARK(BM_Ti9918AConvert)->Apply(CellModeArguments);
BENCHMARK(BM_MsxScreen2Convert)->Apply(CellModeArguments);
BENCHMARK(BM_MsxScreen4Convert)->Apply(CellModeArguments);
BENCHMARK(BM_MsxScreen4PaletteSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiF18AScanlineConvert)
    ->ArgName("cpus")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TiV9938G6Convert)->Unit(benchmark::kMillisecond)->UseRealTime();
