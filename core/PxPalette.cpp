#include "PxPalette.h"

#include "PxSimd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#if PX_SIMD_X86
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------------------------------------
// TPxPalette

int TPxPalette::FindNearestStdRGB(const TPxStdRGBColor &C) {
  TPxColor c;
  c.Reset();
  c.InitStdRGB(C);
  return FindNearest(c.GetLinRGB());
}

// ---------------------------------------------------------------------------------------------------------
// TPxNearestTable

// The searches below all return the first index of the least distance, as one straight scan with "<"
// finds it; a distance is ((dR * dR) + (dG * dG)) + (dB * dB) in every lane, so the sums are the same
// bits.  Padding entries are NaN, whose distance never compares less.

namespace {

// Short palettes: the straight scan itself.
int FindStraight(const TPxNearestTable &T, double AR, double AG, double AB) {
  int best = 0;
  double bestD = std::numeric_limits<double>::infinity();
  for (int i = 0; i < T.Count; ++i) {
    double r = AR - T.R[i], g = AG - T.G[i], b = AB - T.B[i];
    double d = r * r + g * g + b * b;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

#if PX_SIMD_X86
// Lanes of four (SSE2) or eight (AVX2) entries per step.  A step whose distances improve on no lane takes
// one well-predicted branch; only improvements pay for the selects.  Indexes are kept as doubles (exact
// below 2^53) so that one mask selects distance and index alike.
__attribute__((target("sse2"))) int FindSSE2(const TPxNearestTable &T, double AR, double AG, double AB) {
  const __m128d cr = _mm_set1_pd(AR), cg = _mm_set1_pd(AG), cb = _mm_set1_pd(AB);
  const __m128d base0 = _mm_set_pd(1.0, 0.0), base1 = _mm_set_pd(3.0, 2.0);
  __m128d best0 = _mm_set1_pd(std::numeric_limits<double>::infinity()), best1 = best0;
  __m128d idx0 = _mm_setzero_pd(), idx1 = idx0;
  for (int i = 0; i < T.Count; i += 4) {
    __m128d r0 = _mm_sub_pd(cr, _mm_load_pd(T.R + i)), r1 = _mm_sub_pd(cr, _mm_load_pd(T.R + i + 2));
    __m128d g0 = _mm_sub_pd(cg, _mm_load_pd(T.G + i)), g1 = _mm_sub_pd(cg, _mm_load_pd(T.G + i + 2));
    __m128d b0 = _mm_sub_pd(cb, _mm_load_pd(T.B + i)), b1 = _mm_sub_pd(cb, _mm_load_pd(T.B + i + 2));
    __m128d d0 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(r0, r0), _mm_mul_pd(g0, g0)), _mm_mul_pd(b0, b0));
    __m128d d1 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(r1, r1), _mm_mul_pd(g1, g1)), _mm_mul_pd(b1, b1));
    __m128d m0 = _mm_cmplt_pd(d0, best0), m1 = _mm_cmplt_pd(d1, best1);
    if (_mm_movemask_pd(_mm_or_pd(m0, m1))) {
      __m128d at = _mm_set1_pd(double(i));
      best0 = _mm_or_pd(_mm_and_pd(m0, d0), _mm_andnot_pd(m0, best0));
      best1 = _mm_or_pd(_mm_and_pd(m1, d1), _mm_andnot_pd(m1, best1));
      idx0 = _mm_or_pd(_mm_and_pd(m0, _mm_add_pd(base0, at)), _mm_andnot_pd(m0, idx0));
      idx1 = _mm_or_pd(_mm_and_pd(m1, _mm_add_pd(base1, at)), _mm_andnot_pd(m1, idx1));
    }
  }
  // The least distance of all lanes, then the least index among the lanes holding it.
  const __m128d inf = _mm_set1_pd(std::numeric_limits<double>::infinity());
  __m128d m = _mm_min_pd(best0, best1);
  m = _mm_min_pd(m, _mm_shuffle_pd(m, m, 1));
  __m128d e0 = _mm_cmpeq_pd(best0, m), e1 = _mm_cmpeq_pd(best1, m);
  __m128d i = _mm_min_pd(_mm_or_pd(_mm_and_pd(e0, idx0), _mm_andnot_pd(e0, inf)),
                         _mm_or_pd(_mm_and_pd(e1, idx1), _mm_andnot_pd(e1, inf)));
  i = _mm_min_pd(i, _mm_shuffle_pd(i, i, 1));
  return static_cast<int>(_mm_cvtsd_f64(i));
}

