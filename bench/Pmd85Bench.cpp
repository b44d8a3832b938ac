// The PMD 85 conversions of a 288 x 256 photo (fruits.jpg scaled by nearest neighbour): "288x256x2" with
// the "Color RGB (PMD 85-3)" palette (cells of 6 x 1 pixels, 9 candidates) and "288x256x2 ColorAce" (cells
// of 6 x 2, 15 candidates), cell methods V1 and V2, on one, two and all processors.  Items are picture
// pixels.  A preview should take under 40 ms on two cores.
#include "PxPaletteType.h"
#include "PxSavePlatformPMD85.h"
#include "WriterBench.h"

namespace {

void BM_Pmd85Convert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformPMD85, "PMD 85", "288x256x2");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 288, 256);
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, engine, photo, [&](TPxDestEngineOptions &AOptions) {
    TPxOptionsUpdate update(AOptions);
    AOptions.SetPaletteType(ptPMD85E);
    AOptions.SetCellMethod(static_cast<TPxCellMethod>(state.range(0)));
  });
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

void BM_Pmd85ColorAceConvert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformPMD85, "PMD 85", "288x256x2 ColorAce");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 288, 256);
  RunCellModeBenchmark(state, engine, photo);
}

} // namespace

BENCHMARK(BM_Pmd85Convert)->Apply(CellModeArguments);
BENCHMARK(BM_Pmd85ColorAceConvert)->Apply(CellModeArguments);
