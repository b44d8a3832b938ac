// The group trials of four lanes with the registers of AVX-512 processors.
#include "PxCellSearchLanes.h"

#if PX_SIMD_X86

namespace pxcell {

namespace {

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

// The same four lanes with the 32 vector registers and the mask registers of AVX-512 processors: the lanes'
// constants stay in registers instead of being reloaded from the stack every pixel, and the choices select
// by mask registers.  The same operations, so the same bits.
template <int K, int NC>
PX_EVEX_TARGET __attribute__((flatten)) void EvexQuadTrial(const TGroupArgs &A, TGroupResult &AOut) {
  GroupTrialBody<K, TEvexLanes, NC>(A, AOut);
}

} // namespace

constexpr TGroupTrialFn EvexQuadTrials[2][PxKernelCount] = {PX_GROUP_TRIALS(EvexQuadTrial, 2),
                                                            PX_GROUP_TRIALS(EvexQuadTrial, 4)};
#undef PX_EVEX_TARGET

} // namespace pxcell

#endif // PX_SIMD_X86