// Every lane set to the least of the four (none is NaN).
__attribute__((target("avx2"))) inline __m256d HorizontalMin(__m256d v) {
  v = _mm256_min_pd(v, _mm256_permute2f128_pd(v, v, 1));
  return _mm256_min_pd(v, _mm256_permute_pd(v, 5));
}

// No fused multiply-add: the target enables AVX2 only, and contraction is off for the whole build.
__attribute__((target("avx2"))) int FindAVX2(const TPxNearestTable &T, double AR, double AG, double AB) {
  const __m256d cr = _mm256_set1_pd(AR), cg = _mm256_set1_pd(AG), cb = _mm256_set1_pd(AB);
  const __m256d base0 = _mm256_set_pd(3.0, 2.0, 1.0, 0.0), base1 = _mm256_set_pd(7.0, 6.0, 5.0, 4.0);
  __m256d best0 = _mm256_set1_pd(std::numeric_limits<double>::infinity()), best1 = best0;
  __m256d idx0 = _mm256_setzero_pd(), idx1 = idx0;
  for (int i = 0; i < T.Count; i += 8) {
    __m256d r0 = _mm256_sub_pd(cr, _mm256_load_pd(T.R + i)), r1 = _mm256_sub_pd(cr, _mm256_load_pd(T.R + i + 4));
    __m256d g0 = _mm256_sub_pd(cg, _mm256_load_pd(T.G + i)), g1 = _mm256_sub_pd(cg, _mm256_load_pd(T.G + i + 4));
    __m256d b0 = _mm256_sub_pd(cb, _mm256_load_pd(T.B + i)), b1 = _mm256_sub_pd(cb, _mm256_load_pd(T.B + i + 4));
    __m256d d0 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r0, r0), _mm256_mul_pd(g0, g0)), _mm256_mul_pd(b0, b0));
    __m256d d1 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r1, r1), _mm256_mul_pd(g1, g1)), _mm256_mul_pd(b1, b1));
    __m256d m0 = _mm256_cmp_pd(d0, best0, _CMP_LT_OQ), m1 = _mm256_cmp_pd(d1, best1, _CMP_LT_OQ);
    if (_mm256_movemask_pd(_mm256_or_pd(m0, m1))) {
      __m256d at = _mm256_set1_pd(double(i));
      best0 = _mm256_blendv_pd(best0, d0, m0);
      best1 = _mm256_blendv_pd(best1, d1, m1);
      idx0 = _mm256_blendv_pd(idx0, _mm256_add_pd(base0, at), m0);
      idx1 = _mm256_blendv_pd(idx1, _mm256_add_pd(base1, at), m1);
    }
  }
  // The least distance of all lanes, then the least index among the lanes holding it.
  const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  __m256d m = HorizontalMin(_mm256_min_pd(best0, best1));
  __m256d i0 = _mm256_blendv_pd(inf, idx0, _mm256_cmp_pd(best0, m, _CMP_EQ_OQ));
  __m256d i1 = _mm256_blendv_pd(inf, idx1, _mm256_cmp_pd(best1, m, _CMP_EQ_OQ));
  return static_cast<int>(_mm256_cvtsd_f64(HorizontalMin(_mm256_min_pd(i0, i1))));
}

// Below this many entries the full scan is as quick as the grouped search.
constexpr int MinIndexedCount = 48;
// Entries and searched colours within this range of zero: no distance overflows, so every distance of a
// real entry is finite and beats the padding's.
constexpr double IndexedRange = 1e6;

bool InIndexedRange(double AR, double AG, double AB) {
  return std::fabs(AR) <= IndexedRange && std::fabs(AG) <= IndexedRange && std::fabs(AB) <= IndexedRange;
}
#endif

} // namespace

