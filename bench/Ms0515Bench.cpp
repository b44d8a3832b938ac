// The Elektronika MC 0515 "320x200x4" conversion of a 320 x 200 photo (fruits.jpg scaled by nearest
// neighbour): 8000 attribute cells of 8 x 1 pixels, cell methods V1 and V2, on one processor and on two.
// Items are picture pixels.  A conversion should take under 60 ms on two cores.
#include <benchmark/benchmark.h>

#include "ConvertBench.h"
#include "PxSavePlatformElectronikaMS0515.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = ScaledBenchPicture("fruits.jpg", 320, 200);
  return photo;
}

const TPxDestEngineClass &Engine() {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformElectronikaMS0515(result);
    return result;
  }();
  return *list.FindEngine("Elektronika MC 0515", "320x200x4");
}

// Arguments: cell method (0 V1, 1 V2), processors (0: all).
void BM_Ms0515Convert(benchmark::State &state) {
  const auto method = static_cast<TPxCellMethod>(state.range(0));
  BenchConvert(state, Engine(), Photo(), state.range(1),
               [&](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); });
}

} // namespace

BENCHMARK(BM_Ms0515Convert)->Apply(CellMethodArguments);
