// Internal to the quantiser's sources: the state of the nearest-cluster search and its vector lanes.
#pragma once

#include "PxPalette.h"
#include "PxQuantization.h"
#include "PxSimd.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace pxquant {

// Up to 32 middles, all finite, in Vectors lanes of four; the entries past the count are +inf, whose
// distance is never the least of finite ones.
struct TNearLanes {
  static constexpr int Capacity = 32;
  alignas(32) double R[Capacity];
  alignas(32) double G[Capacity];
  alignas(32) double B[Capacity];
  int Vectors = 0;
};

// Whether the lanes below run (AVX2): the level of the vector code allows them (dispatch point spQuantLanes).
inline bool AVX2Lanes() {
  return PxSimdLevelAt(TPxSimdPoint::spQuantLanes) >= TPxSimdLevel::slAVX2;
}
// The nearest of the lanes' clusters (AClusters) for the colours AFirst..ALast of the store, with their move
// flags (AVX2 only).
void NearestLanesRange(const std::atomic<uint8_t> *ACancel, const TNearLanes &ALanes,
                       TPxQuantizationCluster *const *AClusters, TPxQuantizationColor *AColors, uint8_t *AMoves,
                       int32_t AFirst, int32_t ALast);
// The first four entries of a row of the nearest-cluster search (a listed search has more than 8 clusters):
// their middles and search indexes, packed for the lanes.
struct alignas(32) THead {
  double R[4], G[4], B[4], Index[4];
};
// The least squared distance from (AR, AG, AB) to the four middles of a row head and the lowest index among the
// middles at that distance (AVX2 only).  Returned by value: the caller's running best stays in registers (its
// address passed to a function of another source would make every later step of its walk load and store it).
struct THeadNearest {
  double Distance;
  int32_t Index;
};
THeadNearest NearestOfHead(const THead &AHead, double AR, double AG, double AB);
// The least squared distance from (R, G, B) to the ACount packed middles but the one of search index AOwn, one by
// one and four at a time (AVX2 only).
double LeastMeasuredPlain(const double *AR, const double *AG, const double *AB, const double *AIndex, size_t ACount,
                          double R, double G, double B, double AOwn);
double LeastMeasuredAVX2(const double *AR, const double *AG, const double *AB, const double *AIndex, size_t ACount,
                         double R, double G, double B, double AOwn);

} // namespace pxquant

// for each of them the others ordered by the distance between middles.  Built on the calling thread
// before the search; read-only while jobs run.
//
// A colour starts from its own cluster a, at distance u.  A cluster j whose middle lies at least 2u from
// a's is at least u from the colour (triangle inequality), so only the clusters nearer to a than 2u (plus
// a margin) need their distances computed; a's list ends the walk at the first one beyond.  The margin,
// 1e-9 in linear light, is far beyond the rounding of the squared distances, so every cluster left out is
// strictly farther than the one found: the result is exactly that of comparing every cluster, the first in
// list order winning ties.
//
// During the plain refinement each searched colour also keeps an upper bound of its distance to the
// winner and a lower bound of its distance to every other cluster (the second least, or what the walk
// leaves unvisited).  Before the next search the bounds follow the middles' moves: the distance to the own
// middle is measured again when it moved, and so are the distances to the clusters that moved or are new
// since (the others' distances are unchanged); a round where more than MaxMeasured middles moved or are new
// searches every colour without bounds, and the first round after it with fewer makes them afresh.  A colour whose
// upper bound stays below its lower bound by BoundMargin keeps its cluster without a search.  BoundMargin is far beyond
// the rounding of the squared distances (so the own cluster's squared distance is strictly the least, no tie possible),
// and every bound is widened by Slack at each step against the rounding of the square roots.
struct TPxQuantization::TSearch {
  static constexpr double Margin = 1e-9;
  static constexpr double BoundMargin = 1e-10;
  static constexpr double Slack = 1e-12;
  // Above this many clusters the neighbour lists (n^2 entries) are not built; every colour compares all.
  static constexpr size_t MaxListed = 1024;
  // From this many colours per n^2 (n clusters) a round that searches every colour sorts the rows whole.
  static constexpr size_t MinColorsForWholeRows = 4;
  // Up to this many clusters a search without bounds compares every middle in lanes (the palette's packed
  // search: the same distances, the first least in list order) instead of walking the neighbour lists,
  // whose rows and farthest members cost more to make than they save.
  static constexpr size_t MaxScanned = 32;

