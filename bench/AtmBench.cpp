// The ATM Turbo "640x200x4" conversion of a 640 x 200 photo (fruits.jpg scaled by nearest neighbour): the
// 16-colour palette, cell methods V1 (136 candidates) and V2 (120), the ".grf" header and the attribute runs,
// on one, two and all processors.  Items are picture pixels.  A preview should take under 100 ms on two
// cores.
#include "PxSavePlatformATMTurbo.h"
#include "WriterBench.h"

namespace {

void BM_AtmMultiColorConvert(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformATMTurbo, "ATM Turbo", "640x200x4");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 640, 200);
  RunCellModeBenchmark(state, engine, photo);
}

} // namespace

BENCHMARK(BM_AtmMultiColorConvert)->Apply(CellModeArguments);
