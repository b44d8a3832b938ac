// The quantiser's vector lanes: the nearest of up to 32 middles, the heads of the neighbour rows, and the least
// distance to the measured middles, four middles a step in AVX2 registers.
#include "PxQuantization.h"

#include "PxQuantizationParts.h"
#include "PxQuantizationSearch.h"
#include "PxSimd.h"
#include "SysUtils.h"

#include <algorithm>
#include <bit>
#include <limits>

#if PX_SIMD_X86
#include <immintrin.h>
#endif

namespace pxquant {

#if PX_SIMD_X86
// The squared distances ((dR * dR) + (dG * dG)) + (dB * dB) from (ACR, ACG, ACB) to four middles, as the
// straight scan makes them (no fused multiply-add: the target enables AVX2 only and contraction is off).
__attribute__((target("avx2"), always_inline)) inline __m256d
LaneSquaredDistances(__m256d ACR, __m256d ACG, __m256d ACB, __m256d AR, __m256d AG, __m256d AB) {
  const __m256d r = _mm256_sub_pd(ACR, AR), g = _mm256_sub_pd(ACG, AG), b = _mm256_sub_pd(ACB, AB);
  return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r, r), _mm256_mul_pd(g, g)), _mm256_mul_pd(b, b));
}

// The least of the four lanes, in every lane.
__attribute__((target("avx2"), always_inline)) inline __m256d LaneMin(__m256d AV) {
  AV = _mm256_min_pd(AV, _mm256_permute2f128_pd(AV, AV, 1));
  return _mm256_min_pd(AV, _mm256_permute_pd(AV, 5));
}

// The first middle of the least distance, ((dR * dR) + (dG * dG)) + (dB * dB) as the straight scan makes it
// (no fused multiply-add: the target enables AVX2 only and contraction is off): the least of the N x 4
// distances, then the lowest lane holding it, without a branch.  The distances are numbers, so the least is
// one of them.
template <int N> struct TNearLanesAVX2 { __m256d R[N], G[N], B[N]; };

template <int N>
__attribute__((target("avx2"), always_inline)) inline int NearestLanesBody(const TNearLanesAVX2<N> &L, double AR,
                                                                           double AG, double AB) {
  const __m256d cr = _mm256_set1_pd(AR), cg = _mm256_set1_pd(AG), cb = _mm256_set1_pd(AB);
  __m256d d[N];
  for (int k = 0; k < N; ++k)
    d[k] = LaneSquaredDistances(cr, cg, cb, L.R[k], L.G[k], L.B[k]);
  __m256d m = d[0];
  for (int k = 1; k < N; ++k)
    m = _mm256_min_pd(m, d[k]);
  m = LaneMin(m);
  uint32_t at = 0;
  for (int k = 0; k < N; ++k)
    at |= uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(d[k], m, _CMP_EQ_OQ))) << (4 * k);
  return std::countr_zero(at);
}

// The least squared distance from (AR, AG, AB) to the four middles of a row head (AHead: R[4], G[4], B[4] and
// Index[4], the search indexes), and the lowest index among the middles at that distance: the distances as
// the straight walk makes them, without a branch.
__attribute__((target("avx2"))) THeadNearest NearestOfHead(const THead &AHead, double AR, double AG, double AB) {
  const __m256d d = LaneSquaredDistances(_mm256_set1_pd(AR), _mm256_set1_pd(AG), _mm256_set1_pd(AB),
                                         _mm256_load_pd(AHead.R), _mm256_load_pd(AHead.G), _mm256_load_pd(AHead.B));
  const __m256d m = LaneMin(d);
  const __m256d at = _mm256_blendv_pd(_mm256_set1_pd(std::numeric_limits<double>::infinity()),
                                      _mm256_load_pd(AHead.Index), _mm256_cmp_pd(d, m, _CMP_EQ_OQ));
  return {_mm256_cvtsd_f64(m), static_cast<int32_t>(_mm256_cvtsd_f64(LaneMin(at)))};
}

