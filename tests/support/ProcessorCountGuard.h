// Sets the job pool's processor count for a scope (tests that compare serial and parallel runs); the
// machine's count comes back when the guard ends, also when the test fails or raises.  Set it while no
// parallel step runs.
#pragma once

#include "PxThreadJob.h"

#include <cstdint>

class TProcessorCountGuard {
public:
  explicit TProcessorCountGuard(int32_t ACount = 0) { SetProcessorCount(ACount); }
  ~TProcessorCountGuard() { SetProcessorCount(0); }
  TProcessorCountGuard(const TProcessorCountGuard &) = delete;
  TProcessorCountGuard &operator=(const TProcessorCountGuard &) = delete;

  // Changes the count while the guard lives.
  void Set(int32_t ACount) { SetProcessorCount(ACount); }
};