// The entries in groups of 8 ("leaves"), each group a box of nearby colours: a k-d split of the entries,
// largest extent first, at group boundaries.  A search starts with the leaf the splits lead the colour to,
// then visits only leaves whose box lies no farther than the best distance so far.  The box's distance is
// made from per-axis gaps by the same sum as an entry's distance, and rounding is monotonic, so it never
// exceeds the distance of an entry inside: the answer is exactly the full scan's.
struct TPxNearestTable::TTree {
  static constexpr int MaxLeaves = Capacity / 8;
  static_assert(MaxLeaves % 4 == 0, "boxes are compared four at a time");
  struct TNode {
    double Split = 0;
    // Axis 0-2 for R, G, B; -1 for a leaf, whose number is Low.
    int16_t Axis = -1;
    int16_t Low = 0, High = 0;
  };
  int Leaves = 0;
  int Nodes = 0;
  // Entries in leaf order (NaN padding) and their indices in the table.
  alignas(32) double R[Capacity];
  alignas(32) double G[Capacity];
  alignas(32) double B[Capacity];
  alignas(32) double I[Capacity];
  // Each leaf's box; leaves past the last are empty boxes at +infinity.
  alignas(32) double Lo[3][MaxLeaves];
  alignas(32) double Hi[3][MaxLeaves];
  TNode Node[2 * MaxLeaves];

  int Build(const TPxNearestTable &ATable, int *AOrder, int ACount, int ALeaves);
};

int TPxNearestTable::TTree::Build(const TPxNearestTable &ATable, int *AOrder, int ACount, int ALeaves) {
  const double *axes[3] = {ATable.R, ATable.G, ATable.B};
  const int node = Nodes++;
  if (ALeaves == 1) {
    const int leaf = Leaves++;
    for (int a = 0; a < 3; ++a) {
      Lo[a][leaf] = std::numeric_limits<double>::infinity();
      Hi[a][leaf] = -std::numeric_limits<double>::infinity();
    }
    for (int k = 0; k < 8; ++k) {
      const int at = leaf * 8 + k;
      if (k >= ACount) {
        R[at] = G[at] = B[at] = I[at] = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      const int entry = AOrder[k];
      R[at] = ATable.R[entry];
      G[at] = ATable.G[entry];
      B[at] = ATable.B[entry];
      I[at] = entry;
      for (int a = 0; a < 3; ++a) {
        Lo[a][leaf] = std::min(Lo[a][leaf], axes[a][entry]);
        Hi[a][leaf] = std::max(Hi[a][leaf], axes[a][entry]);
      }
    }
    Node[node] = {0, -1, static_cast<int16_t>(leaf), 0};
    return node;
  }
  int axis = 0;
  double widest = -1;
  for (int a = 0; a < 3; ++a) {
    const auto [low, high] =
        std::minmax_element(AOrder, AOrder + ACount, [&](int x, int y) { return axes[a][x] < axes[a][y]; });
    if (axes[a][*high] - axes[a][*low] > widest) {
      widest = axes[a][*high] - axes[a][*low];
      axis = a;
    }
  }
  const double *v = axes[axis];
  std::sort(AOrder, AOrder + ACount, [v](int x, int y) { return v[x] < v[y] || (v[x] == v[y] && x < y); });
  const int lowLeaves = ALeaves / 2, lowCount = lowLeaves * 8;
  Node[node].Axis = static_cast<int16_t>(axis);
  Node[node].Split = v[AOrder[lowCount]];
  Node[node].Low = static_cast<int16_t>(Build(ATable, AOrder, lowCount, lowLeaves));
  Node[node].High = static_cast<int16_t>(Build(ATable, AOrder + lowCount, ACount - lowCount, ALeaves - lowLeaves));
  return node;
}

TPxNearestTable::TPxNearestTable() = default;
TPxNearestTable::~TPxNearestTable() = default;

void TPxNearestTable::Index() {
  FIndexed = true;
  FGrouped = false;
#if PX_SIMD_X86
  if (Count < MinIndexedCount || Count > Capacity ||
      PxSimdLevelAt(TPxSimdPoint::spNearestGroups) < TPxSimdLevel::slAVX2)
    return;
  for (int i = 0; i < Count; ++i)
    if (!InIndexedRange(R[i], G[i], B[i]))
      return;
  if (!FTree)
    FTree = std::make_unique<TTree>();
  TTree &t = *FTree;
  int order[Capacity];
  for (int i = 0; i < Count; ++i)
    order[i] = i;
  t.Leaves = 0;
  t.Nodes = 0;
  t.Build(*this, order, Count, (Count + 7) / 8);
  for (int leaf = t.Leaves; leaf < TTree::MaxLeaves; ++leaf)
    for (int a = 0; a < 3; ++a)
      t.Lo[a][leaf] = t.Hi[a][leaf] = std::numeric_limits<double>::infinity();
  FGrouped = true;
#endif
}

namespace {

#if PX_SIMD_X86
struct TTreeLanes {
  __m256d Best0, Best1, Index0, Index1;
};

// Takes one leaf's entries into the lanes: a lane keeps the least distance it saw, the lower index on ties.
__attribute__((target("avx2"), always_inline)) inline void
SearchLeaf(const TPxNearestTable::TTree &T, int ALeaf, __m256d ACR, __m256d ACG, __m256d ACB, TTreeLanes &ALanes) {
  const int i = ALeaf * 8;
  __m256d r0 = _mm256_sub_pd(ACR, _mm256_load_pd(T.R + i)), r1 = _mm256_sub_pd(ACR, _mm256_load_pd(T.R + i + 4));
  __m256d g0 = _mm256_sub_pd(ACG, _mm256_load_pd(T.G + i)), g1 = _mm256_sub_pd(ACG, _mm256_load_pd(T.G + i + 4));
  __m256d b0 = _mm256_sub_pd(ACB, _mm256_load_pd(T.B + i)), b1 = _mm256_sub_pd(ACB, _mm256_load_pd(T.B + i + 4));
  __m256d d0 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r0, r0), _mm256_mul_pd(g0, g0)), _mm256_mul_pd(b0, b0));
  __m256d d1 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r1, r1), _mm256_mul_pd(g1, g1)), _mm256_mul_pd(b1, b1));
  const __m256d i0 = _mm256_load_pd(T.I + i), i1 = _mm256_load_pd(T.I + i + 4);
  const __m256d m0 = _mm256_or_pd(
      _mm256_cmp_pd(d0, ALanes.Best0, _CMP_LT_OQ),
      _mm256_and_pd(_mm256_cmp_pd(d0, ALanes.Best0, _CMP_EQ_OQ), _mm256_cmp_pd(i0, ALanes.Index0, _CMP_LT_OQ)));
  const __m256d m1 = _mm256_or_pd(
      _mm256_cmp_pd(d1, ALanes.Best1, _CMP_LT_OQ),
      _mm256_and_pd(_mm256_cmp_pd(d1, ALanes.Best1, _CMP_EQ_OQ), _mm256_cmp_pd(i1, ALanes.Index1, _CMP_LT_OQ)));
  ALanes.Best0 = _mm256_blendv_pd(ALanes.Best0, d0, m0);
  ALanes.Best1 = _mm256_blendv_pd(ALanes.Best1, d1, m1);
  ALanes.Index0 = _mm256_blendv_pd(ALanes.Index0, i0, m0);
  ALanes.Index1 = _mm256_blendv_pd(ALanes.Index1, i1, m1);
}

