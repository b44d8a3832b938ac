// The Scorpion GMX conversions of a photo (fruits.jpg scaled by nearest neighbour to 640 x 200 and
// 160 x 200) with their defaults ("Сolor", cells of 8 x 1 or 2 x 1 over the 16 ZX colours), cell methods V1
// and V2, on one, two and all processors.  Items are picture pixels.  A preview should take under 60 ms on
// two cores.
#include "WriterBench.h"

#include "PxSavePlatformScorpionGMX.h"

namespace {

void BM_ScorpionGMX640(benchmark::State &state) {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 640, 200);
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformScorpionGMX, "Scorpion GMX", "640x200x4");
  RunCellModeBenchmark(state, engine, photo);
}

void BM_ScorpionGMX160(benchmark::State &state) {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 160, 200);
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformScorpionGMX, "Scorpion GMX", "160x200x4");
  RunCellModeBenchmark(state, engine, photo);
}

} // namespace

BENCHMARK(BM_ScorpionGMX640)->Apply(CellModeArguments);
BENCHMARK(BM_ScorpionGMX160)->Apply(CellModeArguments);