// The nearest of the lanes' clusters (AClusters) for the colours AFirst..ALast of the store, with their move
// flags; the lanes are loaded once for the range.
template <int N>
__attribute__((target("avx2"))) void
NearestLanesRangeAVX2(const std::atomic<uint8_t> *ACancel, const TNearLanes &ALanes,
                      TPxQuantizationCluster *const *AClusters, TPxQuantizationColor *AColors, uint8_t *AMoves,
                      int32_t AFirst, int32_t ALast) {
  static_assert(N >= 1 && N <= TNearLanes::Capacity / 4);
  TNearLanesAVX2<N> lanes;
  for (int k = 0; k < N; ++k) {
    lanes.R[k] = _mm256_load_pd(ALanes.R + 4 * k);
    lanes.G[k] = _mm256_load_pd(ALanes.G + 4 * k);
    lanes.B[k] = _mm256_load_pd(ALanes.B + 4 * k);
  }
  for (int32_t i = AFirst; i <= ALast; ++i) {
    TestCancel(ACancel);
    TPxQuantizationColor &c = AColors[i];
    __builtin_prefetch(&AColors[std::min(i + PrefetchAhead, ALast)], 1);
    TPxQuantizationCluster *nearest =
        AClusters[NearestLanesBody<N>(lanes, PxByteToLinear[c.R], PxByteToLinear[c.G], PxByteToLinear[c.B])];
    c.NearestCluster = nearest;
    AMoves[i] = nearest != c.Cluster;
  }
}

void NearestLanesRange(const std::atomic<uint8_t> *ACancel, const TNearLanes &ALanes,
                       TPxQuantizationCluster *const *AClusters, TPxQuantizationColor *AColors, uint8_t *AMoves,
                       int32_t AFirst, int32_t ALast) {
  using TFn = void (*)(const std::atomic<uint8_t> *, const TNearLanes &, TPxQuantizationCluster *const *,
                       TPxQuantizationColor *, uint8_t *, int32_t, int32_t);
  static constexpr TFn Fns[] = {NearestLanesRangeAVX2<1>, NearestLanesRangeAVX2<2>, NearestLanesRangeAVX2<3>,
                                NearestLanesRangeAVX2<4>, NearestLanesRangeAVX2<5>, NearestLanesRangeAVX2<6>,
                                NearestLanesRangeAVX2<7>, NearestLanesRangeAVX2<8>};
  Fns[ALanes.Vectors - 1](ACancel, ALanes, AClusters, AColors, AMoves, AFirst, ALast);
}
#else
// No level chooses the lanes off x86 (AVX2Lanes).
void NearestLanesRange(const std::atomic<uint8_t> *, const TNearLanes &, TPxQuantizationCluster *const *,
                       TPxQuantizationColor *, uint8_t *, int32_t, int32_t) {
  RaiseInternalError();
}
THeadNearest NearestOfHead(const THead &, double, double, double) {
  RaiseInternalError();
}
#endif

// The least squared distance ((dR * dR) + (dG * dG)) + (dB * dB) from (AR, AG, AB) to the ACount packed
// middles but the one of search index AOwn (infinity when there is none).  The middles and the colour are
// numbers, so every distance is one (or infinity for the padding) and the least is the same in any order.
double LeastMeasuredPlain(const double *AR, const double *AG, const double *AB, const double *AIndex, size_t ACount,
                          double R, double G, double B, double AOwn) {
  double least = std::numeric_limits<double>::infinity();
  for (size_t j = 0; j < ACount; ++j) {
    const double dr = R - AR[j], dg = G - AG[j], db = B - AB[j];
    const double d = dr * dr + dg * dg + db * db;
    if (AIndex[j] != AOwn && d < least)
      least = d;
  }
  return least;
}

#if PX_SIMD_X86
__attribute__((target("avx2"))) double LeastMeasuredAVX2(const double *AR, const double *AG, const double *AB,
                                                         const double *AIndex, size_t ACount, double R, double G,
                                                         double B, double AOwn) {
  const __m256d cr = _mm256_set1_pd(R), cg = _mm256_set1_pd(G), cb = _mm256_set1_pd(B), own = _mm256_set1_pd(AOwn);
  const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  __m256d least = inf;
  for (size_t j = 0; j < ACount; j += 4) {
    __m256d d =
        LaneSquaredDistances(cr, cg, cb, _mm256_loadu_pd(AR + j), _mm256_loadu_pd(AG + j), _mm256_loadu_pd(AB + j));
    d = _mm256_blendv_pd(d, inf, _mm256_cmp_pd(_mm256_loadu_pd(AIndex + j), own, _CMP_EQ_OQ));
    least = _mm256_min_pd(least, d);
  }
  return _mm256_cvtsd_f64(LaneMin(least));
}
#else
double LeastMeasuredAVX2(const double *, const double *, const double *, const double *, size_t, double, double, double,
                         double) {
  RaiseInternalError();
}
#endif

} // namespace pxquant