// The colour is within IndexedRange.
__attribute__((target("avx2"))) int FindTreeAVX2(const TPxNearestTable::TTree &T, double AR, double AG, double AB) {
  const double c[3] = {AR, AG, AB};
  int node = 0;
  while (T.Node[node].Axis >= 0)
    node = c[T.Node[node].Axis] < T.Node[node].Split ? T.Node[node].Low : T.Node[node].High;
  const int start = T.Node[node].Low;

  const __m256d cr = _mm256_set1_pd(AR), cg = _mm256_set1_pd(AG), cb = _mm256_set1_pd(AB);
  const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity()), zero = _mm256_setzero_pd();
  TTreeLanes lanes{inf, inf, inf, inf};
  SearchLeaf(T, start, cr, cg, cb, lanes);
  __m256d best = HorizontalMin(_mm256_min_pd(lanes.Best0, lanes.Best1));

  // The other leaves four at a time: each one's least possible distance is the gap to its box on each axis
  // (zero inside), summed as an entry's distance is; a leaf is searched when that is not above the best.
  for (int at = 0; at < T.Leaves; at += 4) {
    const __m256d gr = _mm256_max_pd(
        _mm256_max_pd(_mm256_sub_pd(_mm256_load_pd(T.Lo[0] + at), cr), _mm256_sub_pd(cr, _mm256_load_pd(T.Hi[0] + at))),
        zero);
    const __m256d gg = _mm256_max_pd(
        _mm256_max_pd(_mm256_sub_pd(_mm256_load_pd(T.Lo[1] + at), cg), _mm256_sub_pd(cg, _mm256_load_pd(T.Hi[1] + at))),
        zero);
    const __m256d gb = _mm256_max_pd(
        _mm256_max_pd(_mm256_sub_pd(_mm256_load_pd(T.Lo[2] + at), cb), _mm256_sub_pd(cb, _mm256_load_pd(T.Hi[2] + at))),
        zero);
    const __m256d bound =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(gr, gr), _mm256_mul_pd(gg, gg)), _mm256_mul_pd(gb, gb));
    unsigned near = unsigned(_mm256_movemask_pd(_mm256_cmp_pd(bound, best, _CMP_LE_OQ)));
    if (start >= at && start < at + 4)
      near &= ~(1u << (start - at));
    if (near == 0)
      continue;
    alignas(32) double bounds[4];
    _mm256_store_pd(bounds, bound);
    for (; near != 0; near &= near - 1) {
      const int j = std::countr_zero(near);
      // The best may have dropped below this leaf's bound meanwhile.
      if (bounds[j] > _mm256_cvtsd_f64(best))
        continue;
      SearchLeaf(T, at + j, cr, cg, cb, lanes);
      best = HorizontalMin(_mm256_min_pd(lanes.Best0, lanes.Best1));
    }
  }
  // The least index among the lanes holding the least distance.
  __m256d i0 = _mm256_blendv_pd(inf, lanes.Index0, _mm256_cmp_pd(lanes.Best0, best, _CMP_EQ_OQ));
  __m256d i1 = _mm256_blendv_pd(inf, lanes.Index1, _mm256_cmp_pd(lanes.Best1, best, _CMP_EQ_OQ));
  return static_cast<int>(_mm256_cvtsd_f64(HorizontalMin(_mm256_min_pd(i0, i1))));
}
#endif

} // namespace

