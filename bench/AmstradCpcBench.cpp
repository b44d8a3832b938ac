// The Amstrad CPC two-frame conversions of a photo (fruits.jpg scaled by nearest neighbour) on one and two
// processors: "B0 192x272x8" (the pair histogram over the 27 colours and its choice of 16 inks, then the
// flicker conversion; the histogram alone beside it) and "B1 384x272x4" (4 inks quantised, then the
// flicker conversion).  Both should stay well below 100 ms on two processors.  Items are picture pixels.
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPlatformAmstradCPC.h"
#include "PxSavePlatformAmstradCPC.h"
#include "WriterBench.h"

namespace {

const TBitmap32 &Photo(int32_t AWidth) {
  static const TBitmap32 narrow = LoadScaledBenchPicture("fruits.jpg", 192, 272);
  static const TBitmap32 wide = LoadScaledBenchPicture("fruits.jpg", 384, 272);
  return AWidth == 192 ? narrow : wide;
}

// Argument: processors.
void BM_AmstradCpcB0(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformAmstradCPC, "Amstrad CPC", "B0 192x272x8");
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  RunBenchConversion(state, engine, Photo(192), [](TPxDestEngineOptions &) {});
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

// The ink step of the conversion above: the picture dithered onto the 729 pair mixes and counted.
void BM_AmstradCpcB0Histogram(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformAmstradCPC, "Amstrad CPC", "B0 192x272x8");
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  TPxPalette256 hardware;
  FillAmstradCpcPalette(hardware, ptCPCGateArray);
  auto options = engine.CreateOptions();
  const TPxImage image(Photo(192));
  TCpcPairHistogram histogram;
  for (auto _ : state) {
    BuildCpcPairHistogram(nullptr, *options, image, hardware, histogram);
    benchmark::DoNotOptimize(histogram[0][0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 192 * 272);
  SetProcessorCount(0);
}

void BM_AmstradCpcB1(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformAmstradCPC, "Amstrad CPC", "B1 384x272x4");
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  RunBenchConversion(state, engine, Photo(384), [](TPxDestEngineOptions &) {});
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_AmstradCpcB0)->ArgName("cpus")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AmstradCpcB0Histogram)->ArgName("cpus")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AmstradCpcB1)->ArgName("cpus")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
