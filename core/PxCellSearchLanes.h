// Internal to the candidate search's sources: the group trials, which try several candidates at once, one in
// each lane of a vector register.  Each source of lanes (PxCellSearchLanesSSE2.cpp, PxCellSearchLanesAVX2.cpp,
// PxCellSearchLanesAVX512.cpp) instantiates them for its own lanes only.
#pragma once

#include "PxCellSearchTrial.h"

#include <cstring>
#include <utility>
#include <vector>

#if PX_SIMD_X86
#include <immintrin.h>
#endif

namespace pxcell {

// A group trial's shares are products divided by kernel K's divisor, and a division costs the processor's
// divider many cycles, the most of any operation in a trial of 8 x 1 cells.  Four lanes divide by a divisor
// that is not a power of two (48) with the reciprocal instead: q = RN(x RN(1/D)) is within an ulp of x / D,
// the remainder r = x - qD is exact in one fused operation, and RN(q + r RN(1/D)) is within 2^-52 ulp of x / D,
// which for D = 3 * 2^k lies at least a sixth of an ulp from any rounding midpoint: the quotient is the
// division's for every finite x whose quotient is a normal number.  Below that range it may differ in its
// last place; such a value only reaches sums and squares that round it away or are themselves too small to
// square to anything but zero, so nothing a trial answers changes, and neither does a zero's sign (squared
// or compared only).  An infinite x gives NaN where the division gives infinity: the lanes choose the same
// colours either way (neither compares less than anything) but score differently, so a trial whose unstopped
// lane scored no finite number is tried lane by lane instead (TGroupResult::Inexact).
template <class V, int K>
constexpr bool ReciprocalQuotients = PX_SIMD_X86 && sizeof(V) == 32 && !IsPowerOfTwo(PxKernels[K].Divisor);

#if PX_SIMD_X86
template <int K> __attribute__((target("avx2,fma"))) inline void QuotientFma(const __m256d &AX, __m256d &AOut) {
  constexpr double D = PxKernels[K].Divisor;
  static_assert(IsPowerOfTwo(D / 3), "the rounding argument holds for 3 * 2^k");
  const __m256d y = _mm256_set1_pd(1.0 / D);
  const __m256d q = _mm256_mul_pd(AX, y);
  const __m256d r = _mm256_fnmadd_pd(q, _mm256_set1_pd(D), AX);
  AOut = _mm256_fmadd_pd(r, y, q);
}
#endif

// AOut = AX / kernel K's divisor, in the lanes of a group trial.  Not inlined into a caller without FMA;
// the four-lane trials that call it are flattened.
template <int K, class V> [[gnu::always_inline]] inline void Quotient(const V &AX, V &AOut) {
  if constexpr (ReciprocalQuotients<V, K>) {
#if PX_SIMD_X86
    __m256d out;
    QuotientFma<K>(reinterpret_cast<const __m256d &>(AX), out);
    AOut = reinterpret_cast<const V &>(out);
#endif
  } else {
    AOut = AX / PxKernels[K].Divisor;
  }
}

// AOut = AError * AWeight / kernel K's divisor, in the lanes of a group trial (AddShare: added to ATarget).  Where the
// divisor is a power of two the lanes multiply by the quotient AWeight / divisor (exact) instead, one rounding in place
// of two: x (w / D) is what (x w) / D rounds to unless the product x w overflows or the share lies below the normal
// range.  The product cannot overflow on a moderate cell with moderate candidates (ModerateLimit), which ScoreGroup
// checks; a share below the normal range may differ in its last place and, as with the reciprocal above, reaches
// nothing a trial answers.
template <int K, class V> [[gnu::always_inline]] inline void Share(const V &AError, double AWeight, V &AOut) {
  constexpr double D = PxKernels[K].Divisor;
  if constexpr (IsPowerOfTwo(D))
    AOut = AError * (AWeight / D);
  else
    Quotient<K>(AError * AWeight, AOut);
}

template <int K, class V> [[gnu::always_inline]] inline void AddShare(V &ATarget, const V &AError, double AWeight) {
  V share;
  Share<K>(AError, AWeight, share);
  ATarget = ATarget + share;
}

// Whether a group trial that divided by the reciprocal must be tried lane by lane: a lane that was not
// stopped scored no finite number.
template <class P>
[[gnu::always_inline]] inline bool UnfiniteScores(const typename P::V &AScore, const typename P::M &AStopped) {
  for (int h = 0; h < P::Count; ++h)
    if (!P::Lane(AStopped, h) && !std::isfinite(AScore[h]))
      return true;
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// Several trials at once

// A trial's chain of dependent operations (a pixel's colour waits for the shares of the pixels before it)
// leaves most of the processor idle, so candidates of up to four colours each are tried together, one in
// each lane of a vector register: two in SSE2 registers, four in AVX registers, as the level of the vector
// code allows (dispatch point spCellTrials; the plain path tries one at a time).  Each lane performs the scalar trial's
// operations (colour model, kernel with error diffusion, no ordered offsets; every operation an IEEE one), so each
// gives the same bits; only the shares are computed otherwise (Share, Quotient), with the same answers.
typedef double TVector2 __attribute__((vector_size(16)));
typedef int64_t TMask2 __attribute__((vector_size(16)));
typedef double TVector4 __attribute__((vector_size(32)));
typedef int64_t TMask4 __attribute__((vector_size(32)));
template <int L> struct TLaneTypes;
template <> struct TLaneTypes<2> {
  typedef TVector2 V;
  typedef TMask2 M;
};
template <> struct TLaneTypes<4> {
  typedef TVector4 V;
  typedef TMask4 M;
};

// The lane helpers and the group trials' parts are inlined into the trials, which are compiled for the
// vector registers they use: no vector crosses a call, so the calling convention's warning about such
// vectors does not apply (it comes where the compiler instantiates them, at the end of the file).
#pragma GCC diagnostic ignored "-Wpsabi"

// The lanes' masks are vectors as comparisons give them (all bits of a lane set, or none).
template <int L> struct TLanes {
  static constexpr int Count = L;
  typedef typename TLaneTypes<L>::V V;
  typedef typename TLaneTypes<L>::M M;
  // Aligned to the vector size, which the scratch's loads and stores assume.
  struct alignas(8 * L) RGB {
    V R, G, B;
  };
  [[gnu::always_inline]] static M Less(const V &a, const V &b) { return a < b; }
  [[gnu::always_inline]] static M Greater(const V &a, const V &b) { return a > b; }
  [[gnu::always_inline]] static M NotLess(const V &a, const V &b) { return a >= b; }
  // out = m ? a : b, lane by lane.
  [[gnu::always_inline]] static void Select(const M &m, const V &a, const V &b, V &out) { out = m ? a : b; }
  [[gnu::always_inline]] static M None() { return M{}; }
  [[gnu::always_inline]] static bool Lane(const M &m, int h) { return m[h] != 0; }
  [[gnu::always_inline]] static bool Every(const M &m) {
    bool all = true;
    for (int h = 0; h < L; ++h)
      all = all && m[h] != 0;
    return all;
  }
};

template <class V> [[gnu::always_inline]] inline void LoadLanes(V &v, const double *p) {
  std::memcpy(&v, p, sizeof v);
}

// A group trial's per-lane constants: the NC colours, where each lane stops, the factor.
template <class P, int NC> struct TGroupLanes {
  typedef typename P::V V;
  V Factor, Infinite, ER[NC], EG[NC], EB[NC], StopAbove, StopFrom;
  [[gnu::always_inline]] explicit TGroupLanes(const TGroupArgs &A) {
    Factor = V{} + A.Settings->Factor;
    Infinite = V{} + Infinity;
    for (int j = 0; j < NC; ++j) {
      LoadLanes(ER[j], A.ER[j]);
      LoadLanes(EG[j], A.EG[j]);
      LoadLanes(EB[j], A.EB[j]);
    }
    LoadLanes(StopAbove, A.StopAbove);
    LoadLanes(StopFrom, A.StopFrom);
  }
};

// One pixel's choice in every lane of a group trial of NC (2 or 4) colours: the colour as Nearest chooses
// it (the first least ((dR dR) + (dG dG)) + (dB dB), NaN never winning), its error times the factor, and
// the share of that error for the pixel to the right (tap 0), which the next pixel waits for.  AUsed[j]
// gains the lanes that chose colour j; of two colours, AUsed[0] keeps the lanes that chose colour 1 for
// every pixel so far (all lanes at the start).
template <int K, class P, int NC> struct TGroupChoice {
  typedef typename P::V V;
  typedef typename P::M M;
  V CR, CG, CB, ER, EG, EB, SR, SG, SB;
  [[gnu::always_inline]] TGroupChoice(const TGroupLanes<P, NC> &AL, const V qR, const V qG, const V qB, M *AUsed) {
    constexpr double W0 = PxKernels[K].Taps[0].Weight;
    const V &factor = AL.Factor, &infinity = AL.Infinite;
    if constexpr (NC == 2) {
      const V &e0R = AL.ER[0], &e0G = AL.EG[0], &e0B = AL.EB[0], &e1R = AL.ER[1], &e1G = AL.EG[1], &e1B = AL.EB[1];
      const V r0 = qR - e0R, g0 = qG - e0G, b0 = qB - e0B;
      const V r1 = qR - e1R, g1 = qG - e1G, b1 = qB - e1B;
      const V d0 = r0 * r0 + g0 * g0 + b0 * b0;
      const V d1 = r1 * r1 + g1 * g1 + b1 * b1;
      V best;
      P::Select(P::Less(d0, infinity), d0, infinity, best);
      const M one = P::Less(d1, best);
      P::Select(one, e1R, e0R, CR);
      P::Select(one, e1G, e0G, CG);
      P::Select(one, e1B, e0B, CB);
      // (qR - CR) is the chosen colour's difference, already computed for its distance.
      V r, g, b;
      P::Select(one, r1, r0, r);
      P::Select(one, g1, g0, g);
      P::Select(one, b1, b0, b);
      ER = r * factor;
      EG = g * factor;
      EB = b * factor;
      Share<K>(ER, W0, SR);
      Share<K>(EG, W0, SG);
      Share<K>(EB, W0, SB);
      AUsed[0] &= one;
      AUsed[1] |= one;
    } else {
      static_assert(NC == 4);
      V d[4];
      for (int j = 0; j < 4; ++j) {
        const V r = qR - AL.ER[j], g = qG - AL.EG[j], b = qB - AL.EB[j];
        d[j] = r * r + g * g + b * b;
      }
      // The first least of colours 0 and 1, that of 2 and 3, then the first least of the two: the first
      // least of all four (a later colour wins only when strictly nearer).
      V b0, b01, b2, b23;
      P::Select(P::Less(d[0], infinity), d[0], infinity, b0);
      const M m01 = P::Less(d[1], b0);
      P::Select(m01, d[1], b0, b01);
      P::Select(P::Less(d[2], infinity), d[2], infinity, b2);
      const M m23 = P::Less(d[3], b2);
      P::Select(m23, d[3], b2, b23);
      const M top = P::Less(b23, b01);
      // The chosen one of the four values AE.
      auto pick = [&](const V *AE, V &AOut) __attribute__((always_inline)) {
        V high, low;
        P::Select(m23, AE[3], AE[2], high);
        P::Select(m01, AE[1], AE[0], low);
        P::Select(top, high, low, AOut);
      };
      pick(AL.ER, CR);
      pick(AL.EG, CG);
      pick(AL.EB, CB);
      ER = (qR - CR) * factor;
      EG = (qG - CG) * factor;
      EB = (qB - CB) * factor;
      Share<K>(ER, W0, SR);
      Share<K>(EG, W0, SG);
      Share<K>(EB, W0, SB);
      AUsed[0] |= ~top & ~m01;
      AUsed[1] |= ~top & m01;
      AUsed[2] |= top & ~m23;
      AUsed[3] |= top & m23;
    }
  }
};

// The lanes' choices at the start of a group trial, and what each lane chose, as TGroupResult::Used gives
// it.
template <class P, int NC> [[gnu::always_inline]] inline void StartUsed(typename P::M *AUsed) {
  for (int j = 0; j < NC; ++j)
    AUsed[j] = P::None();
  if constexpr (NC == 2)
    AUsed[0] = ~AUsed[0];
}

template <class P, int NC> [[gnu::always_inline]] inline uint8_t UsedBits(const typename P::M *AUsed, int h) {
  if constexpr (NC == 2)
    return static_cast<uint8_t>((P::Lane(AUsed[0], h) ? 0 : 1) | (P::Lane(AUsed[1], h) ? 2 : 0));
  uint8_t bits = 0;
  for (int j = 0; j < NC; ++j)
    bits = static_cast<uint8_t>(bits | (P::Lane(AUsed[j], h) ? 1 << j : 0));
  return bits;
}

// The taps of kernel K after tap 0 (which the group trial adds itself) for several trials at once: a tap of
// tap 0's weight adds the share already computed for it (S0), the others compute theirs as TapRGB does.
template <int K, int I, class TPixel, class TValue>
[[gnu::always_inline]] inline void GroupTap(TPixel *S, int32_t SW, int32_t X, int32_t Y, const TValue &ER,
                                            const TValue &EG, const TValue &EB, const TValue &S0R, const TValue &S0G,
                                            const TValue &S0B) {
  constexpr TPxKernelTap t = PxKernels[K].Taps[I];
  if constexpr (I == 0) {
    return;
  } else {
    if constexpr (t.DX < 0) {
      if (X + t.DX < 0)
        return;
    }
    TPixel &c = S[(Y + t.DY) * SW + X + t.DX];
    if constexpr (t.Weight == PxKernels[K].Taps[0].Weight) {
      c.R = c.R + S0R;
      c.G = c.G + S0G;
      c.B = c.B + S0B;
    } else {
      constexpr double w = t.Weight;
      AddShare<K>(c.R, ER, w);
      AddShare<K>(c.G, EG, w);
      AddShare<K>(c.B, EB, w);
    }
  }
}

template <int K, class TPixel, class TValue, size_t... I>
[[gnu::always_inline]] inline void DiffuseGroup(TPixel *S, int32_t SW, int32_t X, int32_t Y, const TValue &ER,
                                                const TValue &EG, const TValue &EB, const TValue &S0R,
                                                const TValue &S0G, const TValue &S0B, std::index_sequence<I...>) {
  (GroupTap<K, static_cast<int>(I)>(S, SW, X, Y, ER, EG, EB, S0R, S0G, S0B), ...);
}

// The weight of kernel K's tap that sends to (ADX, ADY), 0 when it has none.
constexpr double TapWeight(int K, int ADX, int ADY) {
  for (int32_t i = 0; i < PxKernels[K].TapCount; ++i)
    if (PxKernels[K].Taps[i].DX == ADX && PxKernels[K].Taps[i].DY == ADY)
      return PxKernels[K].Taps[i].Weight;
  return 0;
}

// Cells of one row of eight pixels (the 8 x 1 cells of most attribute modes): GroupTrialBody's operations
// with every value in registers.  A pixel's value is its own plus the shares of the pixels before it in the
// row.  The shares into the rows below choose nothing in the cell, so they are only summed when some trial
// was not stopped: each target's shares from left to right, the order in which the pixels sent them.
template <int K, class P, int NC>
[[gnu::always_inline]] inline void GroupTrialRow8(const TGroupArgs &A, TGroupResult &AOut) {
  typedef typename P::V V;
  typedef typename P::M M;
  constexpr int L = P::Count;
  constexpr int32_t W = 8;
  static_assert(PxKernels[K].Taps[0].DX == 1 && PxKernels[K].Taps[0].DY == 0);
  const TPxLinRGBColor *orig = A.Input->Orig.data();
  const std::atomic<uint8_t> &cancel = *A.Settings->Cancel;
  const TGroupLanes<P, NC> lanes(A);
  const V &stopAbove = lanes.StopAbove, &stopFrom = lanes.StopFrom;
  // The row and the two pixels right of it as the shares sent so far left them; the error of each pixel.
  V rowR[W + 2], rowG[W + 2], rowB[W + 2];
  V errR[W], errG[W], errB[W];
  for (int32_t x = 0; x < W; ++x) {
    rowR[x] = V{} + orig[x].R;
    rowG[x] = V{} + orig[x].G;
    rowB[x] = V{} + orig[x].B;
  }
  for (int32_t x = W; x < W + 2; ++x)
    rowR[x] = rowG[x] = rowB[x] = V{};
  V cell = {};
  M stopped = P::None();
  M used[NC];
  StartUsed<P, NC>(used);
  // Pixel X; false when every trial has stopped.
  auto pixel = [&]<int X>() __attribute__((always_inline)) {
    if (cancel.load(std::memory_order_relaxed) != 0)
      throw EAbort();
    const TPxLinRGBColor &o = orig[X];
    const TGroupChoice<K, P, NC> c(lanes, rowR[X], rowG[X], rowB[X], used);
    rowR[X + 1] = rowR[X + 1] + c.SR;
    rowG[X + 1] = rowG[X + 1] + c.SG;
    rowB[X + 1] = rowB[X + 1] + c.SB;
    if constexpr (constexpr double w = TapWeight(K, 2, 0); w > 0) {
      AddShare<K>(rowR[X + 2], c.ER, w);
      AddShare<K>(rowG[X + 2], c.EG, w);
      AddShare<K>(rowB[X + 2], c.EB, w);
    }
    errR[X] = c.ER;
    errG[X] = c.EG;
    errB[X] = c.EB;
    const V dr = o.R - c.CR, dg = o.G - c.CG, db = o.B - c.CB;
    cell = cell + (dr * dr + dg * dg + db * db);
    stopped |= P::Greater(cell, stopAbove) | P::NotLess(cell, stopFrom);
    return !P::Every(stopped);
  };
  const bool full = [&]<size_t... X>(std::index_sequence<X...>) __attribute__((always_inline)) {
    return (pixel.template operator()<static_cast<int>(X)>() && ...);
  }
  (std::make_index_sequence<W>());
  if (!full) {
    for (int h = 0; h < L; ++h)
      AOut.Stopped[h] = true;
    AOut.Inexact = false;
    return;
  }

  // The border: the two pixels right of the row, then the rows below, each target's shares summed first.
  V border = {};
  auto add = [&border](const V &r, const V &g, const V &b) __attribute__((always_inline)) {
    border = border + (r * r + g * g + b * b);
  };
  add(rowR[W], rowG[W], rowB[W]);
  add(rowR[W + 1], rowG[W + 1], rowB[W + 1]);
  auto target = [&]<int DY, int TX>() __attribute__((always_inline)) {
    V vR = {}, vG = {}, vB = {};
    [&]<size_t... J>(std::index_sequence<J...>) __attribute__((always_inline)) {
      auto share = [&]<int X>() __attribute__((always_inline)) {
        if constexpr (X >= 0 && X < W) {
          if constexpr (constexpr double w = TapWeight(K, TX - X, DY); w > 0) {
            AddShare<K>(vR, errR[X], w);
            AddShare<K>(vG, errG[X], w);
            AddShare<K>(vB, errB[X], w);
          }
        }
      };
      (share.template operator()<TX - 2 + static_cast<int>(J)>(), ...);
    }
    (std::make_index_sequence<5>());
    add(vR, vG, vB);
  };
  auto belowRow = [&]<int DY>() __attribute__((always_inline)) {
    [&]<size_t... TX>(std::index_sequence<TX...>) __attribute__((always_inline)) {
      (target.template operator()<DY, static_cast<int>(TX)>(), ...);
    }
    (std::make_index_sequence<W + 2>());
  };
  belowRow.template operator()<1>();
  belowRow.template operator()<2>();
  const V score = cell + border;
  for (int h = 0; h < L; ++h) {
    AOut.Stopped[h] = P::Lane(stopped, h);
    AOut.Score[h] = score[h];
    AOut.Used[h] = UsedBits<P, NC>(used, h);
  }
  AOut.Inexact = ReciprocalQuotients<V, K> && UnfiniteScores<P>(score, stopped);
}

// Kernel K (1..8), colour model, the lanes P (TLanes or TEvexLanes).
template <int K, class P, int NC>
[[gnu::always_inline]] inline void GroupTrialBody(const TGroupArgs &A, TGroupResult &AOut) {
  typedef typename P::V V;
  typedef typename P::M M;
  typedef typename P::RGB RGB;
  constexpr int L = P::Count;
  constexpr int32_t Rows = PxKernels[K].Rows;
  constexpr auto Taps = std::make_index_sequence<static_cast<size_t>(PxKernels[K].TapCount)>();
  const TCellInput &in = *A.Input;
  const int32_t W = in.Width, H = in.Height, SW = W + 2, SH = H + 2;
  if (W == 8 && H == 1) {
    GroupTrialRow8<K, P, NC>(A, AOut);
    return;
  }
  const TPxLinRGBColor *orig = in.Orig.data();
  const std::atomic<uint8_t> &cancel = *A.Settings->Cancel;
  const TGroupLanes<P, NC> lanes(A);
  const V &stopAbove = lanes.StopAbove, &stopFrom = lanes.StopFrom;
  RGB *s = static_cast<RGB *>(A.S);

  // A cell's row and the two records right of it, or a row below the cell.  The zeros are stored record by
  // record: as a plain loop the compiler makes a call to memset of it, which costs the trial its vector
  // registers (saved around the call) for a few hundred bytes.
  auto loadRow = [&](int32_t y) {
    RGB *row = s + y * SW;
    int32_t x = 0;
    if (y < H)
      for (; x < W; ++x) {
        const TPxLinRGBColor &o = orig[y * W + x];
        row[x] = {V{} + o.R, V{} + o.G, V{} + o.B};
      }
    for (; x < SW; ++x) {
      row[x] = {V{}, V{}, V{}};
      __asm__("" : : "r"(row + x));
    }
  };
  for (int32_t y = 0; y < std::min(Rows, SH); ++y)
    loadRow(y);

  V cell = {};
  M stopped = P::None();
  // The lanes' choices so far (TGroupChoice).
  M used[NC];
  StartUsed<P, NC>(used);
  static_assert(PxKernels[K].Taps[0].DX == 1 && PxKernels[K].Taps[0].DY == 0);
  // The value of the pixel in turn: the first of a row from the scratch, the others as the pixel before
  // left them.
  V qR = {}, qG = {}, qB = {};
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      if (cancel.load(std::memory_order_relaxed) != 0)
        throw EAbort();
      const TPxLinRGBColor &o = orig[y * W + x];
      // The pixel's value: the first of a row from the scratch, the others as the pixel before left them.
      if (x == 0) {
        qR = s[y * SW].R;
        qG = s[y * SW].G;
        qB = s[y * SW].B;
      }
      const TGroupChoice<K, P, NC> c(lanes, qR, qG, qB, used);
      const V &cR = c.CR, &cG = c.CG, &cB = c.CB, &eR = c.ER, &eG = c.EG, &eB = c.EB;
      const V &shareR = c.SR, &shareG = c.SG, &shareB = c.SB;
      {
        RGB &n = s[y * SW + x + 1];
        qR = n.R + shareR;
        qG = n.G + shareG;
        qB = n.B + shareB;
        n.R = qR;
        n.G = qG;
        n.B = qB;
      }
      DiffuseGroup<K>(s, SW, x, y, eR, eG, eB, shareR, shareG, shareB, Taps);
      const V dr = o.R - cR, dg = o.G - cG, db = o.B - cB;
      cell = cell + (dr * dr + dg * dg + db * db);
      stopped |= P::Greater(cell, stopAbove) | P::NotLess(cell, stopFrom);
      if (P::Every(stopped)) {
        for (int h = 0; h < L; ++h)
          AOut.Stopped[h] = true;
        AOut.Inexact = false;
        return;
      }
    }
    if (y + Rows < SH)
      loadRow(y + Rows);
  }

