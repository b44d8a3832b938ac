// Internal to the candidate search's sources (PxCellSearch*.cpp): what the plain trial, the lane trials, the
// bounds and the searches share.
#pragma once

#include "PxCellSearch.h"
#include "PxDitherKernels.h"
#include "PxSimd.h"
#include "SysUtils.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pxcell {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Nearest entry by linear RGB, as TPxNearestTable::Find answers: the first least ((dR dR) + (dG dG)) +
// (dB dB), NaN never winning.  NClass: 1 to 4 for that many entries (the loop unrolled), 0 for any count.
template <int NClass> inline int Nearest(const TEntry *E, int32_t N, double R, double G, double B) {
  if constexpr (NClass == 1) {
    return 0;
  } else if constexpr (NClass == 2) {
    double r0 = R - E[0].R, g0 = G - E[0].G, b0 = B - E[0].B;
    double r1 = R - E[1].R, g1 = G - E[1].G, b1 = B - E[1].B;
    double d0 = r0 * r0 + g0 * g0 + b0 * b0;
    double d1 = r1 * r1 + g1 * g1 + b1 * b1;
    double best = d0 < Infinity ? d0 : Infinity;
    return d1 < best ? 1 : 0;
  } else {
    int k = 0;
    double best = Infinity;
    for (int32_t i = 0; i < (NClass ? NClass : N); ++i) {
      double r = R - E[i].R, g = G - E[i].G, b = B - E[i].B;
      double d = r * r + g * g + b * b;
      if (d < best) {
        best = d;
        k = i;
      }
    }
    return k;
  }
}

// Nearest entry by luminance, as TPxPalette256::IndexOfNearestLuminance answers: 0 below two entries,
// else the first least |luminance - L|.
template <int NClass> inline int NearestLum(const TEntry *E, int32_t N, double L) {
  if constexpr (NClass == 1) {
    return 0;
  } else {
    if (NClass == 0 && N < 2)
      return 0;
    int k = 0;
    double best = std::fabs(E[0].Lum - L);
    for (int32_t i = 1; i < (NClass ? NClass : N); ++i) {
      double d = std::fabs(E[i].Lum - L);
      if (d < best) {
        best = d;
        k = i;
      }
    }
    return k;
  }
}

// The kernels' divisors are whole numbers.
constexpr bool IsPowerOfTwo(double AValue) {
  return AValue >= 1 && AValue == static_cast<uint32_t>(AValue) && std::has_single_bit(static_cast<uint32_t>(AValue));
}

// The arguments of a group trial, as plain values: per colour and lane the colour's channels (a candidate of
// fewer colours than the trial's 2 or 4 repeats its last one: the nearest of equal entries is the first,
// as the search over its own entries answers) and per lane the two stop values.
struct TGroupArgs {
  static constexpr int MaxLanes = 4;
  static constexpr int MaxColors = TTrial::MaxGroupColors;
  const TTrialSettings *Settings;
  const TCellInput *Input;
  double ER[MaxColors][MaxLanes], EG[MaxColors][MaxLanes], EB[MaxColors][MaxLanes];
  double StopAbove[MaxLanes], StopFrom[MaxLanes];
  // Scratch of (W + 2) x (H + 2) lane records, suitably aligned.
  void *S;
};

// What a group trial answers per lane: whether it was stopped, else its score and which of its colours it
// chose (bit j: colour j for some pixel), from which its colour range follows.
struct TGroupResult {
  bool Stopped[TGroupArgs::MaxLanes];
  double Score[TGroupArgs::MaxLanes];
  uint8_t Used[TGroupArgs::MaxLanes];
  // Some quotient may differ from the division's (ReciprocalQuotients): the caller tries the lanes one by
  // one instead.
  bool Inexact;
};

// A group trial of one kernel and colour count.  The tables, per colour count (0: 2 colours, 1: 4) and kernel,
// live in the sources compiled for their lanes (PxCellSearchLanes*.cpp): two lanes in SSE2 registers, four in AVX2
// registers (with FMA, Quotient), four with the registers of AVX-512 (x86 only).
using TGroupTrialFn = void (*)(const TGroupArgs &, TGroupResult &);
extern const TGroupTrialFn PairTrials[2][PxKernelCount];
#if PX_SIMD_X86
extern const TGroupTrialFn QuadTrials[2][PxKernelCount];
extern const TGroupTrialFn EvexQuadTrials[2][PxKernelCount];
#endif

// Whether the bounds sum four distances a step (AVX2): the level of the vector code allows it (dispatch point
// spCellBounds).
inline bool AVX2Bounds() {
  return PxSimdLevelAt(TPxSimdPoint::spCellBounds) >= TPxSimdLevel::slAVX2;
}

// The range of the chosen colours, extended pixel by pixel from (1, 1, 1) and (0, 0, 0).
inline TPxLinRGBColor ChosenRange(const TEntry *E, const uint16_t *AChosen, size_t ACount) {
  TPxLinRGBColor lo{1, 1, 1}, hi{0, 0, 0};
  for (size_t i = 0; i < ACount; ++i) {
    const TEntry &e = E[AChosen[i]];
    // As TPxLinRGBColor::ExtendBounds: a bound moves only for a strictly smaller or larger value.
    if (lo.R > e.R)
      lo.R = e.R;
    if (lo.G > e.G)
      lo.G = e.G;
    if (lo.B > e.B)
      lo.B = e.B;
    if (hi.R < e.R)
      hi.R = e.R;
    if (hi.G < e.G)
      hi.G = e.G;
    if (hi.B < e.B)
      hi.B = e.B;
  }
  return {hi.R - lo.R, hi.G - lo.G, hi.B - lo.B};
}

// The running cell error above which a trial stops: the bound's score, or the shared minimum when lower.
inline double StopAboveOf(const TBound &ABound) {
  double above = ABound.Score;
  if (ABound.Shared) {
    double shared = ABound.Shared->load(std::memory_order_relaxed);
    if (shared < above || above != above)
      above = shared;
  }
  return above;
}

// The running cell error from which a trial of ACand stops: a later candidate cannot win on equal scores.
inline double StopFromOf(const TBound &ABound, int32_t ACand) {
  return ABound.Index >= 0 && ACand > ABound.Index ? ABound.Score : NaN;
}

} // namespace pxcell