int TPxNearestTable::Find(double AR, double AG, double AB) const {
  if (Count <= 0)
    return -1;
#if PX_SIMD_X86
  const TPxSimdLevel level = PxSimdLevelAt(TPxSimdPoint::spNearestSearch);
  // The groups were made under a level that allows them; the level may have been lowered since (tests).
  if (FGrouped && level >= TPxSimdLevel::slAVX2 && InIndexedRange(AR, AG, AB))
    return FindTreeAVX2(*FTree, AR, AG, AB);
  // Up to four entries the straight scan is quicker than setting up the lanes.
  if (Count > 4 && level >= TPxSimdLevel::slSSE2)
    return level >= TPxSimdLevel::slAVX2 ? FindAVX2(*this, AR, AG, AB) : FindSSE2(*this, AR, AG, AB);
#endif
  return FindStraight(*this, AR, AG, AB);
}

// Each search by itself, whatever PxSimdLevel() allows, for the tests that compare them with a straight scan:
// 0 straight, 1 SSE2, 2 AVX2, 3 the grouped search (the table indexed); a variant the processor or table cannot
// run falls back to the straight scan.
int PxFindNearestVariant(const TPxNearestTable &T, int AVariant, double AR, double AG, double AB) {
  if (T.Count <= 0)
    return -1;
#if PX_SIMD_X86
  if (AVariant == 3 && T.Tree() && InIndexedRange(AR, AG, AB))
    return FindTreeAVX2(*T.Tree(), AR, AG, AB);
  if (AVariant == 1 && PxProcessorSimdLevel() >= TPxSimdLevel::slSSE2)
    return FindSSE2(T, AR, AG, AB);
  if (AVariant == 2 && PxProcessorSimdLevel() >= TPxSimdLevel::slAVX2)
    return FindAVX2(T, AR, AG, AB);
#endif
  return FindStraight(T, AR, AG, AB);
}

// ---------------------------------------------------------------------------------------------------------
// TPxPalette256: construction, notification, copying

TPxPalette256::TPxPalette256() {
  std::memset(static_cast<void *>(FColors), 0, sizeof(FColors));
  FSearch.Count = 0;
}

