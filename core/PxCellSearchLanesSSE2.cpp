// The group trials of two lanes, in SSE2 registers.
#include "PxCellSearchLanes.h"

namespace pxcell {

namespace {

// Two lanes, of NC colours.
template <int K, int NC> void PairTrial(const TGroupArgs &A, TGroupResult &AOut) {
  GroupTrialBody<K, TLanes<2>, NC>(A, AOut);
}

} // namespace

constexpr TGroupTrialFn PairTrials[2][PxKernelCount] = {PX_GROUP_TRIALS(PairTrial, 2), PX_GROUP_TRIALS(PairTrial, 4)};

} // namespace pxcell
