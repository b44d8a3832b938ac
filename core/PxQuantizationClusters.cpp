// The quantiser's colours and clusters: the median cut, the seeding with fixed colours and the k-means
// refinement with its moves.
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

// How many movers ahead the moves fetch their scattered records.
constexpr size_t MoverPrefetchAhead = 16;

TPxStdRGBColor EncodeStdRGB(const TPxLinRGBColor &C) {
  return {LinearToSRGBByte(C.R), LinearToSRGBByte(C.G), LinearToSRGBByte(C.B)};
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Colours and clusters

void TPxQuantizationColor::FindNearestCluster(const TPxQuantization &AOwner) {
  TPxQuantizationCluster *best = nullptr;
  double bestD = std::numeric_limits<double>::infinity();
  const TPxLinRGBColor lin = LinRGB();
  for (int32_t i = 0, n = AOwner.ClusterCount(); i < n; ++i) {
    TPxQuantizationCluster *c = AOwner.GetClusters(i);
    if (c->Barred)
      continue;
    double d = SquaredDistance(lin, c->Middle);
    if (!best || d < bestD) {
      best = c;
      bestD = d;
    }
  }
  NearestCluster = best;
}

TPxQuantizationCluster::~TPxQuantizationCluster() {
  MarkDistancesStale();
  for (TPxQuantizationColor *c : FSlots)
    if (c) {
      c->Cluster = nullptr;
      c->FSlot = -1;
    }
}

void TPxQuantizationCluster::ForgetMembers() {
  FSlots.clear();
  FPacked.clear();
  SlotChanged(0);
  FCount = 0;
  FDistancesStale = false;
}

void TPxQuantizationCluster::MarkDistancesStale() {
  if (!FDistancesStale)
    return;
  for (TPxQuantizationColor *c : FSlots)
    if (c)
      c->DistanceValid = false;
  FDistancesStale = false;
}

void TPxQuantizationCluster::Reserve(size_t ACount) {
  FSlots.reserve(ACount);
  FPacked.reserve(ACount);
}

namespace {

uint64_t PackMember(const TPxQuantizationColor *AColor) {
  return (uint64_t(AColor->Weight) << 32) | (uint32_t(AColor->R) << 16) | (uint32_t(AColor->G) << 8) | AColor->B;
}

} // namespace

TPxQuantizationColor *TPxQuantizationCluster::GetColor(int32_t AIndex) {
  if (static_cast<size_t>(FCount) != FSlots.size())
    Compact();
  return FSlots[AIndex];
}

void TPxQuantizationCluster::Add(TPxQuantizationColor *AColor) {
  AColor->FSlot = static_cast<int32_t>(FSlots.size());
  SlotChanged(FSlots.size());
  FSlots.push_back(AColor);
  FPacked.push_back(PackMember(AColor));
  ++FCount;
  AColor->Cluster = this;
  AColor->DistanceValid = false;
  MiddleValid = false;
}

void TPxQuantizationCluster::Remove(TPxQuantizationColor *AColor) {
  if (AColor->Cluster != this)
    return;
  FSlots[AColor->FSlot] = nullptr;
  FPacked[AColor->FSlot] = 0;
  SlotChanged(static_cast<size_t>(AColor->FSlot));
  --FCount;
  AColor->Cluster = nullptr;
  AColor->FSlot = -1;
  AColor->DistanceValid = false;
  MiddleValid = false;
  if (FCount == 0) {
    FSlots.clear();
    FPacked.clear();
  } else if (FSlots.size() > 32 && static_cast<size_t>(FCount) < FSlots.size() / 2)
    Compact();
}

void TPxQuantizationCluster::Compact() {
  size_t k = 0;
  for (size_t i = 0; i < FSlots.size(); ++i)
    if (TPxQuantizationColor *c = FSlots[i]) {
      if (k != i)
        SlotChanged(k);
      c->FSlot = static_cast<int32_t>(k);
      FPacked[k] = FPacked[i];
      FSlots[k++] = c;
    }
  FSlots.resize(k);
  FPacked.resize(k);
}

void TPxQuantizationCluster::UpdateMiddle() {
  if (Fixed || FCount == 0 || MiddleValid)
    return;
  // The sums run over the slots in order from +0; those before the first changed slot are as the last run left
  // them at its partial sums.  The weight total in 64 bits, so that large histograms cannot overflow it.  A
  // removed member's entry adds +0 to sums that are +0 or more: they stay as they are, as when it is skipped.
  const size_t slots = FPacked.size();
  const size_t kept = std::min(FFirstChanged / SumStep, FPartialSums.size());
  FPartialSums.resize(kept);
  const TPartialSum sum = kept > 0 ? FPartialSums.back() : TPartialSum{0, 0, 0, 0};
  double r = sum.R, g = sum.G, b = sum.B;
  uint64_t total = sum.Total;
  for (size_t from = kept * SumStep; from < slots; from += SumStep) {
    if (from > kept * SumStep)
      FPartialSums.push_back({r, g, b, total});
    for (const uint64_t *p = FPacked.data() + from, *end = FPacked.data() + std::min(slots, from + SumStep); p != end;
         ++p) {
      const uint32_t weight = static_cast<uint32_t>(*p >> 32);
      const double w = weight;
      r += PxByteToLinear[(*p >> 16) & 0xFF] * w;
      g += PxByteToLinear[(*p >> 8) & 0xFF] * w;
      b += PxByteToLinear[*p & 0xFF] * w;
      total += weight;
    }
  }
  FFirstChanged = slots;
  FDistancesStale = true;
  double t = static_cast<double>(total);
  TPxLinRGBColor m = Owner->SnapLinRGB({r / t, g / t, b / t});
  TPxColor c;
  c.Reset();
  c.InitLinRGB(m);
  Middle = m;
  MiddleStdRGB = c.GetStdRGB();
  MiddleLuminance = c.GetLuminance();
  MiddleValid = true;
}

// ---------------------------------------------------------------------------------------------------------
// Clusters

TPxQuantizationCluster *TPxQuantization::NewCluster() {
  FClusters.push_back(std::make_unique<TPxQuantizationCluster>(this));
  return FClusters.back().get();
}

void TPxQuantization::FreeCluster(TPxQuantizationCluster *ACluster) {
  for (size_t i = FClusters.size(); i-- > 0;)
    if (FClusters[i].get() == ACluster) {
      FClusters.erase(FClusters.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
}

void TPxQuantization::BuildClusters() {
  CheckCancel();
  if (FN < ColorCount() || (FFixedPalette && FFixedPalette->GetCount() > 0)) {
    MedianCut(0, ColorCount() - 1, FN);
    SeedFixedColors();
    Refine();
  } else
    for (TPxQuantizationColor *c : FColors)
      NewCluster()->Add(c);
}

// The cut runs on a copy of the range's colours with their keys beside them ($RRGGBB, read without following
// the colours' pointers), sorted in place by the same sorts as the list; the clusters are made afterwards, in
// the order of the cut's leaves, each range's colours in their final order (the sorts of later ranges do not
// touch an earlier leaf).
void TPxQuantization::MedianCut(int32_t AFirst, int32_t ALast, int32_t AN) {
  CheckCancel();
  // An empty list (a picture without pixels) has nothing to cut.
  if (AFirst > ALast)
    return;
  if (AFirst < 0 || ALast >= ColorCount())
    RaiseInternalError();
  const int32_t count = ALast - AFirst + 1;
  const bool parallel = Parallel();
  TSortBuffers &buffers = TSortBuffers::OfThread();
  PackByteItems(FCancel, FColors.data() + AFirst, count, FColorStore.data(), ParallelSort(parallel, count),
                buffers.Bytes);
  TByteItem *items = buffers.Bytes.data();
  std::vector<std::pair<int32_t, int32_t>> leaves;
  // A range to cut into AParts: sorted by the key byte of its widest channel, halved at its middle position.
  struct TNode {
    int32_t Start, End, Parts;
  };
  const auto sortNode = [&](const TNode &ANode, bool AParallelSort) {
    if (ANode.Start != 0 || ANode.End != count - 1)
      CheckCancel();
    uint32_t minR = 255, minG = 255, minB = 255, maxR = 0, maxG = 0, maxB = 0;
    for (int32_t i = ANode.Start; i <= ANode.End; ++i) {
      const uint32_t key = items[i].RGB();
      const uint32_t r = key >> 16, g = (key >> 8) & 0xFF, b = key & 0xFF;
      minR = std::min(minR, r);
      maxR = std::max(maxR, r);
      minG = std::min(minG, g);
      maxG = std::max(maxG, g);
      minB = std::min(minB, b);
      maxB = std::max(maxB, b);
    }
    double rangeR = PxByteToLinear[maxR] - PxByteToLinear[minR];
    double rangeG = PxByteToLinear[maxG] - PxByteToLinear[minG];
    double rangeB = PxByteToLinear[maxB] - PxByteToLinear[minB];
    double widest = rangeG;
    if (rangeR > widest)
      widest = rangeR;
    if (rangeB > widest)
      widest = rangeB;
    const int shift = widest == rangeG ? 8 : widest == rangeR ? 16 : 0;
    SortByByte(FCancel, items + ANode.Start, ANode.End - ANode.Start, shift, AParallelSort);
  };
  // Level by level: the ranges of one level are disjoint, so sorting them in any order, or at once, leaves
  // what the depth-first recursion leaves.  With at least one range per processor the ranges go to the pool
  // whole (each sorted in place on its own thread), else each is sorted with its parts on the pool.  The
  // leaves come out in position order, the recursion's order.
  std::vector<TNode> level{{0, count - 1, AN}}, cuts;
  while (!level.empty()) {
    cuts.clear();
    for (const TNode &node : level)
      if (node.Parts == 1 || node.Start == node.End)
        leaves.emplace_back(node.Start, node.End);
      else
        cuts.push_back(node);
    const int32_t jobs = ProcessorCount();
    if (parallel && cuts.size() >= static_cast<size_t>(jobs) && jobs >= 2)
      PxRunRanges(
          PxSplitRanges(static_cast<int32_t>(cuts.size())),
          [&](int32_t, const TPxRange &ARange) {
            for (int32_t k = ARange.First; k <= ARange.Last; ++k)
              sortNode(cuts[k], false);
          },
          FCancel);
    else
      for (const TNode &node : cuts)
        sortNode(node, parallel);
    level.clear();
    for (const TNode &node : cuts) {
      const int32_t mid = node.Start + (node.End - node.Start) / 2;
      const int32_t h = node.Parts / 2;
      level.push_back({node.Start, mid, h});
      level.push_back({mid + 1, node.End, node.Parts - h});
    }
  }
  std::sort(leaves.begin(), leaves.end());
  // The list in the cut's order, a large one written on the pool.
  TPxQuantizationColor *store = FColorStore.data();
  WriteList(AFirst, count, ParallelSort(parallel, count),
            [items, store](int32_t i) { return store + items[i].StoreIndex(); });
  // The cut's items go before the clusters' members are stored, so that the two never add up.
  buffers.Trim();
  // Each leaf's cluster is filled on its own (a colour is in one leaf): on the pool for a large list, the
  // clusters made first in leaf order and those left empty freed afterwards, as making them one by one
  // leaves them.
  std::vector<TPxQuantizationCluster *> made;
  for (const auto &[first, last] : leaves) {
    made.push_back(NewCluster());
    made.back()->Reserve(static_cast<size_t>(last - first + 1));
  }
  InRanges(FCancel, 0, static_cast<int32_t>(leaves.size()) - 1, ParallelSort(parallel, count),
           [&](int32_t AStart, int32_t AEnd) {
             for (int32_t k = AStart; k <= AEnd; ++k)
               for (int32_t i = leaves[k].first, end = leaves[k].second; i <= end; ++i) {
                 __builtin_prefetch(FColors[AFirst + std::min(i + PrefetchAhead, end)], 1);
                 if (TPxQuantizationColor *c = FColors[AFirst + i]; !c->Cluster)
                   made[k]->Add(c);
               }
           });
  for (TPxQuantizationCluster *cluster : made)
    if (cluster->Count() == 0)
      FreeCluster(cluster);
  buffers.Trim();
}

void TPxQuantization::SeedFixedColors() {
  if (!FSeedPalette)
    return;
  FSeedPalette->ClearExcluded();
  CheckCancel();
  UpdateClusterMiddles();
  const int seeds = FSeedPalette->GetCount();
  for (int round = 0; round < seeds; ++round) {
    int bestSeed = -1;
    TPxQuantizationCluster *bestCluster = nullptr;
    double best = 0;
    for (int s = 0; s < seeds; ++s) {
      if (FSeedPalette->GetPColor(s)->Excluded)
        continue;
      TPxLinRGBColor lin = FSeedPalette->GetLinRGB(s);
      for (auto &cluster : FClusters) {
        if (cluster->Fixed)
          continue;
        CheckCancel();
        double d = SquaredDistance(lin, cluster->Middle);
        if (!bestCluster || d < best) {
          best = d;
          bestSeed = s;
          bestCluster = cluster.get();
        }
      }
    }
    if (!bestCluster)
      break;
    bestCluster->Fixed = true;
    bestCluster->Middle = FSeedPalette->GetLinRGB(bestSeed);
    bestCluster->MiddleStdRGB = FSeedPalette->GetStdRGB(bestSeed);
    bestCluster->MiddleLuminance = FSeedPalette->GetLinGray(bestSeed);
    bestCluster->MiddleValid = true;
    FSeedPalette->GetPColor(bestSeed)->Excluded = true;
  }
}

void TPxQuantization::Refine() {
  if (ClusterCount() > FN)
    RaiseInternalError();
  FRefineRounds = 0;
  for (TPxQuantizationColor &c : FColorStore)
    c.FBoundsFor = nullptr;
  for (auto &cluster : FClusters)
    cluster->FSearched = cluster->FSearchedMiddleKnown = false;
  // With few clusters a colour's search costs about what its bound test does; without a colour space every
  // middle drifts a little in most rounds, which leaves the bounds little to settle.
  FBounded = FN > MinBoundedClusters && FColorSpace;
  for (int32_t rounds = 0;;) {
    ++FRefineRounds;
    CheckCancel();
    UpdateClusterMiddles();
    CheckCancel();
    UpdateColorsNearestCluster();
    CheckCancel();
    bool moved = MoveToNearestClusters() > 0;
    RemoveEmptyClusters();
    if (ClusterCount() < FN && SplitFarthestColor())
      moved = true;
    if (!moved)
      break;
    if (++rounds > MaxRefineRounds)
      break;
  }
  FBounded = false;
}

// The colours that move are found in storage order (a straight walk through memory) and then moved in
// list order, which decides the order of each cluster's members and so its middle's sum.
int32_t TPxQuantization::MoveToNearestClusters() {
  std::vector<TPxQuantizationColor *> moving;
  TSearch &s = *FSearch;
  // A colour the bound test kept in its cluster does not move.
  const uint8_t *pending = s.Bounded ? s.Pending.data() : nullptr;
  const auto scan = [&](int32_t AFirst, int32_t ALast, std::vector<TPxQuantizationColor *> &AMoving) {
    auto c = FColorStore.begin() + AFirst;
    for (int32_t i = AFirst; i <= ALast; ++i, ++c)
      if ((!pending || pending[i]) && c->NearestCluster && c->NearestCluster != c->Cluster)
        AMoving.push_back(&*c);
  };
  if (s.MovesValid) {
    // The search flagged the movers: only the flags are read.
    s.MovesValid = false;
    const uint8_t *moves = s.Moves.data();
    for (int32_t i = 0, last = ColorCount() - 1; (i = NextFlagged(moves, pending, i, last)) <= last; ++i)
      moving.push_back(&FColorStore[static_cast<size_t>(i)]);
  } else if (!Parallel() || pending)
    // Only the colours the search visited are read after a bound test: few, so no job is worth it.
    scan(0, ColorCount() - 1, moving);
  else {
    const std::vector<TPxRange> ranges = PxSplitRanges(ColorCount());
    std::vector<std::vector<TPxQuantizationColor *>> found(ranges.size());
    PxRunRanges(
        ranges, [&](int32_t AIndex, const TPxRange &ARange) { scan(ARange.First, ARange.Last, found[AIndex]); },
        FCancel);
    for (const auto &range : found)
      moving.insert(moving.end(), range.begin(), range.end());
  }
  // List order: a few movers are sorted by their list positions, many are placed into a table of every
  // position (the positions are distinct, so both give the same order).
  if (moving.size() * 16 < FColors.size()) {
    // Each mover's position read once beside it: the sort then compares packed pairs, not two records.
    std::vector<std::pair<int32_t, TPxQuantizationColor *>> byPosition;
    byPosition.reserve(moving.size());
    for (size_t k = 0; k < moving.size(); ++k) {
      if (k + MoverPrefetchAhead < moving.size())
        __builtin_prefetch(moving[k + MoverPrefetchAhead]);
      byPosition.emplace_back(moving[k]->FListIndex, moving[k]);
    }
    std::sort(byPosition.begin(), byPosition.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t k = 0; k < byPosition.size(); ++k)
      moving[k] = byPosition[k].second;
  } else {
    // Kept by the thread between rounds and quantisations.
    TPxLargeVector<uint32_t> &byList = MoversByList();
    byList.assign(FColors.size(), 0);
    TPxQuantizationColor *const store = FColorStore.data();
    for (size_t k = 0; k < moving.size(); ++k) {
      if (k + MoverPrefetchAhead < moving.size())
        __builtin_prefetch(moving[k + MoverPrefetchAhead]);
      const TPxQuantizationColor *c = moving[k];
      byList[static_cast<size_t>(c->FListIndex)] = static_cast<uint32_t>(c - store) + 1;
    }
    size_t k = 0;
    for (const uint32_t entry : byList)
      if (entry != 0)
        moving[k++] = store + (entry - 1);
    if (byList.capacity() > TSortBuffers::MaxKeptSortItems)
      FreeBuffer(byList);
  }
  // The movers' records lie scattered in list order: each is fetched well ahead, and half as far ahead, once
  // it has arrived, the member slots its removal clears.
  const size_t count = moving.size();
  for (size_t k = 0; k < count; ++k) {
    if (k + 2 * MoverPrefetchAhead < count)
      __builtin_prefetch(moving[k + 2 * MoverPrefetchAhead], 1);
    if (k + MoverPrefetchAhead < count)
      if (const TPxQuantizationColor *ahead = moving[k + MoverPrefetchAhead]; ahead->Cluster) {
        __builtin_prefetch(ahead->Cluster->FSlots.data() + ahead->FSlot, 1);
        __builtin_prefetch(ahead->Cluster->FPacked.data() + ahead->FSlot, 1);
      }
    TPxQuantizationColor *c = moving[k];
    if (c->Cluster)
      c->Cluster->Remove(c);
    c->NearestCluster->Add(c);
  }
  return static_cast<int32_t>(count);
}

void TPxQuantization::RemoveEmptyClusters() {
  for (size_t i = FClusters.size(); i-- > 0;)
    if (!FClusters[i]->Fixed && FClusters[i]->Count() == 0)
      FClusters.erase(FClusters.begin() + static_cast<ptrdiff_t>(i));
}

bool TPxQuantization::SplitFarthestColor() {
  UpdateClusterMiddles();
  if (FColors.empty())
    return false;
  // The sort computes the distances that are not valid.
  SortColors(0, ColorCount() - 1, TSortKey::skDistance);
  std::vector<uint32_t> middles;
  middles.reserve(FClusters.size());
  for (auto &cluster : FClusters)
    middles.push_back(KeyOf(cluster->MiddleStdRGB));
  std::sort(middles.begin(), middles.end());
  for (size_t i = FColors.size(); i-- > 0;) {
    TPxQuantizationColor *c = FColors[i];
    if (std::binary_search(middles.begin(), middles.end(), KeyOf(SnapStdRGB(c->LinRGB()))))
      continue;
    if (c->Cluster)
      c->Cluster->Remove(c);
    c->FBoundsFor = nullptr;
    NewCluster()->Add(c);
    return true;
  }
  return false;
}

int TPxQuantization::SnapIndex(const TPxLinRGBColor &C) {
  if (!FByLuminance)
    return FColorSpace->FindNearest(C);
  TPxColor c;
  c.Reset();
  c.InitLinRGB(C);
  return FColorSpace->FindNearestByLuminance(c);
}

TPxLinRGBColor TPxQuantization::SnapLinRGB(const TPxLinRGBColor &C) {
  return FColorSpace ? FColorSpace->GetLinRGB(SnapIndex(C)) : C;
}

TPxStdRGBColor TPxQuantization::SnapStdRGB(const TPxLinRGBColor &C) {
  return FColorSpace ? FColorSpace->GetStdRGB(SnapIndex(C)) : EncodeStdRGB(C);
}