std::unique_ptr<TPxPalette> TPxPalette256::Clone() const {
  auto p = std::make_unique<TPxPalette256>();
  p->Assign(this);
  return p;
}

void TPxPalette256::Changed() {
  if (FUpdateCount == 0 && OnChange)
    OnChange(this);
}

void TPxPalette256::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount == 0)
    Changed();
}

void TPxPalette256::Clear() {
  if (FCount > 0) {
    FCount = 0;
    FSearchStale = true;
    Changed();
  }
}

void TPxPalette256::Assign(const TPxPalette256 *APalette) {
  if (!APalette)
    FCount = 0;
  else if (APalette != this) {
    FCount = APalette->FCount;
    std::memcpy(static_cast<void *>(FColors), APalette->FColors, sizeof(FColors));
    FilePath = APalette->FilePath;
    FileName = APalette->FileName;
    Generated = APalette->Generated;
  }
  FSearchStale = true;
  Changed();
}

void TPxPalette256::AssignPalette(TPxPalette *APalette) {
  if (!APalette)
    FCount = 0;
  else if (APalette != this) {
    if (auto *p = dynamic_cast<TPxPalette256 *>(APalette)) {
      FCount = p->FCount;
      std::memcpy(static_cast<void *>(FColors), p->FColors, sizeof(FColors));
    } else {
      FCount = 0;
      int n = APalette->GetCount();
      for (int i = 0; i < n; ++i)
        AddLinRGB(APalette->GetLinRGB(i));
    }
    Generated = false;
  }
  FSearchStale = true;
  Changed();
}

bool TPxPalette256::SameColors(TPxPalette256 *APalette) {
  if (!APalette)
    return FCount == 0;
  if (APalette->FCount != FCount)
    return false;
  for (int i = 0; i < FCount; ++i)
    if (FColors[i].GetRGBQuad() != APalette->FColors[i].GetRGBQuad())
      return false;
  return true;
}

