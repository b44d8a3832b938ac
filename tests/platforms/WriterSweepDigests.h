// Digests (SweepDigest) of what the writer sweep's conversions gave when they were recorded: every registered
// mode on the sweep's colour picture in each palette mode it offers, and a few quantising and cell modes over
// the test pictures.  A change of any file byte or preview pixel changes the digest.  A change that is meant
// to change outputs records the digests again: run
//   PX_SWEEP_DIGESTS=/tmp/rows build/tests/writer_sweep_tests --gtest_filter='*AsStored*'
// and replace WriterSweepDigests.inc by the rows of /tmp/rows, sorted (LC_ALL=C sort).  A mode without a row
// is skipped and says so; a row whose mode is gone fails.
#pragma once

#include <cstdint>

struct TSweepDigest {
  const char *Name;
  uint64_t Digest;
};

inline constexpr TSweepDigest SweepDigests[] = {
#include "WriterSweepDigests.inc"
};
