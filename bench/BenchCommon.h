// Helpers shared by the benchmark programs.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

// Adds the process's peak resident memory so far (MiB) to the benchmark's counters.
inline void ReportPeakMemory(benchmark::State &state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
