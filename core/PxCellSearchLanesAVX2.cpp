// The group trials of four lanes, in AVX2 registers.
#include "PxCellSearchLanes.h"

#if PX_SIMD_X86

namespace pxcell {

namespace {

// Flattened: every call in it inlined, Quotient's fused operations included.
template <int K, int NC>
__attribute__((target("avx2,fma"), flatten)) void QuadTrial(const TGroupArgs &A, TGroupResult &AOut) {
  GroupTrialBody<K, TLanes<4>, NC>(A, AOut);
}

} // namespace

constexpr TGroupTrialFn QuadTrials[2][PxKernelCount] = {PX_GROUP_TRIALS(QuadTrial, 2), PX_GROUP_TRIALS(QuadTrial, 4)};

} // namespace pxcell

#endif // PX_SIMD_X86
