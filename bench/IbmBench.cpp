// The IBM PC preview modes on a photo (fruits.jpg scaled by nearest neighbour): "CGA 320x200x2" with Auto (three
// palettes tried, each a full dithering pass) and "VGA 320x200x8" (256 colours quantised out of the 6-bit
// levels), on one, two and all processors.  Items are picture pixels.
#include "PxSavePlatformIBM.h"
#include "WriterBench.h"

namespace {

void RunIbmMode(benchmark::State &state, std::string_view AMode) {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 320, 200);
  const TPxDestEngineClass &engine = BenchMode(RegisterPlatformIBM, "IBM", AMode);
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, engine, photo, [](TPxDestEngineOptions &) {});
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

void BM_CgaAutoConvert(benchmark::State &state) {
  RunIbmMode(state, "CGA 320x200x2");
}

void BM_Vga256Convert(benchmark::State &state) {
  RunIbmMode(state, "VGA 320x200x8");
}

void ProcessorArguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgNames({"cpus"})->Args({1})->Args({2})->Args({0})->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_CgaAutoConvert)->Apply(ProcessorArguments);
BENCHMARK(BM_Vga256Convert)->Apply(ProcessorArguments);
