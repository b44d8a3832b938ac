// The BK-0011 colour modes with "Auto": sixteen palettes (or their two-frame mix palettes) tried on a
// 256 x 256 photo (fruits.jpg scaled by nearest neighbour), the best one then written; on one, two and all
// processors (the search's jobs).  Items are picture pixels.  A conversion should take under 60 ms on two
// cores.
#include "PxSavePlatformBK0010.h"
#include "WriterBench.h"

namespace {

const TPxDestEngineClass &Mode(std::string_view AMode) {
  static const TPxDestEngineClass &colour = BenchMode(RegisterPlatformBK0010, "BK-0011", "256x256x2");
  static const TPxDestEngineClass &gigascreen = BenchMode(RegisterPlatformBK0010, "BK-0011", "256x256x4 Gigascreen");
  return AMode == colour.ModeName() ? colour : gigascreen;
}

// Argument: processors (0: all).
void BM_BkAuto(benchmark::State &state, std::string_view AMode) {
  const TPxDestEngineClass &engine = Mode(AMode);
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 256);
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, engine, photo, [](TPxDestEngineOptions &) {});
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

void Arguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgName("cpus")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK_CAPTURE(BM_BkAuto, colour, std::string_view("256x256x2"))->Apply(Arguments);
BENCHMARK_CAPTURE(BM_BkAuto, gigascreen, std::string_view("256x256x4 Gigascreen"))->Apply(Arguments);