  V border = {};
  for (int32_t y = 0; y < SH; ++y)
    for (int32_t x = y < H ? W : 0; x < SW; ++x) {
      const RGB &v = s[y * SW + x];
      border = border + (v.R * v.R + v.G * v.G + v.B * v.B);
    }
  const V score = cell + border;
  for (int h = 0; h < L; ++h) {
    AOut.Stopped[h] = P::Lane(stopped, h);
    AOut.Score[h] = score[h];
    AOut.Used[h] = UsedBits<P, NC>(used, h);
  }
  AOut.Inexact = ReciprocalQuotients<V, K> && UnfiniteScores<P>(score, stopped);
}

// The scratch of a thread's group trials.
struct TTrial::TPairScratch {
  std::vector<TLanes<2>::RGB> RGB2;
  std::vector<TLanes<4>::RGB> RGB4;
};

// A table of group trials, per colour count (0: 2 colours, 1: 4) and kernel.
#define PX_GROUP_TRIALS(NAME, NC)                                                                                      \
  {                                                                                                                    \
    nullptr, &NAME<1, NC>, &NAME<2, NC>, &NAME<3, NC>, &NAME<4, NC>, &NAME<5, NC>, &NAME<6, NC>, &NAME<7, NC>,         \
        &NAME<8, NC>                                                                                                   \
  }

} // namespace pxcell
