// Cost of one run of the job pool: the cell search starts one run per cell, hundreds per conversion,
// so the hand-over itself must stay cheap.  Jobs do nothing; the figure is the pool's own overhead.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxThreadJob.h"

namespace {

class TEmptyJob : public TPxJob {
public:
  void Execute() override { benchmark::ClobberMemory(); }
};

// One run of N empty jobs on a list built beforehand.
void BM_RunEmptyJobs(benchmark::State &state) {
  const auto count = static_cast<int32_t>(state.range(0));
  TPxJobList list;
  for (int32_t i = 0; i < count; ++i)
    list.Add<TEmptyJob>();
  std::atomic<uint8_t> cancel{0};
  list.Run(&cancel); // the pool's threads exist before timing starts
  for (auto _ : state)
    list.Run(&cancel);
  state.counters["runs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  ReportPeakMemory(state);
}
BENCHMARK(BM_RunEmptyJobs)->Arg(1)->Arg(2)->Arg(8)->Arg(64)->UseRealTime();

// The whole parallel step as callers write it: build the list of N jobs, run it, free it.
void BM_BuildRunFreeEmptyJobs(benchmark::State &state) {
  const auto count = static_cast<int32_t>(state.range(0));
  std::atomic<uint8_t> cancel{0};
  for (auto _ : state) {
    TPxJobList list;
    for (int32_t i = 0; i < count; ++i)
      list.Add<TEmptyJob>();
    list.Run(&cancel);
  }
  state.counters["runs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  ReportPeakMemory(state);
}
BENCHMARK(BM_BuildRunFreeEmptyJobs)->Arg(1)->Arg(2)->Arg(8)->Arg(64)->UseRealTime();

} // namespace
