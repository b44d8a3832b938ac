// The BK-0011 colour modes with "Auto": sixteen palettes (or their two-frame mix palettes) tried on a
// 256 x 256 photo (fruits.jpg scaled by nearest neighbour), the best one then written; on one processor and
// on two (the search's jobs).  Items are picture pixels.  The preview must feel live: a conversion should
// take under 60 ms on two cores.
#include <benchmark/benchmark.h>

#include "ConvertBench.h"
#include "PxSavePlatformBK0010.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = ScaledBenchPicture("fruits.jpg", 256, 256);
  return photo;
}

const TPxDestEngineClass &Engine(std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformBK0010(result);
    return result;
  }();
  return *list.FindEngine("BK-0011", AMode);
}

// Argument: processors (0: all).
void BM_BkAuto(benchmark::State &state, std::string_view AMode) {
  BenchConvert(state, Engine(AMode), Photo(), state.range(0));
}

void Arguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgName("cpus");
  for (int cpus : {1, 2, 0})
    ABench->Arg(cpus);
  ABench->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK_CAPTURE(BM_BkAuto, colour, std::string_view("256x256x2"))->Apply(Arguments);
BENCHMARK_CAPTURE(BM_BkAuto, gigascreen, std::string_view("256x256x4 Gigascreen"))->Apply(Arguments);
