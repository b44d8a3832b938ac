// The Elektronika MC 0515 "320x200x4" conversion of a 320 x 200 photo (fruits.jpg scaled by nearest
// neighbour): 8000 attribute cells of 8 x 1 pixels, cell methods V1 and V2, on one, two and all
// processors.  Items are picture pixels.  A conversion should take under 60 ms on two cores.
#include "PxSavePlatformElectronikaMS0515.h"
#include "WriterBench.h"

namespace {

void BM_Ms0515Convert(benchmark::State &state) {
  static const TPxDestEngineClass &engine =
      BenchMode(RegisterPlatformElectronikaMS0515, "Elektronika MC 0515", "320x200x4");
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 320, 200);
  RunCellModeBenchmark(state, engine, photo);
}

} // namespace

BENCHMARK(BM_Ms0515Convert)->Apply(CellModeArguments);
