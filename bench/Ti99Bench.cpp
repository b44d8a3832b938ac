// The TI-99/4A conversions of a photo (fruits.jpg scaled by nearest neighbour): the TMS9918A Graphics II
// mode with cell methods V1 and V2 on one, two and all processors (a preview should take under 50 ms on
// two cores), the F18A mode with a palette per scanline (192 quantisations; aim under 300 ms) and the
// V9938 Graphics 6 mode in "Сolor".  Items are picture pixels.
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

} // namespace

BENCHMARK(BM_Ti9918AConvert)->Apply(CellModeArguments);
BENCHMARK(BM_TiF18AScanlineConvert)
    ->ArgName("cpus")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TiV9938G6Convert)->Unit(benchmark::kMillisecond)->UseRealTime();
