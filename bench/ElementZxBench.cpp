// The eLeMeNt ZX conversions of a photo (fruits.jpg scaled by nearest neighbour to the mode's size): the
// two-frame "256x192x4 Giga", the overlay modes and the HRXC modes, cell methods V1 and V2, on 1, 2 and all
// processors.  Items are picture pixels.  Targets on two cores with V2: "256x192x4 Giga" under 100 ms,
// "512x192x4 HRXC KLayer" (4,096 triples, 3,072 cells) under 200 ms.  BM_GigaList builds the two-frame
// candidate list of colour usage 0 (11,664 combinations examined; target under 10 ms).
#include <benchmark/benchmark.h>

#include "PxPalette.h"
#include "PxPlatformElementZX.h"
#include "PxSavePlatformElementZX.h"
#include "WriterBench.h"

namespace {

const TBitmap32 &Photo(int32_t AWidth) {
  static const TBitmap32 narrow = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  static const TBitmap32 wide = LoadScaledBenchPicture("fruits.jpg", 512, 192);
  return AWidth == 256 ? narrow : wide;
}

void BM_ElementZxConvert(benchmark::State &state, std::string_view AMode, int32_t AWidth) {
  RunCellModeBenchmark(state, BenchMode(RegisterPlatformElementZX, "eLeMeNt ZX", AMode), Photo(AWidth));
}

void BM_GigaList(benchmark::State &state) {
  TPxPalette256 giga;
  FillElementZxGigaPalette(giga);
  giga.PrepareCaches();
  int64_t candidates = 0;
  for (auto _ : state) {
    TPxElementZXGigaPaletteList list(TPxColorUsage::DarkAndBright, false, giga);
    candidates += list.Count();
    benchmark::DoNotOptimize(&list);
  }
  state.counters["candidates"] = static_cast<double>(candidates) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_GigaList)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ElementZxConvert, giga, std::string_view("256x192x4 Giga"), 256)->Apply(CellModeArguments);
BENCHMARK_CAPTURE(BM_ElementZxConvert, klayer, std::string_view("256x192x4 KLayer"), 256)->Apply(CellModeArguments);
BENCHMARK_CAPTURE(BM_ElementZxConvert, hrc_giga, std::string_view("512x192x4 HRC Giga"), 512)->Apply(CellModeArguments);
BENCHMARK_CAPTURE(BM_ElementZxConvert, hrxc, std::string_view("512x192x4 HRXC"), 512)->Apply(CellModeArguments);
BENCHMARK_CAPTURE(BM_ElementZxConvert, hrxc_klayer, std::string_view("512x192x4 HRXC KLayer"), 512)
    ->Apply(CellModeArguments);
