// The lower bounds of the candidates' scores (TLowerBounds), with their own vector code.
#include "PxCellSearchTrial.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>

namespace pxcell {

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
// level of the vector code allows AVX2 (AVX2Bounds): the same operations, so the same values (built for both and
// chosen at run time; not by target clones, whose resolvers run before the sanitizers' runtimes start).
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

PX_SIMD_TARGET("avx2")
void Bounds8AVX2(const double *R, const double *G, const double *B, bool APadded, const TPxLinRGBColor *AColors,
                 int32_t AColorCount, double *ATable, const int32_t *APairs, const uint8_t *AUsable, bool AUsableOnly,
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
  if (AVX2Bounds())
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
PX_SIMD_TARGET("avx2")
void QuadBoundsAVX2(const double *ATable, const int32_t *AQuads, const uint8_t *AUsable, bool AUsableOnly,
                    int32_t ACount, double *ABound, TLeastFour &ATop) {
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
  (AVX2Bounds() ? (APairs ? QuadBoundsAVX2<2, P> : QuadBoundsAVX2<4, P>)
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

PX_SIMD_TARGET("avx2")
void PairSums8AVX2(const double *R, const double *G, const double *B, bool APadded, const double *AR, const double *AG,
                   const double *AB, int32_t AColorCount, double *ADist, double *ASums) {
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

PX_SIMD_TARGET("avx2")
void PairBoundsAVX2(const double *AR, const double *AG, const double *AB, size_t AN, const TPxLinRGBColor *AColors,
                    int32_t AColorCount, double *ATable, const int32_t *APairs, const uint8_t *AUsable,
                    bool AUsableOnly, int32_t ACount, double *ABound, TLeastFour &ATop) {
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
    (AVX2Bounds() ? PairBoundsAVX2 : PairBoundsPlain)(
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
    (AVX2Bounds() ? PairSums8AVX2 : PairSums8Plain)(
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

PX_SIMD_TARGET("avx2")
void PairRangeAVX2(const double *ATable, size_t AN4, const int32_t *APairs, const uint8_t *AUsable, int32_t AFirst,
                   int32_t ALast, double *ABound) {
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
  (AVX2Bounds() ? PairRangeAVX2 : PairRangePlain)(FTable.data(), FTableStride, ACandidates.PairColorIds(),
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

} // namespace pxcell