  // HalfSquare: ((Distance - Margin) / 2)^2 made a hair smaller (-1 below Margin), so that an entry within
  // 2u + Margin of a colour at u from the row's middle has it below u^2 despite the roundings (it is far
  // beyond them); increasing along a sorted row, as Distance.
  struct TNeighbour {
    double Distance;
    int32_t Index;
    float HalfSquare;
  };
  // The first four entries of each row packed for the lanes (THead): a walk without bounds compares them at
  // once, without the branches of its steps, and walks on from the fifth only where the fourth is within its
  // limit.  A cluster compared beyond the limit is strictly farther than the own one, so it changes nothing.
  // Made with the rows, where the level of the vector code allows AVX2 (HasHeads).
  using THead = pxquant::THead;
  std::vector<THead> Heads;
  bool HasHeads = false;
  // The clusters of the last rows sorted whole (empty when the last rows were not): while they stay, the next
  // rows start from the last order (ReuseRows), which the middles' small moves leave nearly sorted.
  std::vector<TPxQuantizationCluster *> WholeRowClusters;
  bool ReuseRows = false;

  std::vector<TPxQuantizationCluster *> Clusters;
  std::vector<double> R, G, B;
  // Row a: every searched cluster by ascending distance of its middle from a's (a itself first).  Only the
  // rows of the clusters some colour walks from are built, each whole, and only they are read: the array
  // keeps its size from round to round and is not cleared (256 clusters: 1 MiB a round).
  std::vector<TNeighbour> Neighbours;
  // Distance of each cluster's farthest searching member from its middle (-1: none searches from it), and
  // the sorted length of each row (entries beyond it are at least 2 x Farthest + Margin away).
  std::vector<double> Farthest;
  std::vector<int32_t> Sorted;
  bool Listed = false;
  // The middles packed for the lane search (NaN padding), used when Scanned; up to 32 finite ones also in
  // Lanes, used when InLanes.
  std::unique_ptr<TPxNearestTable> Table;
  pxquant::TNearLanes Lanes;
  bool Scanned = false;
  bool InLanes = false;
  // Set by the search for the colours it visits (storage order): the nearest cluster is another than the
  // colour's own.  Valid from the search to the moves that follow it, so that those need not read every
  // colour again.
  TPxLargeVector<uint8_t> Moves;
  bool MovesValid = false;

  // The most moved middles a bound test measures.
  static constexpr size_t MaxMeasured = 32;

  // The refinement's bounds are kept and used; then Pending flags the colours (storage order) that the
  // bound test left to the search, and Measured lists the clusters whose distances it computes (search
  // indexes: those not searched before and those that moved).
  bool Bounded = false;
  TPxLargeVector<uint8_t> Pending;
  std::vector<int32_t> Measured;
  // Measured's middles and search indexes packed for the bound test, four to a step (padding: infinite
  // middles, index -1).
  std::vector<double> MeasuredR, MeasuredG, MeasuredB, MeasuredIndex;
  // For each searched cluster (search index), the least distance from its middle to the measured middles but
  // its own (infinity when there is none).  A member whose upper bound u and lower bound l leave this at
  // least l + u + MeasuredGap away has every measured middle at least l + MeasuredGap away (triangle
  // inequality, MeasuredGap far beyond the roots' rounding): the least of l and those distances is l, as the
  // measuring would find, so the test does not measure them.
  static constexpr double MeasuredGap = 4 * Slack;
  std::vector<double> MeasuredNear;

  void PackMeasured() {
    const size_t n = (Measured.size() + 3) / 4 * 4;
    constexpr double inf = std::numeric_limits<double>::infinity();
    MeasuredR.assign(n, inf);
    MeasuredG.assign(n, inf);
    MeasuredB.assign(n, inf);
    MeasuredIndex.assign(n, -1);
    for (size_t j = 0; j < Measured.size(); ++j) {
      const int32_t k = Measured[j];
      MeasuredR[j] = R[k];
      MeasuredG[j] = G[k];
      MeasuredB[j] = B[k];
      MeasuredIndex[j] = k;
    }
    constexpr double infinity = std::numeric_limits<double>::infinity();
    MeasuredNear.assign(R.size(), infinity);
    for (size_t a = 0; a < R.size(); ++a)
      for (const int32_t k : Measured)
        if (static_cast<size_t>(k) != a) {
          const double dr = R[a] - R[k], dg = G[a] - G[k], db = B[a] - B[k];
          MeasuredNear[a] = std::min(MeasuredNear[a], std::sqrt(dr * dr + dg * dg + db * db));
        }
  }

  void Reset() {
    Clusters.clear();
    R.clear();
    G.clear();
    B.clear();
    Measured.clear();
    Listed = false;
    HasHeads = false;
    Scanned = false;
    InLanes = false;
    Bounded = false;
    MovesValid = false;
  }
};