bool TPxPalette256::ContainsAll(TPxPalette256 *APalette) {
  if (!APalette || APalette->FCount == 0)
    return false;
  for (int i = 0; i < APalette->FCount; ++i)
    if (IndexOfStdRGB(APalette->FColors[i].GetStdRGB()) < 0)
      return false;
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Adding

// A new slot starts as a fresh record (no caches, not excluded, UseCount 0) rather than with whatever the
// slot held before a Clear or Delete, so that the same calls always build the same palette.
int TPxPalette256::AppendSlot() {
  if (FCount >= MaxColors)
    throw ETooManyColors();
  FColors[FCount].Reset();
  FSearchStale = true;
  return FCount++;
}

void TPxPalette256::AddStdRGB(const TPxStdRGBColor &C) {
  FColors[AppendSlot()].InitStdRGB(C);
  Changed();
}

int TPxPalette256::AddRGB(uint8_t R, uint8_t G, uint8_t B) {
  int i = AppendSlot();
  FColors[i].SetRGBQuad((uint32_t(R) << 16) | (uint32_t(G) << 8) | B);
  Changed();
  return i;
}

void TPxPalette256::AddLinRGB(const TPxLinRGBColor &C) {
  FColors[AppendSlot()].InitLinRGB(C);
  Changed();
}

void TPxPalette256::AddColor(const TPxColor &C) {
  FColors[AppendSlot()] = C;
  Changed();
}

void TPxPalette256::InsertRGB(int AIndex, uint8_t R, uint8_t G, uint8_t B) {
  if (AIndex < 0 || AIndex > FCount)
    RaiseInternalError();
  if (FCount >= MaxColors)
    throw ETooManyColors();
  std::memmove(static_cast<void *>(&FColors[AIndex + 1]), &FColors[AIndex], sizeof(TPxColor) * (FCount - AIndex));
  ++FCount;
  FSearchStale = true;
  FColors[AIndex].Reset();
  FColors[AIndex].InitRGB(R, G, B);
  FColors[AIndex].UseCount = 0;
  Changed();
}

void TPxPalette256::InsertStdRGB(int AIndex, const TPxStdRGBColor &C) {
  InsertRGB(AIndex, C.R, C.G, C.B);
}

int TPxPalette256::AddUniqueRGB(uint8_t R, uint8_t G, uint8_t B) {
  uint32_t quad = (uint32_t(R) << 16) | (uint32_t(G) << 8) | B;
  for (int i = 0; i < FCount; ++i)
    if (FColors[i].GetRGBQuad() == quad) {
      ++FColors[i].UseCount;
      return i;
    }
  int i = AppendSlot();
  FColors[i].SetRGBQuad(quad);
  FColors[i].UseCount = 0;
  Changed();
  return i;
}

int TPxPalette256::AddUniqueStdRGB(const TPxStdRGBColor &C) {
  return AddUniqueRGB(C.R, C.G, C.B);
}

int TPxPalette256::AddUniqueLinRGB(const TPxLinRGBColor &C) {
  TPxColor c;
  c.Reset();
  c.InitLinRGB(C);
  int i = AddUniqueStdRGB(c.GetStdRGB());
  FColors[i].SetLinRGB(C);
  FSearchStale = true;
  return i;
}

void TPxPalette256::AddUniqueColor(TPxColor &C) {
  AddUniqueLinRGB(C.GetLinRGB());
}

void TPxPalette256::AddPalette(TPxPalette *APalette) {
  int n = APalette->GetCount();
  for (int i = 0; i < n; ++i)
    AddLinRGB(APalette->GetLinRGB(i));
}

void TPxPalette256::AddPaletteUnique(TPxPalette *APalette) {
  int n = APalette->GetCount();
  for (int i = 0; i < n; ++i)
    AddUniqueLinRGB(APalette->GetLinRGB(i));
}

void TPxPalette256::AddColorSet(const TPxColorSet &ASet, TPxPalette *APalette) {
  for (int i = 0; i < static_cast<int>(ASet.size()); ++i)
    if (ASet[i] != 0) {
      // A flag beyond the palette is a caller's fault, not a colour to read from past its end.
      if (!APalette || i >= APalette->GetCount())
        RaiseInternalError();
      AddUniqueLinRGB(APalette->GetLinRGB(i));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Removing and reordering

void TPxPalette256::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= FCount)
    RaiseInternalError();
  std::memmove(static_cast<void *>(&FColors[AIndex]), &FColors[AIndex + 1], sizeof(TPxColor) * (FCount - AIndex - 1));
  --FCount;
  FSearchStale = true;
}

void TPxPalette256::SortByLuminance(int AFrom) {
  if (AFrom < 0)
    RaiseInternalError();
  int last = FCount - 2;
  bool swapped = true;
  while (swapped && last >= AFrom) {
    swapped = false;
    for (int j = AFrom; j <= last; ++j)
      if (FColors[j].GetLuminance() > FColors[j + 1].GetLuminance()) {
        TPxColor t = FColors[j];
        FColors[j] = FColors[j + 1];
        FColors[j + 1] = t;
        swapped = true;
      }
    --last;
  }
  FSearchStale = true;
  Changed();
}

// ---------------------------------------------------------------------------------------------------------
// Searching

int TPxPalette256::RebuildAndFind(const TPxLinRGBColor &C) {
  RebuildSearch();
  return FSearch.Find(C);
}

void TPxPalette256::RebuildSearch() {
  int i = 0;
  for (; i < FCount; ++i) {
    TPxLinRGBColor c = FColors[i].GetLinRGB();
    FSearch.R[i] = c.R;
    FSearch.G[i] = c.G;
    FSearch.B[i] = c.B;
  }
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  for (; i < TPxNearestTable::Capacity && (i & 7) != 0; ++i) {
    FSearch.R[i] = nan;
    FSearch.G[i] = nan;
    FSearch.B[i] = nan;
  }
  FSearch.Count = FCount;
  FSearch.Unindex();
  FSearchStale = false;
}

const TPxNearestTable &TPxPalette256::NearestTable() {
  if (FSearchStale || FSearch.Count != FCount)
    RebuildSearch();
  if (!FSearch.Indexed())
    FSearch.Index();
  return FSearch;
}

int TPxPalette256::IndexOfStdRGB(const TPxStdRGBColor &C) {
  for (int i = 0; i < FCount; ++i)
    if (FColors[i].GetStdRGB() == C)
      return i;
  return -1;
}

int TPxPalette256::ExactIndexOfStdRGB(const TPxStdRGBColor &C) {
  int i = IndexOfStdRGB(C);
  if (i < 0)
    RaiseInternalError();
  return i;
}

int TPxPalette256::IndexOfNearestLuminance(double V) {
  if (FCount < 2)
    return 0;
  int best = 0;
  double bestD = std::fabs(FColors[0].GetLuminance() - V);
  for (int i = 1; i < FCount; ++i) {
    double d = std::fabs(FColors[i].GetLuminance() - V);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

void TPxPalette256::GetLuminanceRange(int &ADarkest, int &ALightest, double &ADifference) {
  ADarkest = -1;
  ALightest = -1;
  ADifference = 0;
  double lo = 0, hi = 0;
  for (int i = 0; i < FCount; ++i) {
    if (FColors[i].Excluded)
      continue;
    double y = FColors[i].GetLuminance();
    if (ADarkest < 0 || y < lo) {
      lo = y;
      ADarkest = i;
    }
    if (ALightest < 0 || y > hi) {
      hi = y;
      ALightest = i;
    }
  }
  if (ADarkest >= 0)
    ADifference = hi - lo;
}

// ---------------------------------------------------------------------------------------------------------
// Whole-palette changes

void TPxPalette256::MakeGray() {
  for (int i = 0; i < FCount; ++i)
    FColors[i].MakeGray();
  FSearchStale = true;
}

void TPxPalette256::PrepareCaches() {
  for (int i = 0; i < FCount; ++i) {
    FColors[i].GetStdRGB();
    FColors[i].GetLinRGB();
    FColors[i].GetLuminance();
  }
  RebuildSearch();
  FSearch.Index();
}

void TPxPalette256::ClearExcluded() {
  for (int i = 0; i < FCount; ++i)
    FColors[i].Excluded = false;
}

bool TPxPalette256::NormalizeRange(int &AFrom, int &ATo) const {
  if (ATo == 0)
    ATo = FCount - 1;
  if (AFrom > ATo)
    return false;
  if (AFrom < 0 || ATo >= FCount)
    RaiseInternalError();
  return true;
}

void TPxPalette256::NormalizeBrightest(int AFrom, int ATo) {
  if (!NormalizeRange(AFrom, ATo))
    return;
  double m = 0;
  for (int i = AFrom; i <= ATo; ++i) {
    TPxLinRGBColor c = FColors[i].GetLinRGB();
    if (c.R > m)
      m = c.R;
    if (c.G > m)
      m = c.G;
    if (c.B > m)
      m = c.B;
  }
  if (m == 0)
    return;
  double f = 1 / m;
  for (int i = AFrom; i <= ATo; ++i) {
    TPxLinRGBColor c = FColors[i].GetLinRGB();
    FColors[i].SetLinRGB({c.R * f, c.G * f, c.B * f});
  }
  FSearchStale = true;
}

void TPxPalette256::NormalizeDarkest(int AFrom, int ATo) {
  if (!NormalizeRange(AFrom, ATo))
    return;
  double m = 1.0;
  for (int i = AFrom; i <= ATo; ++i) {
    TPxLinRGBColor c = FColors[i].GetLinRGB();
    if (c.R < m)
      m = c.R;
    if (c.G < m)
      m = c.G;
    if (c.B < m)
      m = c.B;
  }
  if (m == 1.0)
    return;
  for (int i = AFrom; i <= ATo; ++i) {
    TPxLinRGBColor c = FColors[i].GetLinRGB();
    FColors[i].SetLinRGB({1 - (1 - c.R) / (1 - m), 1 - (1 - c.G) / (1 - m), 1 - (1 - c.B) / (1 - m)});
  }
  FSearchStale = true;
}

// ---------------------------------------------------------------------------------------------------------
// TPxPaletteUpdate

TPxPaletteUpdate::TPxPaletteUpdate(TPxPalette256 &APalette)
    : FPalette(APalette), FUncaught(std::uncaught_exceptions()) {
  FPalette.BeginUpdate();
}

TPxPaletteUpdate::~TPxPaletteUpdate() noexcept(false) {
  if (std::uncaught_exceptions() > FUncaught) {
    try {
      FPalette.EndUpdate();
    } catch (...) {
    }
  } else
    FPalette.EndUpdate();
}
