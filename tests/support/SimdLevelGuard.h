// Sets the level of the vector code (PxSimdLevel) for a scope: tests that run every variant the processor
// executes in one process and hold each to the plain path's results.  The level before comes back when the guard
// ends, also when the test fails or raises.  Set it while no conversion runs.
#pragma once

#include "PxSimd.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class TSimdLevelGuard {
public:
  TSimdLevelGuard() : FBefore(PxSimdLevel()) {}
  explicit TSimdLevelGuard(TPxSimdLevel ALevel) : FBefore(PxSetSimdLevel(ALevel)) {}
  ~TSimdLevelGuard() { PxSetSimdLevel(FBefore); }
  TSimdLevelGuard(const TSimdLevelGuard &) = delete;
  TSimdLevelGuard &operator=(const TSimdLevelGuard &) = delete;

  // Changes the level while the guard lives.
  void Set(TPxSimdLevel ALevel) { PxSetSimdLevel(ALevel); }

private:
  TPxSimdLevel FBefore;
};

// The variants a test compares, the plain path first: every level the processor executes, up to the one
// PIXTREL_SIMD asks for (all of them when it is unset; the plain path alone when CI runs the suites again with
// PIXTREL_SIMD=off).
inline std::vector<TPxSimdLevel> TestedSimdLevels() {
  const TPxSimdLevel most = PxSimdLevelOf(std::getenv("PIXTREL_SIMD"), PxProcessorSimdLevel());
  std::vector<TPxSimdLevel> levels;
  for (int l = 0; l <= static_cast<int>(most); ++l)
    levels.push_back(static_cast<TPxSimdLevel>(l));
  return levels;
}

// Runs ATest at every level of TestedSimdLevels, the plain path first, each level named in the failures it
// reports; stops at the first fatal failure.  A test whose expectations hold for the plain path's results (a
// reference computed plainly, recorded results) so holds every variant to them.
inline void AtEverySimdLevel(const std::function<void()> &ATest) {
  TSimdLevelGuard guard;
  for (const TPxSimdLevel level : TestedSimdLevels()) {
    guard.Set(level);
    SCOPED_TRACE(std::string("vector code ") + PxSimdLevelName(level));
    ATest();
    if (::testing::Test::HasFatalFailure())
      return;
  }
}
