// The quantiser's parallel steps: the middles, the bound tests and the nearest-cluster search of each round.
#include "PxQuantization.h"

#include "PxPalette.h"
#include "PxQuantizationParts.h"
#include "PxQuantizationSearch.h"
#include "PxThreadJob.h"
#include "SysUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace pxquant;

namespace {

// A float below A, A >= 0 (a millionth below, beyond the float's rounding; -1 for A too small for a float
// to keep that exactly), increasing with A.
inline float FloatBelow(double A) {
  return A < 1e-30 ? -1.0f : static_cast<float>(A * (1 - 1e-6));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Parallel steps

// Below a few thousand colours a step takes less time than waking the pool's threads (a row of a
// per-scanline plan has a few hundred), so it stays on the calling thread; the results are the same.
bool TPxQuantization::Parallel() const {
  return !FSerial && ProcessorCount() >= 2 && ColorCount() >= MinParallelColors;
}

namespace {

// AStep(first, last) of AOwner over ACount items in parallel ranges.
void RunQuantizationRanges(TPxQuantization *AOwner, void (TPxQuantization::*AStep)(int32_t, int32_t),
                           const std::atomic<uint8_t> *ACancel, int32_t ACount) {
  PxRunRanges(
      PxSplitRanges(ACount),
      [AOwner, AStep](int32_t, const TPxRange &ARange) { (AOwner->*AStep)(ARange.First, ARange.Last); }, ACancel);
}

} // namespace

void TPxQuantization::UpdateClusterMiddlesRange(int32_t AFirst, int32_t ALast) {
  for (int32_t i = AFirst; i <= ALast; ++i) {
    CheckCancel();
    FClusters[i]->UpdateMiddle();
  }
}

void TPxQuantization::UpdateColorsNearestClusterRange(int32_t AFirst, int32_t ALast) {
  TSearch &s = *FSearch;
  uint8_t *moves = s.Moves.data();
  const int32_t n = static_cast<int32_t>(s.Clusters.size());
  const double *sr = s.R.data(), *sg = s.G.data(), *sb = s.B.data();
  const double inf = std::numeric_limits<double>::infinity();
  if (s.Scanned && s.InLanes) {
    NearestLanesRange(FCancel, s.Lanes, s.Clusters.data(), FColorStore.data(), moves, AFirst, ALast);
    return;
  }
  for (int32_t i = AFirst; i <= ALast; ++i) {
    if (s.Bounded && (i = NextFlagged(s.Pending.data(), nullptr, i, ALast)) > ALast)
      break;
    CheckCancel();
    TPxQuantizationColor *c = &FColorStore[i];
    // The hardware's prefetching alone leaves the loop waiting for the records.
    __builtin_prefetch(&FColorStore[static_cast<size_t>(std::min(i + PrefetchAhead, ALast))], 1);
    if (n == 0) {
      c->NearestCluster = nullptr;
      moves[i] = 0;
      continue;
    }
    if (s.Scanned) {
      const TPxLinRGBColor lin = c->LinRGB();
      TPxQuantizationCluster *nearest = s.Clusters[s.Table->Find(lin)];
      c->NearestCluster = nearest;
      moves[i] = nearest != c->Cluster;
      continue;
    }
    const double cr = PxByteToLinear[c->R], cg = PxByteToLinear[c->G], cb = PxByteToLinear[c->B];
    const int32_t start = c->Cluster ? c->Cluster->FSearchIndex : -1;
    double best = inf, second = inf;
    int32_t bestIndex = 0;
    // A lower bound of the distances of the clusters the walk leaves unvisited.
    double unvisited = inf;
    bool found = false;
    if (s.Listed && start >= 0) {
      const double dr = cr - sr[start], dg = cg - sg[start], db = cb - sb[start];
      const double own = dr * dr + dg * dg + db * db;
      if (std::isfinite(own)) {
        bestIndex = n;
        const TSearch::TNeighbour *row = &s.Neighbours[size_t(start) * n];
        if (!s.Bounded) {
          // The walk goes on while the entry's HalfSquare is below the squared distance to the own middle: at
          // least as far as the limit 2u + Margin, without the root's wait.
          const TSearch::TNeighbour *p = row, *end = row + n;
          if (s.HasHeads) {
            const THeadNearest head = NearestOfHead(s.Heads[static_cast<size_t>(start)], cr, cg, cb);
            best = head.Distance;
            bestIndex = head.Index;
            p = row[3].HalfSquare < own ? row + 4 : end;
          }
          for (; p != end; ++p) {
            if (!(p->HalfSquare < own))
              break;
            const int32_t k = p->Index;
            const double er = cr - sr[k], eg = cg - sg[k], eb = cb - sb[k];
            const double d = er * er + eg * eg + eb * eb;
            // Without a branch: which one wins depends on the colour, so a branch is mispredicted often.
            const bool better = (d < best) | ((d == best) & (k < bestIndex));
            bestIndex = better ? k : bestIndex;
            best = better ? d : best;
          }
        } else {
          // The same walk, continued until the second least is known too: a cluster at least u + s from
          // the start is at least s from the colour.  The sorted part of the row bounds the rest.
          const double u = std::sqrt(own);
          const double limit = 2 * u + TSearch::Margin;
          double reach = limit;
          const TSearch::TNeighbour *p = row, *sorted = row + s.Sorted[start], *end = row + n;
          for (;; ++p) {
            if (p == sorted) {
              if (p != end)
                unvisited = 2 * s.Farthest[start] + TSearch::Margin - u;
              break;
            }
            if (!(p->Distance < reach)) {
              unvisited = p->Distance - u;
              break;
            }
            const int32_t k = p->Index;
            const double er = cr - sr[k], eg = cg - sg[k], eb = cb - sb[k];
            const double d = er * er + eg * eg + eb * eb;
            if (d < best || (d == best && k < bestIndex)) {
              second = best;
              best = d;
              bestIndex = k;
            } else if (d < second)
              second = d;
            else
              continue;
            reach = std::max(limit, u + std::sqrt(second) + TSearch::Margin);
          }
        }
        found = true;
      }
    }
    if (!found) {
      // Every cluster: the first least squared distance.
      best = inf;
      bestIndex = 0;
      for (int32_t k = 0; k < n; ++k) {
        const double dr = cr - sr[k], dg = cg - sg[k], db = cb - sb[k];
        const double d = dr * dr + dg * dg + db * db;
        if (d < best) {
          second = best;
          best = d;
          bestIndex = k;
        } else if (d < second)
          second = d;
      }
    }
    c->NearestCluster = s.Clusters[bestIndex];
    moves[i] = c->NearestCluster != c->Cluster;
    if (s.Bounded) {
      c->FBoundsFor = c->NearestCluster;
      c->FUpper = std::sqrt(best) + TSearch::Slack;
      c->FLower = std::min(std::sqrt(second), unvisited) - TSearch::Slack;
    }
  }
}

int32_t TPxQuantization::TestBoundsRange(int32_t AFirst, int32_t ALast) {
  TSearch &s = *FSearch;
  int32_t pending = 0;
  const bool avx2 = AVX2Lanes();
  const double *mr = s.MeasuredR.data(), *mg = s.MeasuredG.data(), *mb = s.MeasuredB.data();
  const double *mi = s.MeasuredIndex.data();
  const size_t measured = s.MeasuredR.size();
  for (int32_t i = AFirst; i <= ALast; ++i) {
    CheckCancel();
    TPxQuantizationColor *c = &FColorStore[i];
    __builtin_prefetch(&FColorStore[static_cast<size_t>(std::min(i + PrefetchAhead, ALast))], 1);
    TPxQuantizationCluster *own = c->Cluster;
    uint8_t left = 1;
    if (own && own == c->FBoundsFor && own->FSearchIndex >= 0 && !own->FFresh) {
      const double cr = PxByteToLinear[c->R], cg = PxByteToLinear[c->G], cb = PxByteToLinear[c->B];
      const int32_t a = own->FSearchIndex;
      double upper = c->FUpper;
      if (own->FDrift != 0) {
        const double dr = cr - s.R[a], dg = cg - s.G[a], db = cb - s.B[a];
        upper = std::sqrt(dr * dr + dg * dg + db * db) + TSearch::Slack;
      }
      // The lower bound becomes the least of itself and each measured middle's distance less Slack: the
      // root of the least squared distance (the root is monotonic, so it is the least root).
      double lower = c->FLower;
      if (upper + TSearch::BoundMargin < lower && s.MeasuredNear[a] - upper < lower + TSearch::MeasuredGap) {
        const double least =
            (avx2 ? LeastMeasuredAVX2 : LeastMeasuredPlain)(mr, mg, mb, mi, measured, cr, cg, cb, double(a));
        lower = std::min(lower, std::sqrt(least) - TSearch::Slack);
      }
      if (upper + TSearch::BoundMargin < lower) {
        c->NearestCluster = own;
        c->FUpper = upper;
        c->FLower = lower;
        left = 0;
      }
    }
    s.Pending[i] = left;
    pending += left;
  }
  return pending;
}

void TPxQuantization::UpdateClusterMiddles() {
  if (!Parallel()) {
    UpdateClusterMiddlesRange(0, ClusterCount() - 1);
    return;
  }
  PrepareColorSpace();
  RunQuantizationRanges(this, &TPxQuantization::UpdateClusterMiddlesRange, FCancel, ClusterCount());
}

void TPxQuantization::UpdateColorsNearestCluster() {
  TSearch &s = *FSearch;
  s.Reset();
  bool finite = true;
  for (auto &cluster : FClusters) {
    cluster->FSearchIndex = -1;
    if (cluster->Barred)
      continue;
    cluster->FSearchIndex = static_cast<int32_t>(s.Clusters.size());
    s.Clusters.push_back(cluster.get());
    s.R.push_back(cluster->Middle.R);
    s.G.push_back(cluster->Middle.G);
    s.B.push_back(cluster->Middle.B);
    finite = finite && std::isfinite(cluster->Middle.R) && std::isfinite(cluster->Middle.G) &&
             std::isfinite(cluster->Middle.B);
  }
  const size_t n = s.Clusters.size();
  int32_t pending = ColorCount();
  if (FBounded) {
    s.Bounded = finite && n > 0;
    std::vector<std::pair<double, int32_t>> moved;
    // The middles that are new or moved since their last search, kept bounds or not.
    size_t changed = 0;
    for (TPxQuantizationCluster *cluster : s.Clusters) {
      if (!s.Bounded) {
        // Middles that are not numbers bound nothing: every colour is searched now and afterwards.
        cluster->FSearched = false;
        cluster->FSearchedMiddleKnown = false;
        continue;
      }
      const TPxLinRGBColor &m = cluster->Middle, &was = cluster->FSearchedMiddle;
      const bool same = cluster->FSearchedMiddleKnown && m.R == was.R && m.G == was.G && m.B == was.B;
      changed += !same;
      cluster->FFresh = !cluster->FSearched;
      cluster->FDrift = 0;
      if (cluster->FFresh)
        s.Measured.push_back(cluster->FSearchIndex);
      else if (!same) {
        const double dr = m.R - was.R, dg = m.G - was.G, db = m.B - was.B;
        cluster->FDrift = std::sqrt(dr * dr + dg * dg + db * db) + TSearch::Slack;
        moved.emplace_back(cluster->FDrift, cluster->FSearchIndex);
      }
      cluster->FSearched = true;
      cluster->FSearchedMiddle = m;
      cluster->FSearchedMiddleKnown = true;
    }
    if (s.Bounded && changed > TSearch::MaxMeasured) {
      // Too many middles moved for the test to settle colours: the round searches every colour without
      // bounds, and every bound is stale afterwards.  Bounds made now would be stale as soon as they are
      // made (as many middles move in the next round, mostly), so this round makes none either, also where
      // no colour has bounds yet: plain searches cost less.
      s.Bounded = false;
      for (TPxQuantizationCluster *cluster : s.Clusters)
        cluster->FSearched = false;
    }
    for (const auto &[drift, index] : moved)
      s.Measured.push_back(index);
    if (s.Bounded) {
      s.PackMeasured();
      s.Pending.resize(FColorStore.size());
      if (!Parallel())
        pending = TestBoundsRange(0, ColorCount() - 1);
      else {
        const std::vector<TPxRange> ranges = PxSplitRanges(ColorCount());
        std::vector<int32_t> counts(ranges.size(), 0);
        PxRunRanges(
            ranges,
            [&](int32_t AIndex, const TPxRange &ARange) {
              counts[AIndex] = TestBoundsRange(ARange.First, ARange.Last);
            },
            FCancel);
        pending = 0;
        for (int32_t count : counts)
          pending += count;
      }
      if (pending == 0)
        return;
    }
  }
  // With few colours per cluster the lists cost more than they save.  A search of few colours stays on
  // the calling thread.
  s.Scanned = !s.Bounded && n > 0 && n <= TSearch::MaxScanned;
  s.Listed = !s.Scanned && finite && n > 8 && n <= TSearch::MaxListed && static_cast<size_t>(pending) >= 4 * n;
  if (s.Scanned) {
    if (!s.Table)
      s.Table = std::make_unique<TPxNearestTable>();
    TPxNearestTable &t = *s.Table;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (size_t k = 0; k < (n + 7) / 8 * 8; ++k) {
      t.R[k] = k < n ? s.R[k] : nan;
      t.G[k] = k < n ? s.G[k] : nan;
      t.B[k] = k < n ? s.B[k] : nan;
    }
    t.Count = static_cast<int>(n);
    s.InLanes = finite && n <= TNearLanes::Capacity && AVX2Lanes();
    if (s.InLanes) {
      constexpr double inf = std::numeric_limits<double>::infinity();
      // n > 0 here (Scanned): one to eight vectors, only theirs filled.
      s.Lanes.Vectors = static_cast<int>((n + 3) / 4);
      for (size_t k = 0; k < 4 * static_cast<size_t>(s.Lanes.Vectors); ++k) {
        s.Lanes.R[k] = k < n ? s.R[k] : inf;
        s.Lanes.G[k] = k < n ? s.G[k] : inf;
        s.Lanes.B[k] = k < n ? s.B[k] : inf;
      }
    }
  }
  const bool parallel = Parallel() && pending >= MinParallelColors;
  if (s.Listed) {
    s.Neighbours.resize(n * n);
    s.HasHeads = !s.Bounded && AVX2Lanes();
    if (s.HasHeads)
      s.Heads.resize(n);
    s.Farthest.assign(n, -1);
    s.Sorted.assign(n, 0);
    const bool whole = !s.Bounded && static_cast<size_t>(ColorCount()) >= TSearch::MinColorsForWholeRows * n * n;
    s.ReuseRows = whole && s.WholeRowClusters == s.Clusters;
    if (whole) {
      // Every colour searches, and they are many: every row is sorted whole, which costs less than finding
      // each cluster's farthest member among all the colours first (a root per colour) to sort only the part
      // walked.
      s.Farthest.assign(n, std::numeric_limits<double>::infinity());
      if (!parallel)
        BuildNeighbourRows(0, static_cast<int32_t>(n) - 1);
      else
        RunQuantizationRanges(this, &TPxQuantization::BuildNeighbourRows, FCancel, static_cast<int32_t>(n));
    } else if (!parallel) {
      FarthestMembersRange(0, ColorCount() - 1, s.Farthest);
      BuildNeighbourRows(0, static_cast<int32_t>(n) - 1);
    } else {
      // Each range keeps its own maxima, merged afterwards.
      const std::vector<TPxRange> ranges = PxSplitRanges(ColorCount());
      std::vector<std::vector<double>> farthest(ranges.size(), std::vector<double>(n, -1));
      PxRunRanges(
          ranges,
          [&](int32_t AIndex, const TPxRange &ARange) {
            FarthestMembersRange(ARange.First, ARange.Last, farthest[AIndex]);
          },
          FCancel);
      for (const std::vector<double> &range : farthest)
        for (size_t a = 0; a < n; ++a)
          s.Farthest[a] = std::max(s.Farthest[a], range[a]);
      RunQuantizationRanges(this, &TPxQuantization::BuildNeighbourRows, FCancel, static_cast<int32_t>(n));
    }
    if (whole)
      s.WholeRowClusters = s.Clusters;
    else
      s.WholeRowClusters.clear();
  }

  s.Moves.resize(FColorStore.size());
  if (!parallel)
    UpdateColorsNearestClusterRange(0, ColorCount() - 1);
  else
    RunQuantizationRanges(this, &TPxQuantization::UpdateColorsNearestClusterRange, FCancel, ColorCount());
  s.MovesValid = true;
}

// The distances are computed with the same expression as the walk's starting distance, so that every
// member's walk ends within its cluster's limit.  Only the colours that will search count.
void TPxQuantization::FarthestMembersRange(int32_t AFirst, int32_t ALast, std::vector<double> &AFarthest) {
  const TSearch &s = *FSearch;
  for (int32_t i = AFirst; i <= ALast; ++i) {
    if (s.Bounded && (i = NextFlagged(s.Pending.data(), nullptr, i, ALast)) > ALast)
      break;
    const TPxQuantizationColor &c = FColorStore[i];
    __builtin_prefetch(&FColorStore[static_cast<size_t>(std::min(i + PrefetchAhead, ALast))]);
    const int32_t a = c.Cluster ? c.Cluster->FSearchIndex : -1;
    if (a < 0)
      continue;
    const double dr = PxByteToLinear[c.R] - s.R[a], dg = PxByteToLinear[c.G] - s.G[a],
                 db = PxByteToLinear[c.B] - s.B[a];
    AFarthest[a] = std::max(AFarthest[a], std::sqrt(dr * dr + dg * dg + db * db));
  }
}

// Row a is needed only up to twice the distance of a's farthest member (the colours that start at a), so
// only that part is sorted; every entry beyond it ends any walk at once.  A row no colour starts from is
// not built.
void TPxQuantization::BuildNeighbourRows(int32_t AFirst, int32_t ALast) {
  TSearch &s = *FSearch;
  const size_t n = s.Clusters.size();
  for (int32_t a = AFirst; a <= ALast; ++a) {
    CheckCancel();
    if (s.Farthest[a] < 0)
      continue;
    const double ar = s.R[a], ag = s.G[a], ab = s.B[a];
    const double limit = 2 * s.Farthest[a] + TSearch::Margin;
    TSearch::TNeighbour *row = &s.Neighbours[size_t(a) * n];
    // The row holds the clusters in the order of the last round (ReuseRows) or is made afresh.
    for (size_t j = 0; j < n; ++j) {
      const int32_t k = s.ReuseRows ? row[j].Index : static_cast<int32_t>(j);
      const double dr = s.R[k] - ar, dg = s.G[k] - ag, db = s.B[k] - ab;
      const double distance = std::sqrt(dr * dr + dg * dg + db * db);
      const double half = (distance - TSearch::Margin) / 2;
      row[j] = {distance, k, distance < TSearch::Margin ? -1.0f : FloatBelow(half * half)};
    }
    const auto less = [](const TSearch::TNeighbour &x, const TSearch::TNeighbour &y) {
      return x.Distance < y.Distance || (x.Distance == y.Distance && x.Index < y.Index);
    };
    TSearch::TNeighbour *within = row + n;
    if (s.ReuseRows) {
      // Whole rows, nearly in order (the middles moved a little since): insertion, unless the order changed
      // much.
      size_t shifts = 0, j = 1;
      for (; j < n && shifts <= 8 * n; ++j) {
        const TSearch::TNeighbour x = row[j];
        size_t i = j;
        for (; i > 0 && less(x, row[i - 1]); --i)
          row[i] = row[i - 1];
        row[i] = x;
        shifts += j - i;
      }
      if (j < n)
        std::sort(row, row + n, less);
    } else {
      within = std::partition(row, row + n, [limit](const TSearch::TNeighbour &x) { return x.Distance < limit; });
      std::sort(row, within, less);
    }
    s.Sorted[a] = static_cast<int32_t>(within - row);
    if (s.HasHeads) {
      TSearch::THead &head = s.Heads[static_cast<size_t>(a)];
      for (size_t j = 0; j < 4; ++j) {
        const int32_t k = row[j].Index;
        head.R[j] = s.R[k];
        head.G[j] = s.G[k];
        head.B[j] = s.B[k];
        head.Index[j] = k;
      }
    }
  }
}
