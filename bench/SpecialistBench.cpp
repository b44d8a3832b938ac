// The Specialist "384x256 MX" conversion in "Сolor" (16 colours, any pair in each 8 x 1 cell) of a
// 384 x 256 photo (fruits.jpg scaled by nearest neighbour), cell methods V1 and V2, on one, two and all
// processors.  Items are picture pixels.  V1 should take under 80 ms on two cores.
#include "PxSavePlatformSpecialist.h"
#include "WriterBench.h"

namespace {

void BM_SpecialistMXConvert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformSpecialist, "Specialist", "384x256 MX");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 384, 256);
  RunCellModeBenchmark(state, engine, photo);
}

} // namespace

BENCHMARK(BM_SpecialistMXConvert)->Apply(CellModeArguments);
