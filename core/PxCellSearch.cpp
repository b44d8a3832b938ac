#include "PxCellSearch.h"

#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxDitherKernels.h"
#include "PxPalette.h"
#include "SysUtils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>

#include <immintrin.h>

namespace pxcell {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Values far from overflow: on a cell and candidates within this, a trial's values stay within 2n times it
// (n pixels; a pixel's shares come from taps whose weights sum to at most 1), so no product or sum of a trial
// overflows and every score is a number (Share, SearchStart).
constexpr double ModerateLimit = 0x1p400;

// Whether every channel is a finite number of magnitude at most ModerateLimit, two channels a step in vector
// registers (a cell's inputs are checked every time they are loaded).
bool AllModerate(const TPxLinRGBColor *AColors, size_t ACount) {
  static_assert(sizeof(TPxLinRGBColor) == 3 * sizeof(double));
  const double *v = &AColors[0].R;
  const size_t n = 3 * ACount;
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
  const __m128d limit = _mm_set1_pd(ModerateLimit);
  __m128d large = _mm_setzero_pd();
  size_t i = 0;
  // Not at most the limit: larger, infinite or NaN.
  for (; i + 2 <= n; i += 2)
    large = _mm_or_pd(large, _mm_cmpnle_pd(_mm_and_pd(_mm_loadu_pd(v + i), magnitude), limit));
  bool any = _mm_movemask_pd(large) != 0;
  for (; i < n; ++i)
    any = any || !(std::fabs(v[i]) <= ModerateLimit);
  return !any;
}

// The ordered 2 x 2 offsets (v - 0.5) * 0.25 for v = (0, 2, 3, 1)[2 * (x mod 2) + (y mod 2)].
constexpr double OrderedOffsets[4] = {-0.125, 0.375, 0.625, 0.125};

const std::atomic<uint8_t> NeverCancelled{0};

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
template <class V, int K> constexpr bool ReciprocalQuotients = sizeof(V) == 32 && !IsPowerOfTwo(PxKernels[K].Divisor);

template <int K> __attribute__((target("avx2,fma"))) inline void QuotientFma(const __m256d &AX, __m256d &AOut) {
  constexpr double D = PxKernels[K].Divisor;
  static_assert(IsPowerOfTwo(D / 3), "the rounding argument holds for 3 * 2^k");
  const __m256d y = _mm256_set1_pd(1.0 / D);
  const __m256d q = _mm256_mul_pd(AX, y);
  const __m256d r = _mm256_fnmadd_pd(q, _mm256_set1_pd(D), AX);
  AOut = _mm256_fmadd_pd(r, y, q);
}

// AOut = AX / kernel K's divisor, in the lanes of a group trial.  Not inlined into a caller without FMA;
// the four-lane trials that call it are flattened.
template <int K, class V> [[gnu::always_inline]] inline void Quotient(const V &AX, V &AOut) {
  if constexpr (ReciprocalQuotients<V, K>) {
    __m256d out;
    QuotientFma<K>(reinterpret_cast<const __m256d &>(AX), out);
    AOut = reinterpret_cast<const V &>(out);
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

// One tap of kernel K: AError * weight / divisor (product first) added to the target; shares left of
// column 0 are dropped.  The scratch area has room for every other target.
// TPixel: TPxLinRGBColor with double shares, or several of them side by side (TLanes<L>::RGB with vector shares).
template <int K, int I, class TPixel, class TValue>
[[gnu::always_inline]] inline void TapRGB(TPixel *S, int32_t SW, int32_t X, int32_t Y, const TValue &ER,
                                          const TValue &EG, const TValue &EB) {
  constexpr TPxKernelTap t = PxKernels[K].Taps[I];
  constexpr double w = t.Weight;
  constexpr double d = PxKernels[K].Divisor;
  if constexpr (t.DX < 0) {
    if (X + t.DX < 0)
      return;
  }
  TPixel &c = S[(Y + t.DY) * SW + X + t.DX];
  c.R = c.R + ER * w / d;
  c.G = c.G + EG * w / d;
  c.B = c.B + EB * w / d;
}

template <int K, class TPixel, class TValue, size_t... I>
[[gnu::always_inline]] inline void DiffuseRGB(TPixel *S, int32_t SW, int32_t X, int32_t Y, const TValue &ER,
                                              const TValue &EG, const TValue &EB, std::index_sequence<I...>) {
  (TapRGB<K, static_cast<int>(I)>(S, SW, X, Y, ER, EG, EB), ...);
}

// Grey mode: every channel of the scratch pixels stays equal, so one value stands for three.  A target
// whose value changes is marked: its luminance is then computed from its value, no longer its value.
template <int K, int I> inline void TapGray(double *V, uint8_t *Changed, int32_t SW, int32_t X, int32_t Y, double E) {
  constexpr TPxKernelTap t = PxKernels[K].Taps[I];
  constexpr double w = t.Weight;
  constexpr double d = PxKernels[K].Divisor;
  if constexpr (t.DX < 0) {
    if (X + t.DX < 0)
      return;
  }
  int32_t j = (Y + t.DY) * SW + X + t.DX;
  double v = V[j] + E * w / d;
  if (v != V[j]) {
    V[j] = v;
    Changed[j] = 1;
  }
}

template <int K, size_t... I>
inline void DiffuseGray(double *V, uint8_t *Changed, int32_t SW, int32_t X, int32_t Y, double E,
                        std::index_sequence<I...>) {
  (TapGray<K, static_cast<int>(I)>(V, Changed, SW, X, Y, E), ...);
}

struct TTrialArgs {
  const TTrialSettings *Settings;
  const TCellInput *Input;
  const TEntry *E;
  int32_t N;
  // Stop when the running cell error is greater than StopAbove or at least StopFrom (NaN: never).
  double StopAbove;
  double StopFrom;
  TPxLinRGBColor *RGB;
  double *Gray;
  uint8_t *Changed;
  uint16_t *Chosen;
};

// Mode: 0..8 kernel, 9 ordered offsets.  Returns false when stopped; else the score.
template <int Mode, bool Grey, int NClass> bool Trial(const TTrialArgs &A, double &AScore) {
  constexpr int K = Mode == 9 ? 0 : Mode;
  constexpr bool Ordered = Mode == 9;
  constexpr int32_t Rows = PxKernels[K].Rows;
  constexpr auto Taps = std::make_index_sequence<static_cast<size_t>(PxKernels[K].TapCount)>();
  const TCellInput &in = *A.Input;
  const int32_t W = in.Width, H = in.Height, SW = W + 2, SH = H + 2;
  const TEntry *E = A.E;
  const int32_t N = A.N;
  const TPxLinRGBColor *orig = in.Orig.data();
  const std::atomic<uint8_t> &cancel = *A.Settings->Cancel;
  const double factor = A.Settings->Factor;
  TPxLinRGBColor *s = A.RGB;
  double *v = A.Gray;
  uint8_t *changed = A.Changed;

  // Rows are loaded as the kernel first reaches them, so a stopped trial has copied little.
  auto loadRow = [&](int32_t y) {
    if constexpr (Grey) {
      double *row = v + y * SW;
      if (y < H)
        std::memcpy(row, in.Gray.data() + y * W, sizeof(double) * static_cast<size_t>(W));
      for (int32_t x = y < H ? W : 0; x < SW; ++x)
        row[x] = 0;
      std::memset(changed + y * SW, 0, static_cast<size_t>(SW));
    } else {
      TPxLinRGBColor *row = s + y * SW;
      if (y < H)
        std::memcpy(row, orig + y * W, sizeof(TPxLinRGBColor) * static_cast<size_t>(W));
      for (int32_t x = y < H ? W : 0; x < SW; ++x)
        row[x] = {0, 0, 0};
    }
  };
  for (int32_t y = 0; y < std::min(Rows, SH); ++y)
    loadRow(y);

  double cell = 0;
  uint16_t *chosen = A.Chosen;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      if (cancel.load(std::memory_order_relaxed) != 0)
        throw EAbort();
      const TPxLinRGBColor &o = orig[y * W + x];
      int k;
      if constexpr (Grey) {
        double q = v[y * SW + x];
        bool lumIsValue = changed[y * SW + x] == 0;
        if constexpr (Ordered) {
          double nq = q + OrderedOffsets[2 * (x & 1) + (y & 1)];
          if (nq != q)
            lumIsValue = false;
          q = nq;
        }
        double lum = lumIsValue ? q : LuminanceOfLinRGB({q, q, q});
        k = NearestLum<NClass>(E, N, lum);
        if constexpr (K != 0)
          DiffuseGray<K>(v, changed, SW, x, y, (q - E[k].Lum) * factor, Taps);
      } else {
        TPxLinRGBColor q = s[y * SW + x];
        if constexpr (Ordered) {
          double off = OrderedOffsets[2 * (x & 1) + (y & 1)];
          q.R = q.R + off;
          q.G = q.G + off;
          q.B = q.B + off;
        }
        k = Nearest<NClass>(E, N, q.R, q.G, q.B);
        if constexpr (K != 0)
          DiffuseRGB<K>(s, SW, x, y, (q.R - E[k].R) * factor, (q.G - E[k].G) * factor, (q.B - E[k].B) * factor, Taps);
      }
      const TEntry &c = E[k];
      double dr = o.R - c.R, dg = o.G - c.G, db = o.B - c.B;
      cell = cell + (dr * dr + dg * dg + db * db);
      *chosen++ = static_cast<uint16_t>(k);
      if (cell > A.StopAbove || cell >= A.StopFrom)
        return false;
    }
    if (y + Rows < SH)
      loadRow(y + Rows);
  }

  // The error pushed out of the cell: the two columns right of it, then the two rows below it.
  double border = 0;
  if constexpr (K != 0) {
    auto add = [&border](double r, double g, double b) { border = border + (r * r + g * g + b * b); };
    for (int32_t y = 0; y < SH; ++y)
      for (int32_t x = y < H ? W : 0; x < SW; ++x) {
        if constexpr (Grey)
          add(v[y * SW + x], v[y * SW + x], v[y * SW + x]);
        else
          add(s[y * SW + x].R, s[y * SW + x].G, s[y * SW + x].B);
      }
  }
  AScore = cell + border;
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Several trials at once

// A trial's chain of dependent operations (a pixel's colour waits for the shares of the pixels before it)
// leaves most of the processor idle, so candidates of up to four colours each are tried together, one in
// each lane of a vector register: two in SSE2 registers, four in AVX registers where the processor has
// them.  Each lane performs the scalar trial's operations (colour model, kernel with error diffusion, no
// ordered offsets; every operation an IEEE one), so each gives the same bits; only the shares are computed
// otherwise (Share, Quotient), with the same answers.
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

// Four lanes whose masks are AVX-512 mask registers: a comparison sets one, a selection by one is a single
// blend (a vector mask's blend costs three operations of the processor and waits longer).  The same
// comparisons and selections, so the same bits.  Not inlined into a caller without AVX-512; the trials
// that use them are flattened.
#define PX_EVEX_TARGET __attribute__((target("avx2,fma,avx512f,avx512vl")))
struct TEvexLanes {
  static constexpr int Count = 4;
  typedef TLanes<4>::V V;
  typedef TLanes<4>::RGB RGB;
  // Bit h: lane h.
  struct M {
    unsigned Bits;
    friend M operator|(M a, M b) { return {a.Bits | b.Bits}; }
    friend M operator&(M a, M b) { return {a.Bits & b.Bits}; }
    friend M operator~(M a) { return {a.Bits ^ 0xFu}; }
    M &operator|=(M a) {
      Bits |= a.Bits;
      return *this;
    }
    M &operator&=(M a) {
      Bits &= a.Bits;
      return *this;
    }
  };
  PX_EVEX_TARGET static inline M Less(const V &a, const V &b) { return {_mm256_cmp_pd_mask(a, b, _CMP_LT_OS)}; }
  PX_EVEX_TARGET static inline M Greater(const V &a, const V &b) { return {_mm256_cmp_pd_mask(a, b, _CMP_GT_OS)}; }
  PX_EVEX_TARGET static inline M NotLess(const V &a, const V &b) { return {_mm256_cmp_pd_mask(a, b, _CMP_GE_OS)}; }
  PX_EVEX_TARGET static inline void Select(M m, const V &a, const V &b, V &out) {
    out = _mm256_mask_blend_pd(static_cast<__mmask8>(m.Bits), b, a);
  }
  [[gnu::always_inline]] static M None() { return {0}; }
  [[gnu::always_inline]] static bool Lane(M m, int h) { return (m.Bits >> h) & 1; }
  [[gnu::always_inline]] static bool Every(M m) { return (m.Bits & 0xFu) == 0xFu; }
};

// The arguments of a group trial, as plain values: per colour and lane the colour's channels (a candidate of
// fewer colours than the trial's 2 or 4 repeats its last one: the nearest of equal entries is the first,
// as the search over its own entries answers) and per lane the two stop values.
struct TGroupArgs {
  static constexpr int MaxLanes = 4;
  static constexpr int MaxColors = 4;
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

// Two lanes (SSE2) or four (AVX2), of NC colours.
template <int K, int NC> void PairTrial(const TGroupArgs &A, TGroupResult &AOut) {
  GroupTrialBody<K, TLanes<2>, NC>(A, AOut);
}

// Flattened: every call in it inlined, Quotient's fused operations included.
template <int K, int NC>
__attribute__((target("avx2,fma"), flatten)) void QuadTrial(const TGroupArgs &A, TGroupResult &AOut) {
  GroupTrialBody<K, TLanes<4>, NC>(A, AOut);
}

// The same four lanes with the 32 vector registers and the mask registers of AVX-512 processors: the lanes'
// constants stay in registers instead of being reloaded from the stack every pixel, and the choices select
// by mask registers.  The same operations, so the same bits.
template <int K, int NC>
PX_EVEX_TARGET __attribute__((flatten)) void EvexQuadTrial(const TGroupArgs &A, TGroupResult &AOut) {
  GroupTrialBody<K, TEvexLanes, NC>(A, AOut);
}

// Per colour count (0: 2 colours, 1: 4) and kernel.
using TGroupTrialFn = void (*)(const TGroupArgs &, TGroupResult &);
#define PX_GROUP_TRIALS(NAME, NC)                                                                                      \
  {                                                                                                                    \
    nullptr, &NAME<1, NC>, &NAME<2, NC>, &NAME<3, NC>, &NAME<4, NC>, &NAME<5, NC>, &NAME<6, NC>, &NAME<7, NC>,         \
        &NAME<8, NC>                                                                                                   \
  }
constexpr TGroupTrialFn PairTrials[2][PxKernelCount] = {PX_GROUP_TRIALS(PairTrial, 2), PX_GROUP_TRIALS(PairTrial, 4)};
constexpr TGroupTrialFn QuadTrials[2][PxKernelCount] = {PX_GROUP_TRIALS(QuadTrial, 2), PX_GROUP_TRIALS(QuadTrial, 4)};
constexpr TGroupTrialFn EvexQuadTrials[2][PxKernelCount] = {PX_GROUP_TRIALS(EvexQuadTrial, 2),
                                                            PX_GROUP_TRIALS(EvexQuadTrial, 4)};
#undef PX_GROUP_TRIALS
#undef PX_EVEX_TARGET

// Four lanes where the processor runs AVX2 and FMA (Quotient), else two.
const bool HasQuadTrials = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
const bool HasEvexTrials = HasQuadTrials && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
const auto &FourLaneTrials = HasEvexTrials ? EvexQuadTrials : QuadTrials;

using TTrialFn = bool (*)(const TTrialArgs &, double &);

// Entry counts 1 to 4 have trials of their own (the nearest search unrolled), any other count class 0.
constexpr int TrialClasses = 5;

template <int Mode, bool Grey, size_t... C> constexpr void FillTrials(TTrialFn *AFns, std::index_sequence<C...>) {
  ((AFns[C] = &Trial<Mode, Grey, static_cast<int>(C)>), ...);
}

template <size_t... M> constexpr auto MakeTrialTable(std::index_sequence<M...>) {
  struct TTable {
    TTrialFn Fn[10][2][TrialClasses];
  } t{};
  ((FillTrials<static_cast<int>(M), false>(t.Fn[M][0], std::make_index_sequence<TrialClasses>()),
    FillTrials<static_cast<int>(M), true>(t.Fn[M][1], std::make_index_sequence<TrialClasses>())),
   ...);
  return t;
}

constexpr auto TrialTable = MakeTrialTable(std::make_index_sequence<10>());

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TCandidates

TCandidates::TCandidates(const TPxCellPaletteList &AList) : FList(&AList) {
  struct THash {
    size_t operator()(const std::array<uint64_t, 3> &k) const {
      return std::hash<uint64_t>()(k[0] * 0x9E3779B97F4A7C15ull ^ k[1] * 0xC2B2AE3D27D4EB4Full ^ k[2]);
    }
  };
  std::unordered_map<std::array<uint64_t, 3>, int32_t, THash> ids;
  int32_t n = AList.Count();
  FFirst.reserve(static_cast<size_t>(n) + 1);
  FUsable.reserve(static_cast<size_t>(n));
  FFirst.push_back(0);
  for (int32_t i = 0; i < n; ++i) {
    TPxCellPalette &cell = AList.GetPalette(i);
    for (int32_t k = 0; k < cell.EntryCount(); ++k) {
      TPxColor &entry = cell.Entry(k);
      TPxLinRGBColor c = entry.GetLinRGB();
      FEntries.push_back({c.R, c.G, c.B, entry.GetLuminance()});
      FModerate = FModerate && AllModerate(&c, 1);
      std::array<uint64_t, 3> key;
      std::memcpy(key.data(), &c, sizeof c);
      auto [it, added] = ids.try_emplace(key, static_cast<int32_t>(FColors.size()));
      if (added)
        FColors.push_back(c);
      FColorIds.push_back(it->second);
    }
    FFirst.push_back(static_cast<int32_t>(FEntries.size()));
    const int32_t k = FFirst[static_cast<size_t>(i) + 1] - FFirst[static_cast<size_t>(i)];
    const int32_t *ids = FColorIds.data() + FFirst[static_cast<size_t>(i)];
    FPairIds.push_back(k == 1 || k == 2 ? ids[0] : -1);
    FPairIds.push_back(k == 1 || k == 2 ? ids[k - 1] : -1);
    FAllPairs = FAllPairs && (k == 1 || k == 2);
    FAllQuads = FAllQuads && k >= 1 && k <= 4;
    for (int32_t t = 0; t < 4; ++t)
      FQuadIds.push_back(k >= 1 && k <= 4 ? ids[std::min(t, k - 1)] : -1);
    FUsable.push_back(cell.Usable ? 1 : 0);
    if (cell.Usable && FFirstUsable < 0)
      FFirstUsable = i;
  }
  const size_t stride = (FColors.size() + 3) & ~size_t(3);
  FPairSlots.resize(static_cast<size_t>(n));
  for (size_t i = 0; i < FPairSlots.size(); ++i) {
    const int32_t a = FPairIds[2 * i], b = FPairIds[2 * i + 1];
    FPairSlots[i] = a < 0 ? -1 : static_cast<int32_t>(static_cast<size_t>(std::min(a, b)) * stride) + std::max(a, b);
  }
  for (int32_t c = 0; c < 3; ++c) {
    FChannels[c].assign(stride, 0);
    for (size_t u = 0; u < FColors.size(); ++u)
      FChannels[c][u] = c == 0 ? FColors[u].R : c == 1 ? FColors[u].G : FColors[u].B;
  }
}

// ---------------------------------------------------------------------------------------------------------
// TTrialSettings

TTrialSettings TTrialSettings::From(const TPxDestEngineOptions &AOptions, const std::atomic<uint8_t> *ACancel) {
  uint8_t m = static_cast<uint8_t>(AOptions.DitherMethod());
  return {ACancel ? ACancel : &NeverCancelled, m <= 9 ? m : 0, AOptions.UseAsGrayPalette(),
          AOptions.ErrorDiffusion() / 100.0};
}

// ---------------------------------------------------------------------------------------------------------
// TCellInput

void TCellInput::Prepare(const TRect &ARect, bool AGrey) {
  Rect = ARect;
  Width = ARect.Width();
  Height = ARect.Height();
  Grey = AGrey;
  Orig.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
}

void TCellInput::Load(TPxColorValue *APixels, int32_t AImageWidth, bool AMirror, const TRect &ARect, bool AGrey) {
  Prepare(ARect, AGrey);
  TPxLinRGBColor *out = Orig.data();
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    TPxColorValue *row = APixels + static_cast<size_t>(y) * static_cast<size_t>(AImageWidth);
    for (int32_t x = ARect.Left; x < ARect.Right; ++x)
      *out++ = row[AMirror ? AImageWidth - 1 - x : x].GetLinRGB();
  }
  Moderate = AllModerate(Orig.data(), Orig.size());
  if (AGrey) {
    Gray.resize(Orig.size());
    for (size_t i = 0; i < Orig.size(); ++i)
      Gray[i] = LuminanceOfLinRGB(Orig[i]);
  }
}

void TCellInput::Load(const TPxLinRGBColor *APixels, int32_t AImageWidth, bool AMirror, const TRect &ARect,
                      bool AGrey) {
  Prepare(ARect, AGrey);
  TPxLinRGBColor *out = Orig.data();
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    const TPxLinRGBColor *row = APixels + static_cast<size_t>(y) * static_cast<size_t>(AImageWidth);
    for (int32_t x = ARect.Left; x < ARect.Right; ++x)
      *out++ = row[AMirror ? AImageWidth - 1 - x : x];
  }
  Moderate = AllModerate(Orig.data(), Orig.size());
  if (AGrey) {
    Gray.resize(Orig.size());
    for (size_t i = 0; i < Orig.size(); ++i)
      Gray[i] = LuminanceOfLinRGB(Orig[i]);
  }
}

bool TCellInput::SameAs(const TCellInput &AOther) const {
  return Rect == AOther.Rect && Grey == AOther.Grey && Orig.size() == AOther.Orig.size() &&
         std::memcmp(Orig.data(), AOther.Orig.data(), Orig.size() * sizeof(TPxLinRGBColor)) == 0;
}

// ---------------------------------------------------------------------------------------------------------
// TTrial

namespace {

// The range of the chosen colours, extended pixel by pixel from (1, 1, 1) and (0, 0, 0).
TPxLinRGBColor ChosenRange(const TEntry *E, const uint16_t *AChosen, size_t ACount) {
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
double StopAboveOf(const TBound &ABound) {
  double above = ABound.Score;
  if (ABound.Shared) {
    double shared = ABound.Shared->load(std::memory_order_relaxed);
    if (shared < above || above != above)
      above = shared;
  }
  return above;
}

// The running cell error from which a trial of ACand stops: a later candidate cannot win on equal scores.
double StopFromOf(const TBound &ABound, int32_t ACand) {
  return ABound.Index >= 0 && ACand > ABound.Index ? ABound.Score : NaN;
}

} // namespace

struct TTrial::TPairScratch {
  std::vector<TLanes<2>::RGB> RGB2;
  std::vector<TLanes<4>::RGB> RGB4;
};

TTrial::TTrial(int32_t ACellWidth, int32_t ACellHeight) : FPair(std::make_unique<TPairScratch>()) {
  Reserve(static_cast<size_t>(std::max(ACellWidth, 0) + 2) * static_cast<size_t>(std::max(ACellHeight, 0) + 2));
}

TTrial::~TTrial() = default;

void TTrial::Reserve(size_t AArea) {
  if (AArea <= FRGB.size())
    return;
  FRGB.resize(AArea);
  FGray.resize(AArea);
  FChanged.resize(AArea);
  FChosen.resize(AArea);
  FPair->RGB2.resize(AArea);
  FPair->RGB4.resize(AArea);
}

bool TTrial::Score(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                   int32_t ACand, const TBound &ABound, double &AScore, TPxLinRGBColor &ARange) {
  Reserve(static_cast<size_t>(AInput.Width + 2) * static_cast<size_t>(AInput.Height + 2));
  TTrialArgs args{&ASettings,
                  &AInput,
                  ACandidates.Entries(ACand),
                  ACandidates.EntryCount(ACand),
                  StopAboveOf(ABound),
                  StopFromOf(ABound, ACand),
                  FRGB.data(),
                  FGray.data(),
                  FChanged.data(),
                  FChosen.data()};
  if (args.N <= 0)
    RaiseInternalError();
  const int nClass = args.N < TrialClasses ? args.N : 0;
  if (!TrialTable.Fn[ASettings.Mode][ASettings.Grey ? 1 : 0][nClass](args, AScore))
    return false;
  ARange = ChosenRange(args.E, FChosen.data(), AInput.Orig.size());
  return true;
}

bool TTrial::CanPair(const TTrialSettings &ASettings, const TCandidates &ACandidates, int32_t ACand) {
  return CanGroup(ASettings, ACandidates, ACand) && ACandidates.EntryCount(ACand) <= 2;
}

bool TTrial::CanGroup(const TTrialSettings &ASettings, const TCandidates &ACandidates, int32_t ACand) {
  const int32_t n = ACandidates.EntryCount(ACand);
  return !ASettings.Grey && ASettings.Mode >= 1 && ASettings.Mode < PxKernelCount && n >= 1 &&
         n <= TGroupArgs::MaxColors;
}

int32_t TTrial::GroupSize() {
  return HasQuadTrials ? 4 : 2;
}

void TTrial::ScoreGroup(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                        const int32_t *ACand, int32_t ACount, const TBound &ABound, bool *AScored, double *AScore,
                        TPxLinRGBColor *ARange) {
  if (ACount < 1 || ACount > GroupSize())
    RaiseInternalError();
  // Two colours a lane when every candidate has at most two, else four.
  int32_t colors = 2;
  for (int32_t h = 0; h < ACount; ++h) {
    if (!CanGroup(ASettings, ACandidates, ACand[h]))
      RaiseInternalError();
    colors = std::max(colors, ACandidates.EntryCount(ACand[h]) > 2 ? 4 : 2);
  }
  // One by one: values too large for the group trial's shares by a power of two (Share), or scores it
  // could not give exactly.
  auto oneByOne = [&] {
    for (int32_t h = 0; h < ACount; ++h)
      AScored[h] = Score(ASettings, AInput, ACandidates, ACand[h], ABound, AScore[h], ARange[h]);
  };
  if (IsPowerOfTwo(PxKernels[ASettings.Mode].Divisor) && !(AInput.Moderate && ACandidates.Moderate())) {
    oneByOne();
    return;
  }
  Reserve(static_cast<size_t>(AInput.Width + 2) * static_cast<size_t>(AInput.Height + 2));
  // Four lanes cost no more than two where the processor has them.
  const int lanes = GroupSize();
  const double above = StopAboveOf(ABound);
  TGroupArgs args;
  args.Settings = &ASettings;
  args.Input = &AInput;
  // Lanes past ACount repeat the last candidate, stop values included, and are ignored.
  for (int h = 0; h < lanes; ++h) {
    const int32_t cand = ACand[std::min<int32_t>(h, ACount - 1)];
    const TEntry *e = ACandidates.Entries(cand);
    const int32_t n = ACandidates.EntryCount(cand);
    auto put = [&](int32_t j, const TEntry &ej) {
      args.ER[j][h] = ej.R;
      args.EG[j][h] = ej.G;
      args.EB[j][h] = ej.B;
    };
    put(0, e[0]);
    if (colors == 2) {
      put(1, e[n - 1]);
    } else {
      for (int32_t j = 1; j < 4; ++j)
        put(j, e[std::min(j, n - 1)]);
    }
    args.StopAbove[h] = above;
    args.StopFrom[h] = StopFromOf(ABound, cand);
  }
  TGroupResult result;
  if (lanes == 2) {
    args.S = FPair->RGB2.data();
    PairTrials[colors == 4 ? 1 : 0][ASettings.Mode](args, result);
  } else {
    args.S = FPair->RGB4.data();
    FourLaneTrials[colors == 4 ? 1 : 0][ASettings.Mode](args, result);
  }
  if (result.Inexact) {
    oneByOne();
    return;
  }
  for (int32_t h = 0; h < ACount; ++h) {
    AScored[h] = !result.Stopped[h];
    if (AScored[h]) {
      AScore[h] = result.Score[h];
      // The range depends only on which colours were chosen, not on where or how often.
      const uint8_t u = result.Used[h];
      const TEntry *e = ACandidates.Entries(ACand[h]);
      if (colors == 2) {
        const uint16_t used[2] = {0, 1};
        ARange[h] = ChosenRange(e, used + (u & 1 ? 0 : 1), (u & 1 ? 1u : 0u) + (u & 2 ? 1u : 0u));
      } else {
        uint16_t used[TGroupArgs::MaxColors];
        size_t count = 0;
        for (int32_t j = 0; j < TGroupArgs::MaxColors; ++j) {
          used[count] = static_cast<uint16_t>(j);
          count += (u >> j) & 1;
        }
        ARange[h] = ChosenRange(e, used, count);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// TLowerBounds

namespace {

// Two doubles (one SSE2 register), unaligned; the bounds may be summed in any order (see TLowerBounds).
typedef double TVec2 __attribute__((vector_size(16), aligned(8)));

inline TVec2 Load2(const double *p) {
  TVec2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The squared distances from one colour to two pixels.
inline TVec2 Distance2(const double *R, const double *G, const double *B, size_t j, const TPxLinRGBColor &e) {
  TVec2 dr = Load2(R + j) - e.R, dg = Load2(G + j) - e.G, db = Load2(B + j) - e.B;
  return dr * dr + dg * dg + db * db;
}

// The sum over the pixels of the least of the rows' distances (K rows, or ACount when K is 0).  A NaN
// distance never replaces a number; a NaN first distance stays and makes the bound NaN, which excludes
// nothing.  Every 8 pixels (4 in small cells) the sum is compared with ALimit: a candidate's sum only grows, so once it
// exceeds ALimit the candidate is out, and that partial sum is returned as its bound (it exceeds every
// lower score as well).
template <int K> double SumLeast(const double *const *ARows, int32_t ACount, size_t n2, double ALimit, double AFactor) {
  const int32_t k = K ? K : ACount;
  auto least = [&](size_t j) {
    TVec2 m = Load2(ARows[0] + j);
    for (int32_t t = 1; t < k; ++t) {
      TVec2 d = Load2(ARows[t] + j);
      m = d < m ? d : m;
    }
    return m;
  };
  TVec2 s0 = {0, 0}, s1 = {0, 0};
  size_t j = 0;
  // Cells of a few pixels (8 x 1 cells) are compared every 4 pixels: most candidates are out after the first.
  if (n2 <= 16) {
    for (; j + 4 <= n2; j += 4) {
      s0 += least(j);
      s1 += least(j + 2);
      TVec2 s = s0 + s1;
      if ((s[0] + s[1]) * AFactor > ALimit)
        return s[0] + s[1];
    }
  }
  for (; j + 8 <= n2; j += 8) {
    s0 += least(j);
    s1 += least(j + 2);
    s0 += least(j + 4);
    s1 += least(j + 6);
    TVec2 s = s0 + s1;
    if ((s[0] + s[1]) * AFactor > ALimit)
      return s[0] + s[1];
  }
  for (; j < n2; j += 2)
    s0 += least(j);
  TVec2 s = s0 + s1;
  return s[0] + s[1];
}

// The table of distances and the bounds for cells of 8 pixels (the 8 x 1 and 4 x 2 cells of most attribute
// modes; 7 pixels and a padding one that counts 0): per distinct colour its 8 distances as the general
// table has them, then for every candidate of one or two colours (usable ones, unless AUsableOnly is false)
// the sum of the least distances, in full without a branch (cheaper there than stopping early), as SumLeast
// pairs them: ((p0 + p2) + (p4 + p6)) + ((p1 + p3) + (p5 + p7)).  Four distances a step where the
// processor has AVX2: the same operations, so the same values (built for both and chosen at run time; not
// by target clones, whose resolvers run before the sanitizers' runtimes start).
[[gnu::always_inline]] inline void Bounds8Body(const double *R, const double *G, const double *B, bool APadded,
                                               const TPxLinRGBColor *AColors, int32_t AColorCount, double *ATable,
                                               const int32_t *APairs, const uint8_t *AUsable, bool AUsableOnly,
                                               int32_t ACount, double *ABound) {
  typedef double TVec4 __attribute__((vector_size(32), aligned(8)));
  TVec4 r0, r1, g0, g1, b0, b1;
  std::memcpy(&r0, R, sizeof r0);
  std::memcpy(&r1, R + 4, sizeof r1);
  std::memcpy(&g0, G, sizeof g0);
  std::memcpy(&g1, G + 4, sizeof g1);
  std::memcpy(&b0, B, sizeof b0);
  std::memcpy(&b1, B + 4, sizeof b1);
  const TVec4 pad = {1, 1, 1, APadded ? 0.0 : 1.0};
  for (int32_t u = 0; u < AColorCount; ++u) {
    const TPxLinRGBColor &e = AColors[u];
    const TVec4 dr0 = r0 - e.R, dg0 = g0 - e.G, db0 = b0 - e.B;
    const TVec4 dr1 = r1 - e.R, dg1 = g1 - e.G, db1 = b1 - e.B;
    const TVec4 d0 = dr0 * dr0 + dg0 * dg0 + db0 * db0;
    TVec4 d1 = dr1 * dr1 + dg1 * dg1 + db1 * db1;
    if (APadded)
      d1 = d1 * pad;
    std::memcpy(ATable + 8 * u, &d0, sizeof d0);
    std::memcpy(ATable + 8 * u + 4, &d1, sizeof d1);
  }
  for (int32_t i = 0; i < ACount; ++i) {
    const int32_t a = APairs[2 * i], b = APairs[2 * i + 1];
    if (a < 0 || (AUsableOnly && AUsable[i] == 0))
      continue;
    TVec4 a0, a1, c0, c1;
    std::memcpy(&a0, ATable + 8 * a, sizeof a0);
    std::memcpy(&a1, ATable + 8 * a + 4, sizeof a1);
    std::memcpy(&c0, ATable + 8 * b, sizeof c0);
    std::memcpy(&c1, ATable + 8 * b + 4, sizeof c1);
    const TVec4 m0 = c0 < a0 ? c0 : a0, m1 = c1 < a1 ? c1 : a1;
    const TVec2 lo = {m0[0] + m0[2], m0[1] + m0[3]}, hi = {m1[0] + m1[2], m1[1] + m1[3]};
    const TVec2 s = lo + hi;
    ABound[i] = s[0] + s[1];
  }
}

__attribute__((target("avx2"))) void Bounds8AVX2(const double *R, const double *G, const double *B, bool APadded,
                                                 const TPxLinRGBColor *AColors, int32_t AColorCount, double *ATable,
                                                 const int32_t *APairs, const uint8_t *AUsable, bool AUsableOnly,
                                                 int32_t ACount, double *ABound) {
  Bounds8Body(R, G, B, APadded, AColors, AColorCount, ATable, APairs, AUsable, AUsableOnly, ACount, ABound);
}

void Bounds8Plain(const double *R, const double *G, const double *B, bool APadded, const TPxLinRGBColor *AColors,
                  int32_t AColorCount, double *ATable, const int32_t *APairs, const uint8_t *AUsable, bool AUsableOnly,
                  int32_t ACount, double *ABound) {
  Bounds8Body(R, G, B, APadded, AColors, AColorCount, ATable, APairs, AUsable, AUsableOnly, ACount, ABound);
}

void Bounds8(const double *R, const double *G, const double *B, bool APadded, const TPxLinRGBColor *AColors,
             int32_t AColorCount, double *ATable, const int32_t *APairs, const uint8_t *AUsable, bool AUsableOnly,
             int32_t ACount, double *ABound) {
  if (HasQuadTrials)
    Bounds8AVX2(R, G, B, APadded, AColors, AColorCount, ATable, APairs, AUsable, AUsableOnly, ACount, ABound);
  else
    Bounds8Plain(R, G, B, APadded, AColors, AColorCount, ATable, APairs, AUsable, AUsableOnly, ACount, ABound);
}

// The four candidates with the least bounds that are numbers among those offered (in index order), least
// first, equal bounds in index order; -1 where fewer were offered.  Index[0] is the first candidate with
// the least bound.
struct TLeastFour {
  int32_t Index[4] = {-1, -1, -1, -1};
  double Bound[4] = {};
  [[gnu::always_inline]] void Offer(int32_t AIndex, double ABound) {
    // Rarely past the first few candidates: a bound below the fourth least so far.
    if (ABound == ABound && (Index[3] < 0 || ABound < Bound[3])) {
      int t = 3;
      for (; t > 0 && (Index[t - 1] < 0 || ABound < Bound[t - 1]); --t) {
        Bound[t] = Bound[t - 1];
        Index[t] = Index[t - 1];
      }
      Bound[t] = ABound;
      Index[t] = AIndex;
    }
  }
};

// For cells of P (8 or 16) pixels whose candidates all have one to NC (2 or 4) colours: from a table of
// distances (P a colour; a padding pixel's 0), the bound of every candidate (usable ones, unless
// AUsableOnly is false; 0 for the others) in full without a branch.  Per pixel the least of the
// candidate's colours' distances, the first colour's first and each later one replacing it only when less
// (a NaN never replaces a number, a NaN first distance stays), summed for 8 pixels as Bounds8Body sums
// them, so a candidate of one or two colours gets the bound Bounds8Body gives it.  AQuads:
// TCandidates::QuadColorIds.  ATop gets the bounded candidates.
template <int NC, int P>
[[gnu::always_inline]] inline void QuadBoundsBody(const double *ATable, const int32_t *AQuads, const uint8_t *AUsable,
                                                  bool AUsableOnly, int32_t ACount, double *ABound, TLeastFour &ATop) {
  typedef double TVec4 __attribute__((vector_size(32), aligned(8)));
  static_assert(P == 8 || P == 16);
  for (int32_t i = 0; i < ACount; ++i) {
    const int32_t *q = AQuads + 4 * i;
    TVec4 m0, m1, m2 = {}, m3 = {};
    std::memcpy(&m0, ATable + P * q[0], sizeof m0);
    std::memcpy(&m1, ATable + P * q[0] + 4, sizeof m1);
    if constexpr (P == 16) {
      std::memcpy(&m2, ATable + P * q[0] + 8, sizeof m2);
      std::memcpy(&m3, ATable + P * q[0] + 12, sizeof m3);
    }
    for (int32_t t = 1; t < NC; ++t) {
      TVec4 c0, c1;
      std::memcpy(&c0, ATable + P * q[t], sizeof c0);
      std::memcpy(&c1, ATable + P * q[t] + 4, sizeof c1);
      m0 = c0 < m0 ? c0 : m0;
      m1 = c1 < m1 ? c1 : m1;
      if constexpr (P == 16) {
        TVec4 c2, c3;
        std::memcpy(&c2, ATable + P * q[t] + 8, sizeof c2);
        std::memcpy(&c3, ATable + P * q[t] + 12, sizeof c3);
        m2 = c2 < m2 ? c2 : m2;
        m3 = c3 < m3 ? c3 : m3;
      }
    }
    double bound;
    if constexpr (P == 8) {
      const TVec2 lo = {m0[0] + m0[2], m0[1] + m0[3]}, hi = {m1[0] + m1[2], m1[1] + m1[3]};
      const TVec2 s = lo + hi;
      bound = s[0] + s[1];
    } else {
      const TVec4 s = (m0 + m1) + (m2 + m3);
      bound = (s[0] + s[1]) + (s[2] + s[3]);
    }
    const bool take = !AUsableOnly || AUsable[i] != 0;
    ABound[i] = take ? bound : 0;
    if (take)
      ATop.Offer(i, bound);
  }
}

template <int NC, int P>
__attribute__((target("avx2"))) void QuadBoundsAVX2(const double *ATable, const int32_t *AQuads, const uint8_t *AUsable,
                                                    bool AUsableOnly, int32_t ACount, double *ABound,
                                                    TLeastFour &ATop) {
  QuadBoundsBody<NC, P>(ATable, AQuads, AUsable, AUsableOnly, ACount, ABound, ATop);
}

template <int NC, int P>
void QuadBoundsPlain(const double *ATable, const int32_t *AQuads, const uint8_t *AUsable, bool AUsableOnly,
                     int32_t ACount, double *ABound, TLeastFour &ATop) {
  QuadBoundsBody<NC, P>(ATable, AQuads, AUsable, AUsableOnly, ACount, ABound, ATop);
}

template <int P>
void QuadBounds(bool APairs, const double *ATable, const int32_t *AQuads, const uint8_t *AUsable, bool AUsableOnly,
                int32_t ACount, double *ABound, TLeastFour &ATop) {
  (HasQuadTrials ? (APairs ? QuadBoundsAVX2<2, P> : QuadBoundsAVX2<4, P>)
                 : (APairs ? QuadBoundsPlain<2, P> : QuadBoundsPlain<4, P>))(ATable, AQuads, AUsable, AUsableOnly,
                                                                             ACount, ABound, ATop);
}

// For cells of 8 pixels with few distinct colours (AColorCount <= MaxPairColors): the bound of every pair
// of colours a <= b, the sum over the pixels of the lesser of the two distances, into ASums[a * AStride + b]
// (AStride: AColorCount rounded up to 4).  First the distances of each pixel to all colours side by side
// (the products of TrialBody's error, so each is the trial's term for that colour; a padding pixel counts
// 0), then the sums, four pairs a step.  AR, AG, AB: the colours' channels, AStride entries each.
constexpr int32_t MaxPairColors = 64;

[[gnu::always_inline]] inline void PairSums8Body(const double *R, const double *G, const double *B, bool APadded,
                                                 const double *AR, const double *AG, const double *AB,
                                                 int32_t AColorCount, double *ADist, double *ASums) {
  typedef double TVec4 __attribute__((vector_size(32), aligned(8)));
  const int32_t stride = (AColorCount + 3) & ~3;
  for (int32_t p = 0; p < 8; ++p) {
    for (int32_t u = 0; u < stride; u += 4) {
      TVec4 cr, cg, cb;
      std::memcpy(&cr, AR + u, sizeof cr);
      std::memcpy(&cg, AG + u, sizeof cg);
      std::memcpy(&cb, AB + u, sizeof cb);
      const TVec4 dr = R[p] - cr, dg = G[p] - cg, db = B[p] - cb;
      TVec4 d = dr * dr + dg * dg + db * db;
      if (APadded && p == 7)
        d = d * 0.0;
      std::memcpy(ADist + p * stride + u, &d, sizeof d);
    }
  }
  for (int32_t a = 0; a < AColorCount; ++a) {
    TVec4 da[8];
    for (int32_t p = 0; p < 8; ++p)
      da[p] = TVec4{} + ADist[p * stride + a];
    for (int32_t b = a & ~3; b < stride; b += 4) {
      TVec4 sum = {};
      for (int32_t p = 0; p < 8; ++p) {
        TVec4 db;
        std::memcpy(&db, ADist + p * stride + b, sizeof db);
        sum = sum + (db < da[p] ? db : da[p]);
      }
      std::memcpy(ASums + a * stride + b, &sum, sizeof sum);
    }
  }
}

__attribute__((target("avx2"))) void PairSums8AVX2(const double *R, const double *G, const double *B, bool APadded,
                                                   const double *AR, const double *AG, const double *AB,
                                                   int32_t AColorCount, double *ADist, double *ASums) {
  PairSums8Body(R, G, B, APadded, AR, AG, AB, AColorCount, ADist, ASums);
}

void PairSums8Plain(const double *R, const double *G, const double *B, bool APadded, const double *AR, const double *AG,
                    const double *AB, int32_t AColorCount, double *ADist, double *ASums) {
  PairSums8Body(R, G, B, APadded, AR, AG, AB, AColorCount, ADist, ASums);
}

// The bounds of candidates of one or two colours over a cell of any size whose distance table is small:
// per distinct colour its distances to the AN pixels (AR, AG, AB: their channels, padded with zeros to a
// multiple of 4; the padding's distances set to 0), then for every candidate (usable ones, unless
// AUsableOnly is false) the sum over the pixels of the lesser of its two colours' distances, in full, four
// pixels a step in four running sums (any order of summation is a valid bound, see TLowerBounds).  The
// distances are the products of the trial's error term, so each is the trial's term for that colour; a
// NaN distance of the second colour never replaces the first one's, a NaN of the first stays.  ATop gets
// the bounded candidates.
[[gnu::always_inline]] inline void PairBoundsBody(const double *AR, const double *AG, const double *AB, size_t AN,
                                                  const TPxLinRGBColor *AColors, int32_t AColorCount, double *ATable,
                                                  const int32_t *APairs, const uint8_t *AUsable, bool AUsableOnly,
                                                  int32_t ACount, double *ABound, TLeastFour &ATop) {
  typedef double TVec4 __attribute__((vector_size(32), aligned(8)));
  const size_t n4 = (AN + 3) & ~size_t(3);
  for (int32_t u = 0; u < AColorCount; ++u) {
    const TPxLinRGBColor &e = AColors[u];
    double *row = ATable + static_cast<size_t>(u) * n4;
    for (size_t j = 0; j < n4; j += 4) {
      TVec4 r, g, b;
      std::memcpy(&r, AR + j, sizeof r);
      std::memcpy(&g, AG + j, sizeof g);
      std::memcpy(&b, AB + j, sizeof b);
      const TVec4 dr = r - e.R, dg = g - e.G, db = b - e.B;
      const TVec4 d = dr * dr + dg * dg + db * db;
      std::memcpy(row + j, &d, sizeof d);
    }
    for (size_t j = AN; j < n4; ++j)
      row[j] = 0;
  }
  for (int32_t i = 0; i < ACount; ++i) {
    const int32_t a = APairs[2 * i], b = APairs[2 * i + 1];
    if (AUsableOnly && AUsable[i] == 0) {
      ABound[i] = 0;
      continue;
    }
    const double *ra = ATable + static_cast<size_t>(a) * n4, *rb = ATable + static_cast<size_t>(b) * n4;
    TVec4 s0 = {}, s1 = {}, s2 = {}, s3 = {};
    size_t j = 0;
    for (; j + 16 <= n4; j += 16) {
      TVec4 a0, b0, a1, b1, a2, b2, a3, b3;
      std::memcpy(&a0, ra + j, sizeof a0);
      std::memcpy(&b0, rb + j, sizeof b0);
      std::memcpy(&a1, ra + j + 4, sizeof a1);
      std::memcpy(&b1, rb + j + 4, sizeof b1);
      std::memcpy(&a2, ra + j + 8, sizeof a2);
      std::memcpy(&b2, rb + j + 8, sizeof b2);
      std::memcpy(&a3, ra + j + 12, sizeof a3);
      std::memcpy(&b3, rb + j + 12, sizeof b3);
      s0 += b0 < a0 ? b0 : a0;
      s1 += b1 < a1 ? b1 : a1;
      s2 += b2 < a2 ? b2 : a2;
      s3 += b3 < a3 ? b3 : a3;
    }
    for (; j < n4; j += 4) {
      TVec4 a0, b0;
      std::memcpy(&a0, ra + j, sizeof a0);
      std::memcpy(&b0, rb + j, sizeof b0);
      s0 += b0 < a0 ? b0 : a0;
    }
    const TVec4 t = (s0 + s1) + (s2 + s3);
    const double bound = (t[0] + t[1]) + (t[2] + t[3]);
    ABound[i] = bound;
    ATop.Offer(i, bound);
  }
}

__attribute__((target("avx2"))) void PairBoundsAVX2(const double *AR, const double *AG, const double *AB, size_t AN,
                                                    const TPxLinRGBColor *AColors, int32_t AColorCount, double *ATable,
                                                    const int32_t *APairs, const uint8_t *AUsable, bool AUsableOnly,
                                                    int32_t ACount, double *ABound, TLeastFour &ATop) {
  PairBoundsBody(AR, AG, AB, AN, AColors, AColorCount, ATable, APairs, AUsable, AUsableOnly, ACount, ABound, ATop);
}

void PairBoundsPlain(const double *AR, const double *AG, const double *AB, size_t AN, const TPxLinRGBColor *AColors,
                     int32_t AColorCount, double *ATable, const int32_t *APairs, const uint8_t *AUsable,
                     bool AUsableOnly, int32_t ACount, double *ABound, TLeastFour &ATop) {
  PairBoundsBody(AR, AG, AB, AN, AColors, AColorCount, ATable, APairs, AUsable, AUsableOnly, ACount, ABound, ATop);
}

} // namespace

void TLowerBounds::SplitChannels(const TCellInput &AInput, size_t AN, size_t AN4) {
  FR.assign(AN4, 0);
  FG.assign(AN4, 0);
  FB.assign(AN4, 0);
  for (size_t p = 0; p < AN; ++p) {
    FR[p] = AInput.Orig[p].R;
    FG[p] = AInput.Orig[p].G;
    FB[p] = AInput.Orig[p].B;
  }
}

bool TLowerBounds::InFull(const TCellInput &AInput, const TCandidates &ACandidates) {
  const size_t n = AInput.Orig.size();
  return n <= 8 || (ACandidates.AllPairs() && ACandidates.ColorCount() > 0 &&
                    static_cast<size_t>(ACandidates.ColorCount()) * n <= 16384);
}

void TLowerBounds::Compute(const TCellInput &AInput, const TCandidates &ACandidates, double ALimit, bool AUsableOnly) {
  const size_t n = AInput.Orig.size(), n2 = (n + 1) & ~size_t(1);
  const int32_t colors = ACandidates.ColorCount();
  const int32_t count = ACandidates.Count();
  FFactor = 1 - 4 * (static_cast<double>(n) + 2) * std::numeric_limits<double>::epsilon() / 2;
  FBound.resize(static_cast<size_t>(count));
  // Every path offers the candidates it bounds in index order; the four least are kept.
  TLeastFour top;
  struct TKeep {
    TLowerBounds &Bounds;
    TLeastFour &Top;
    bool UsableOnly;
    ~TKeep() {
      Bounds.FLeast = Top.Index[0];
      std::copy(std::begin(Top.Index), std::end(Top.Index), Bounds.FTop);
      Bounds.FTopKnown = UsableOnly;
    }
  } keep{*this, top, AUsableOnly};
  // Cells of more than 8 pixels whose candidates all have one or two of a few colours: every bound in full,
  // from a table of the distances (cheaper than stopping early).
  if (n > 8 && InFull(AInput, ACandidates)) {
    const size_t n4 = (n + 3) & ~size_t(3);
    SplitChannels(AInput, n, n4);
    FTable.resize(static_cast<size_t>(colors) * n4);
    (HasQuadTrials ? PairBoundsAVX2 : PairBoundsPlain)(
        FR.data(), FG.data(), FB.data(), n, &ACandidates.Color(0), colors, FTable.data(), ACandidates.PairColorIds(),
        ACandidates.UsableFlags(), AUsableOnly, count, FBound.data(), top);
    return;
  }
  FR.assign(n2, 0);
  FG.assign(n2, 0);
  FB.assign(n2, 0);
  // The pixels in a spread order (a stride prime to n), so that the first pixels summed already sample the
  // whole cell and a poor candidate is seen early; a bound may be summed in any order.
  size_t stride = n > 7 ? 7 : 1;
  while (n > 1 && std::gcd(stride, n) != 1)
    stride += 2;
  for (size_t p = 0, q = 0; p < n; ++p, q = q + stride < n ? q + stride : q + stride - n) {
    FR[p] = AInput.Orig[q].R;
    FG[p] = AInput.Orig[q].G;
    FB[p] = AInput.Orig[q].B;
  }
  // A padding pixel counts 0 whatever the colour.
  const TVec2 pad = {1, n2 > n ? 0.0 : 1.0};
  auto distance = [&](size_t j, const TPxLinRGBColor &e) {
    TVec2 d = Distance2(FR.data(), FG.data(), FB.data(), j, e);
    return j + 2 > n ? d * pad : d;
  };
  // Distances per distinct colour when the table is small; else from the entries for each candidate.
  const bool table = static_cast<size_t>(colors) * n2 <= 65536;
  const bool eight = table && n2 == 8;
  auto fillTable = [&] {
    FTable.resize(static_cast<size_t>(colors) * n2);
    for (int32_t u = 0; u < colors; ++u) {
      double *row = FTable.data() + static_cast<size_t>(u) * n2;
      for (size_t j = 0; j < n2; j += 2) {
        TVec2 d = distance(j, ACandidates.Color(u));
        std::memcpy(row + j, &d, sizeof d);
      }
    }
  };
  // Cells of 8 pixels whose candidates have up to four colours (pairs: unless the table of pair sums below
  // serves them), and of 16: every bound in full from the table.
  const bool pairSumsServe = colors <= MaxPairColors && colors * colors <= 4 * count && ACandidates.AllPairs();
  if (eight && ACandidates.AllQuads() && !pairSumsServe) {
    FTable.resize(static_cast<size_t>(colors) * n2);
    Bounds8(FR.data(), FG.data(), FB.data(), n2 > n, &ACandidates.Color(0), colors, FTable.data(), nullptr, nullptr,
            AUsableOnly, 0, FBound.data());
    QuadBounds<8>(ACandidates.AllPairs(), FTable.data(), ACandidates.QuadColorIds(), ACandidates.UsableFlags(),
                  AUsableOnly, count, FBound.data(), top);
    return;
  }
  if (table && n2 == 16 && ACandidates.AllQuads()) {
    fillTable();
    QuadBounds<16>(ACandidates.AllPairs(), FTable.data(), ACandidates.QuadColorIds(), ACandidates.UsableFlags(),
                   AUsableOnly, count, FBound.data(), top);
    return;
  }
  // Cells of 8 pixels and few colours: the bounds of all pairs of colours, which the candidates of one or
  // two colours read.
  const bool pairSums = eight && colors <= MaxPairColors && colors * colors <= 4 * count;
  const int32_t pairStride = (colors + 3) & ~3;
  if (pairSums) {
    FDist.resize(static_cast<size_t>(8 * pairStride));
    FPairSums.resize(static_cast<size_t>(pairStride * pairStride));
    (HasQuadTrials ? PairSums8AVX2 : PairSums8Plain)(
        FR.data(), FG.data(), FB.data(), n2 > n, ACandidates.ColorChannel(0), ACandidates.ColorChannel(1),
        ACandidates.ColorChannel(2), colors, FDist.data(), FPairSums.data());
  }
  const uint8_t *usable = ACandidates.UsableFlags();
  if (pairSums && ACandidates.AllPairs()) {
    // Every candidate reads its pair's sum.
    const int32_t *slots = ACandidates.PairSlots();
    const double *sums = FPairSums.data();
    double *bounds = FBound.data();
    for (int32_t i = 0; i < count; ++i) {
      const double bound = sums[slots[i]];
      const bool take = !AUsableOnly || usable[i] != 0;
      bounds[i] = take ? bound : 0;
      if (take)
        top.Offer(i, bound);
    }
    return;
  }
  std::fill(FBound.begin(), FBound.end(), 0.0);
  if (eight) {
    FTable.resize(static_cast<size_t>(colors) * n2);
    Bounds8(FR.data(), FG.data(), FB.data(), n2 > n, colors > 0 ? &ACandidates.Color(0) : nullptr, colors,
            FTable.data(), ACandidates.PairColorIds(), ACandidates.UsableFlags(), AUsableOnly, pairSums ? 0 : count,
            FBound.data());
  } else if (table) {
    fillTable();
  }
  auto consider = [&](int32_t i, double bound) { top.Offer(i, bound); };
  const int32_t *pairs = ACandidates.PairColorIds();
  const int32_t *slots = ACandidates.PairSlots();
  for (int32_t i = 0; i < count; ++i) {
    if (AUsableOnly && usable[i] == 0)
      continue;
    if (eight && pairs[2 * i] >= 0) {
      if (pairSums)
        FBound[static_cast<size_t>(i)] = FPairSums[static_cast<size_t>(slots[i])];
      consider(i, FBound[static_cast<size_t>(i)]);
      continue;
    }
    const int32_t k = ACandidates.EntryCount(i);
    const int32_t *ids = ACandidates.ColorIds(i);
    if (k == 0) {
      // No colour: nothing to bound; its trial raises.
      FBound[static_cast<size_t>(i)] = NaN;
      continue;
    }
    // The distance rows of the candidate's colours: from the table, or computed here.
    if (table && k <= 4) {
      const double *rows[4];
      for (int32_t t = 0; t < k; ++t)
        rows[t] = FTable.data() + static_cast<size_t>(ids[t]) * n2;
      const double bound = k == 1   ? SumLeast<1>(rows, k, n2, ALimit, FFactor)
                           : k == 2 ? SumLeast<2>(rows, k, n2, ALimit, FFactor)
                           : k == 3 ? SumLeast<3>(rows, k, n2, ALimit, FFactor)
                                    : SumLeast<4>(rows, k, n2, ALimit, FFactor);
      FBound[static_cast<size_t>(i)] = bound;
      consider(i, bound);
      continue;
    }
    FRows.resize(static_cast<size_t>(k));
    if (table) {
      for (int32_t t = 0; t < k; ++t)
        FRows[static_cast<size_t>(t)] = FTable.data() + static_cast<size_t>(ids[t]) * n2;
    } else {
      FRowData.resize(static_cast<size_t>(k) * n2);
      for (int32_t t = 0; t < k; ++t) {
        double *row = FRowData.data() + static_cast<size_t>(t) * n2;
        for (size_t j = 0; j < n2; j += 2) {
          TVec2 d = distance(j, ACandidates.Color(ids[t]));
          std::memcpy(row + j, &d, sizeof d);
        }
        FRows[static_cast<size_t>(t)] = row;
      }
    }
    double bound = k == 1   ? SumLeast<1>(FRows.data(), k, n2, ALimit, FFactor)
                   : k == 2 ? SumLeast<2>(FRows.data(), k, n2, ALimit, FFactor)
                   : k == 3 ? SumLeast<3>(FRows.data(), k, n2, ALimit, FFactor)
                   : k == 4 ? SumLeast<4>(FRows.data(), k, n2, ALimit, FFactor)
                            : SumLeast<0>(FRows.data(), k, n2, ALimit, FFactor);
    FBound[static_cast<size_t>(i)] = bound;
    consider(i, bound);
  }
}

namespace {

// The bounds of candidates AFirst..ALast of one or two colours from a table of distances (per colour AN4
// values, the padding 0), as PairBoundsBody sums them; 0 for unusable candidates.
[[gnu::always_inline]] inline void PairRangeBody(const double *ATable, size_t AN4, const int32_t *APairs,
                                                 const uint8_t *AUsable, int32_t AFirst, int32_t ALast,
                                                 double *ABound) {
  typedef double TVec4 __attribute__((vector_size(32), aligned(8)));
  for (int32_t i = AFirst; i <= ALast; ++i) {
    if (AUsable[i] == 0) {
      ABound[i] = 0;
      continue;
    }
    const double *ra = ATable + static_cast<size_t>(APairs[2 * i]) * AN4,
                 *rb = ATable + static_cast<size_t>(APairs[2 * i + 1]) * AN4;
    TVec4 s0 = {}, s1 = {};
    size_t j = 0;
    for (; j + 8 <= AN4; j += 8) {
      TVec4 a0, b0, a1, b1;
      std::memcpy(&a0, ra + j, sizeof a0);
      std::memcpy(&b0, rb + j, sizeof b0);
      std::memcpy(&a1, ra + j + 4, sizeof a1);
      std::memcpy(&b1, rb + j + 4, sizeof b1);
      s0 += b0 < a0 ? b0 : a0;
      s1 += b1 < a1 ? b1 : a1;
    }
    for (; j < AN4; j += 4) {
      TVec4 a0, b0;
      std::memcpy(&a0, ra + j, sizeof a0);
      std::memcpy(&b0, rb + j, sizeof b0);
      s0 += b0 < a0 ? b0 : a0;
    }
    const TVec4 t = s0 + s1;
    ABound[i] = (t[0] + t[1]) + (t[2] + t[3]);
  }
}

__attribute__((target("avx2"))) void PairRangeAVX2(const double *ATable, size_t AN4, const int32_t *APairs,
                                                   const uint8_t *AUsable, int32_t AFirst, int32_t ALast,
                                                   double *ABound) {
  PairRangeBody(ATable, AN4, APairs, AUsable, AFirst, ALast, ABound);
}

void PairRangePlain(const double *ATable, size_t AN4, const int32_t *APairs, const uint8_t *AUsable, int32_t AFirst,
                    int32_t ALast, double *ABound) {
  PairRangeBody(ATable, AN4, APairs, AUsable, AFirst, ALast, ABound);
}

} // namespace

bool TLowerBounds::PreparePairs(const TCellInput &AInput, const TCandidates &ACandidates) {
  const size_t n = AInput.Orig.size(), n4 = (n + 3) & ~size_t(3);
  const int32_t colors = ACandidates.ColorCount();
  if (!ACandidates.AllPairs() || colors == 0 || static_cast<size_t>(colors) * n4 > 16384)
    return false;
  FFactor = 1 - 4 * (static_cast<double>(n) + 2) * std::numeric_limits<double>::epsilon() / 2;
  FBound.resize(static_cast<size_t>(ACandidates.Count()));
  FLeast = -1;
  FTopKnown = false;
  SplitChannels(AInput, n, n4);
  // The distances as PairBoundsBody makes them: the products of the trial's error term.
  FTable.resize(static_cast<size_t>(colors) * n4);
  for (int32_t u = 0; u < colors; ++u) {
    const TPxLinRGBColor &e = ACandidates.Color(u);
    double *row = FTable.data() + static_cast<size_t>(u) * n4;
    for (size_t j = 0; j < n; ++j) {
      const double dr = FR[j] - e.R, dg = FG[j] - e.G, db = FB[j] - e.B;
      row[j] = dr * dr + dg * dg + db * db;
    }
    for (size_t j = n; j < n4; ++j)
      row[j] = 0;
  }
  FTableStride = n4;
  return true;
}

void TLowerBounds::SumPairRange(const TCandidates &ACandidates, int32_t AFirst, int32_t ALast) {
  (HasQuadTrials ? PairRangeAVX2 : PairRangePlain)(FTable.data(), FTableStride, ACandidates.PairColorIds(),
                                                   ACandidates.UsableFlags(), AFirst, ALast, FBound.data());
}

int32_t TLowerBounds::LeastExcept(const TCandidates &ACandidates, int32_t AFirst, int32_t AOther1,
                                  int32_t AOther2) const {
  if (FTopKnown) {
    // At most three of the four least are left out.
    for (const int32_t i : FTop)
      if (i > AFirst && i != AOther1 && i != AOther2)
        return i;
    return -1;
  }
  int32_t next = -1;
  for (int32_t i = AFirst + 1; i < ACandidates.Count(); ++i)
    if (ACandidates.Usable(i) && i != AOther1 && i != AOther2 &&
        (next < 0 ? Bound(i) == Bound(i) : Bound(i) < Bound(next)))
      next = i;
  return next;
}

int32_t TLowerBounds::NotExceeding(int32_t AFirst, int32_t ALast, double AScore, int32_t *AOut) const {
  // Two bounds a step, without a branch: most candidates are out, in no predictable pattern.  A lane of the
  // comparison is -1 where the bound exceeds AScore, as Exceeds answers it, else 0.
  typedef int64_t TMask2 __attribute__((vector_size(16)));
  const double *bound = FBound.data();
  const TVec2 factor = {FFactor, FFactor}, score = {AScore, AScore};
  int32_t kept = 0, i = AFirst;
  for (; i < ALast; i += 2) {
    const TMask2 out = Load2(bound + i) * factor > score;
    AOut[kept] = i;
    kept += static_cast<int32_t>(1 + out[0]);
    AOut[kept] = i + 1;
    kept += static_cast<int32_t>(1 + out[1]);
  }
  for (; i <= ALast; ++i) {
    AOut[kept] = i;
    kept += Exceeds(i, AScore) ? 0 : 1;
  }
  return kept;
}

// ---------------------------------------------------------------------------------------------------------
// Searches

void PublishMinimum(std::atomic<double> &AShared, double AValue) {
  double cur = AShared.load(std::memory_order_relaxed);
  while (AValue < cur && !AShared.compare_exchange_weak(cur, AValue, std::memory_order_relaxed))
    ;
}

TSearchStart SearchStart(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                         int32_t AHint, TLowerBounds &ABounds, TTrial &ATrial) {
  TSearchStart start;
  TResult &best = start.Best;
  int32_t first = ACandidates.FirstUsable();
  if (first < 0)
    return start;
  auto worthTrying = [&](int32_t i) {
    return i > first && i < ACandidates.Count() && ACandidates.Usable(i) && i != start.Tried[1];
  };
  // Where the bounds are summed in full anyway (TLowerBounds::InFull): the bounds first, then one group of
  // trials, none stopped (four lanes cost what one does).
  if (TTrial::GroupSize() >= 4 && TLowerBounds::InFull(AInput, ACandidates) &&
      TTrial::CanPair(ASettings, ACandidates, first)) {
    ABounds.Compute(AInput, ACandidates, NaN);
    // On a moderate cell with moderate candidates no score is NaN (ModerateLimit), so the first candidate is
    // an ordinary one: the group takes the hint and the least bounds, whichever are first in list order
    // winning ties as the rule says, and the first candidate, when none of them, is left to the rest of the
    // search (tried here only when none of them can be).  Otherwise the first candidate leads, with the hint,
    // the least bound and the next least.
    const bool numbers = AInput.Moderate && ACandidates.Moderate();
    int32_t group[4] = {-1, -1, -1, -1};
    int32_t count = 0;
    auto add = [&](int32_t i) {
      if (count < 4 && i >= first && i < ACandidates.Count() && ACandidates.Usable(i) && i != group[0] &&
          i != group[1] && i != group[2] && TTrial::CanGroup(ASettings, ACandidates, i))
        group[count++] = i;
    };
    if (!numbers)
      add(first);
    add(AHint);
    if (numbers) {
      for (int k = 0; k < 4; ++k)
        add(ABounds.LeastAt(k));
      if (count == 0)
        add(first);
    } else {
      add(ABounds.Least());
      add(ABounds.LeastExcept(ACandidates, first, group[1], group[2]));
    }
    bool scored[4];
    double scores[4];
    TPxLinRGBColor ranges[4];
    ATrial.ScoreGroup(ASettings, AInput, ACandidates, group, count, {NaN, -1, nullptr}, scored, scores, ranges);
    // Group[0] is taken whatever it scores; where it is the first candidate, a NaN of it stays final.
    for (int32_t h = 0; h < count; ++h) {
      start.Tried[h] = group[h];
      if (Improves(best, group[h], scores[h]))
        best = {group[h], scores[h], ranges[h]};
    }
    return start;
  }
  start = SearchStartUnbounded(ASettings, AInput, ACandidates, AHint, ATrial);
  if (start.Done())
    return start;
  auto tryOne = [&](int32_t i, int slot) {
    if (!worthTrying(i))
      return;
    start.Tried[slot] = i;
    double score;
    TPxLinRGBColor range;
    if (ATrial.Score(ASettings, AInput, ACandidates, i, {best.Score, best.Index, nullptr}, score, range) &&
        Improves(best, i, score))
      best = {i, score, range};
  };
  ABounds.Compute(AInput, ACandidates, best.Score);
  if (!ABounds.Exceeds(ABounds.Least(), best.Score))
    tryOne(ABounds.Least(), 2);
  return start;
}

TSearchStart SearchStartUnbounded(const TTrialSettings &ASettings, const TCellInput &AInput,
                                  const TCandidates &ACandidates, int32_t AHint, TTrial &ATrial) {
  TSearchStart start;
  TResult &best = start.Best;
  const int32_t first = ACandidates.FirstUsable();
  if (first < 0)
    return start;
  const bool hint = AHint > first && AHint < ACandidates.Count() && ACandidates.Usable(AHint);
  if (hint && TTrial::CanGroup(ASettings, ACandidates, first) && TTrial::CanGroup(ASettings, ACandidates, AHint)) {
    // The first candidate and the hint together: the hint's trial is not stopped then, which changes
    // nothing but its cost (a stopped trial would not have improved on the first one either).
    const int32_t both[2] = {first, AHint};
    bool scored[2];
    double scores[2];
    TPxLinRGBColor ranges[2];
    ATrial.ScoreGroup(ASettings, AInput, ACandidates, both, 2, {NaN, -1, nullptr}, scored, scores, ranges);
    best = {first, scores[0], ranges[0]};
    start.Tried[0] = first;
    if (start.Done())
      return start;
    start.Tried[1] = AHint;
    if (Improves(best, AHint, scores[1]))
      best = {AHint, scores[1], ranges[1]};
    return start;
  }
  ATrial.Score(ASettings, AInput, ACandidates, first, {NaN, -1, nullptr}, best.Score, best.Range);
  best.Index = first;
  start.Tried[0] = first;
  if (start.Done() || !hint)
    return start;
  start.Tried[1] = AHint;
  double score;
  TPxLinRGBColor range;
  if (ATrial.Score(ASettings, AInput, ACandidates, AHint, {best.Score, best.Index, nullptr}, score, range) &&
      Improves(best, AHint, score))
    best = {AHint, score, range};
  return start;
}

int32_t OrderRange(const TCandidates &ACandidates, const TLowerBounds &ABounds, int32_t AFirst, int32_t ALast,
                   const TSearchStart &AStart, double AScore, TTrial &ATrial) {
  // Most are out by their bound; the few left are then checked for the other reasons.
  std::vector<int32_t> &order = ATrial.Order();
  order.resize(static_cast<size_t>(std::max(ALast - AFirst + 2, 1)));
  size_t kept = 0;
  {
    const int32_t within = ABounds.NotExceeding(AFirst, ALast, AScore, order.data());
    const uint8_t *usable = ACandidates.UsableFlags();
    for (int32_t j = 0; j < within; ++j) {
      const int32_t i = order[static_cast<size_t>(j)];
      order[kept] = i;
      kept += static_cast<size_t>(usable[i] != 0 && i != AStart.Tried[0] && i != AStart.Tried[1] &&
                                  i != AStart.Tried[2] && i != AStart.Tried[3]);
    }
  }
  order.resize(kept);
  return static_cast<int32_t>(kept);
}

void SearchOrder(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                 const TLowerBounds &ABounds, const int32_t *AOrder, int32_t ACount, std::atomic<double> *AShared,
                 TTrial &ATrial, TResult &ABest) {
  auto bound = [&] {
    double b = ABest.Score;
    if (AShared) {
      double shared = AShared->load(std::memory_order_relaxed);
      if (shared < b)
        b = shared;
    }
    return b;
  };
  auto take = [&](int32_t i, double score, const TPxLinRGBColor &range) {
    if (Improves(ABest, i, score)) {
      ABest = {i, score, range};
      if (AShared)
        PublishMinimum(*AShared, score);
    }
  };
  auto tryOne = [&](int32_t i) {
    double score;
    TPxLinRGBColor range;
    if (ATrial.Score(ASettings, AInput, ACandidates, i, {ABest.Score, ABest.Index, AShared}, score, range))
      take(i, score, range);
  };
  // Candidates that can be tried together wait here until a group is full.  All trials of a group stop
  // only against the best known before the group; the results are taken as the rule says, in any order.
  const int32_t groupSize = TTrial::GroupSize();
  int32_t waiting[TGroupArgs::MaxLanes];
  int32_t count = 0;
  // The waiting candidates that the best score now excludes leave the group.
  auto prune = [&] {
    int32_t kept = 0;
    const double b = bound();
    for (int32_t h = 0; h < count; ++h)
      if (!ABounds.Exceeds(waiting[h], b))
        waiting[kept++] = waiting[h];
    count = kept;
  };
  auto runGroup = [&] {
    if (count == 1) {
      tryOne(waiting[0]);
    } else if (count > 1) {
      bool scored[TGroupArgs::MaxLanes];
      double scores[TGroupArgs::MaxLanes];
      TPxLinRGBColor ranges[TGroupArgs::MaxLanes];
      ATrial.ScoreGroup(ASettings, AInput, ACandidates, waiting, count, {ABest.Score, ABest.Index, AShared}, scored,
                        scores, ranges);
      for (int32_t h = 0; h < count; ++h)
        if (scored[h])
          take(waiting[h], scores[h], ranges[h]);
    }
    count = 0;
  };
  for (int32_t j = 0; j < ACount; ++j) {
    const int32_t i = AOrder[j];
    if (ABounds.Exceeds(i, bound()))
      continue;
    if (!TTrial::CanGroup(ASettings, ACandidates, i)) {
      tryOne(i);
      continue;
    }
    prune();
    waiting[count++] = i;
    if (count == groupSize)
      runGroup();
  }
  prune();
  runGroup();
}

void SearchRange(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                 const TLowerBounds &ABounds, int32_t AFirst, int32_t ALast, const TSearchStart &AStart,
                 std::atomic<double> *AShared, TTrial &ATrial, TResult &ABest) {
  double b = ABest.Score;
  if (AShared)
    b = std::min(b, AShared->load(std::memory_order_relaxed));
  // The candidates left in list order.  The start has tried the two least bounds already, which nearly
  // always hold the winner; ordering the rest by bound saved fewer trials (0.1 to 2 % of them) than the
  // sort cost.
  const int32_t kept = OrderRange(ACandidates, ABounds, AFirst, ALast, AStart, b, ATrial);
  SearchOrder(ASettings, AInput, ACandidates, ABounds, ATrial.Order().data(), kept, AShared, ATrial, ABest);
}

TResult Search(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates, int32_t AHint,
               TLowerBounds &ABounds, TTrial &ATrial) {
  TSearchStart start = SearchStart(ASettings, AInput, ACandidates, AHint, ABounds, ATrial);
  TResult best = start.Best;
  if (!start.Done())
    SearchRange(ASettings, AInput, ACandidates, ABounds, ACandidates.FirstUsable(), ACandidates.Count() - 1, start,
                nullptr, ATrial, best);
  return best;
}

namespace {

// The V2 score of one candidate, summed pixel by pixel; false as soon as the sum shows that it cannot be
// taken (greater than AStopAbove, or at least AStopFrom).
bool MapScore(const TEntry *E, int32_t N, const TPxLinRGBColor *AQ, const double *ALum, size_t ACount, bool AGrey,
              double AStopAbove, double AStopFrom, double &AScore) {
  double sum = 0;
  for (size_t p = 0; p < ACount; ++p) {
    const TPxLinRGBColor &q = AQ[p];
    int k;
    if (AGrey)
      k = NearestLum<0>(E, N, ALum[p]);
    else
      k = N == 2 ? Nearest<2>(E, N, q.R, q.G, q.B) : Nearest<0>(E, N, q.R, q.G, q.B);
    double dr = q.R - E[k].R, dg = q.G - E[k].G, db = q.B - E[k].B;
    sum = sum + (dr * dr + dg * dg + db * db);
    if (sum > AStopAbove || sum >= AStopFrom)
      return false;
  }
  AScore = sum;
  return true;
}

} // namespace

int32_t MapChoice(const TCandidates &ACandidates, const TCellInput &AInput, const double *ALum, bool AGrey,
                  TLowerBounds &ABounds, int32_t AHint) {
  const TPxLinRGBColor *q = AInput.Orig.data();
  const size_t n = AInput.Orig.size();
  // The hint first, then the candidate with the least bound; the others in list order, skipped when their
  // bound exceeds the best score.  The first least score wins, as in a scan in list order, whatever the
  // order of the trials.
  double best = Infinity;
  int32_t chosen = -1;
  auto tryOne = [&](int32_t i) {
    int32_t entries = ACandidates.EntryCount(i);
    if (entries <= 0)
      RaiseInternalError();
    double score;
    if (MapScore(ACandidates.Entries(i), entries, q, ALum, n, AGrey, best, chosen >= 0 && i > chosen ? best : NaN,
                 score) &&
        (score < best || (score == best && i < chosen))) {
      best = score;
      chosen = i;
    }
  };
  const int32_t hint = AHint >= 0 && AHint < ACandidates.Count() ? AHint : -1;
  if (hint >= 0)
    tryOne(hint);
  // A bound summed past the hint's score already excludes its candidate (a bound exceeding the best score
  // rules out only candidates scoring more): most bounds stop after a few pixels.
  ABounds.Compute(AInput, ACandidates, chosen >= 0 ? best : NaN, false);
  const int32_t least = ABounds.Least();
  if (least >= 0 && least != hint)
    tryOne(least);
  for (int32_t i = 0; i < ACandidates.Count(); ++i)
    if (i != least && i != hint && !ABounds.Exceeds(i, best))
      tryOne(i);
  return chosen;
}

} // namespace pxcell
