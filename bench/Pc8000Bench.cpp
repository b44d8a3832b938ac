// The PC8000 "256x192x4" conversion of a 256 x 192 photo (fruits.jpg scaled by nearest neighbour), cell
// methods V1 and V2, on one, two and all processors.  Items are picture pixels.  A preview should take
// under 40 ms on two cores.
#include "PxSavePlatformPC8000.h"
#include "WriterBench.h"

namespace {

void BM_Pc8000Convert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformPC8000, "PC8000", "256x192x4");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  RunCellModeBenchmark(state, engine, photo);
}

} // namespace

BENCHMARK(BM_Pc8000Convert)->Apply(CellModeArguments);
