// The Profi "512x240x4" conversion of a 512 x 240 photo (fruits.jpg scaled by nearest neighbour) with its
// defaults ("16 from 256 colors", "Сolor": 16 colours quantised from the 256, then cells of 8 x 1 with
// their 136 candidates), cell methods V1 and V2, on one, two and all processors; and the quantisation
// alone, its share of the whole.  Items are picture pixels.  A preview should take under 150 ms on two
// cores.
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPlatformProfi.h"
#include "PxSavePlatformProfi.h"
#include "WriterBench.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 512, 240);
  return photo;
}

void BM_ProfiConvert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformProfi, "Profi", "512x240x4");
  RunCellModeBenchmark(state, engine, Photo());
}

// The working palette of 16 of the 256 colours for the picture, as the conversion makes it first.  Counter
// "faults": pages faulted in per iteration, one quantisation having run before.
void BM_ProfiQuantize(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformProfi, "Profi", "512x240x4");
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  TPxPalette256 profi;
  FillProfi256Palette(profi);
  const auto quantize = [&] {
    auto options = engine.CreateOptions();
    TPxImage image(Photo());
    TPxDestEngineClass::QuantizePalette(nullptr, image, profi, ProfiGrfPaletteEntries, *options);
    benchmark::DoNotOptimize(options->GetPalette().GetCount());
  };
  quantize();
  const int64_t faults = PageFaultCount();
  for (auto _ : state)
    quantize();
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(PageFaultCount() - faults), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(int64_t(state.iterations()) * Photo().Width() * Photo().Height());
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_ProfiConvert)->Apply(CellModeArguments);
BENCHMARK(BM_ProfiQuantize)->ArgName("cpus")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
