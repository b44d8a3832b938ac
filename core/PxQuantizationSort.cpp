// The quantiser's sorts: quicksort with a positional pivot and bubble sort below 16 entries, on packed items,
// large ones in parts on the pool.
#include "PxQuantization.h"

#include "PxQuantizationParts.h"
#include "PxThreadJob.h"
#include "SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

using namespace pxquant;

// ---------------------------------------------------------------------------------------------------------
// Sorting

namespace {

// The bubble sort below 16 entries.  It swaps neighbours only when the second key is strictly less, so on
// keys that are all ordered it is stable, and any stable sort leaves the same order: insertion sort makes it
// with fewer steps.  Keys that are not numbers are sorted by the bubble sort itself.
template <class TItem> void BubbleSort(TItem *a, int32_t AFirst, int32_t ALast) {
  if constexpr (TItem::Ordered) {
    for (int32_t k = AFirst + 1; k <= ALast; ++k) {
      const TItem item = a[k];
      int32_t j = k;
      for (; j > AFirst && item.Key() < a[j - 1].Key(); --j)
        a[j] = a[j - 1];
      a[j] = item;
    }
  } else {
    int32_t end = ALast;
    bool swapped;
    do {
      swapped = false;
      for (int32_t k = AFirst; k < end; ++k)
        if (a[k + 1].Key() < a[k].Key()) {
          std::swap(a[k], a[k + 1]);
          swapped = true;
        }
      --end;
    } while (swapped);
  }
}

// Quicksort whose pivot is chosen by position and follows its entry when swapped; the order it leaves
// equal keys in is part of the result.  One partition of a[AFirst..ALast] ends with [AFirst..AJ] and
// [AI..ALast] left to sort; QuickSortLoop sorts the first by QuickSort and goes on partitioning the second
// (never handing it to the bubble sort) until it has one entry left.
//
// The k-th swap exchanges the k-th entry from the left whose key is not below the pivot with the k-th from the
// right whose key is not above it, as long as the two scans have not met: the scans stop at the entries swapped
// before, never passing them.  While much is left between the scans, each side's entries to swap are found a
// block at a time without a branch per entry (the keys compare unpredictably) and swapped in pairs; the plain
// scans take over after the last pair swapped, where they would stand, and make the same swaps to the end.
template <class TItem> void Partition(TItem *a, int32_t AFirst, int32_t ALast, int32_t &AI, int32_t &AJ) {
  int32_t i = AFirst, j = ALast;
  // The pivot entry moves with the swaps, its key stays.
  const auto pivot = a[(AFirst + ALast) / 2].Key();
  constexpr int32_t Block = 64;
  if (ALast - AFirst >= 4 * Block) {
    uint8_t left[Block], right[Block];
    int32_t leftCount = 0, leftAt = 0, rightCount = 0, rightAt = 0;
    // The scans' next unread entries, and the first entry of the block each side read last.
    int32_t from = AFirst, to = ALast, leftBase = 0, rightBase = 0;
    for (;;) {
      if (leftAt == leftCount) {
        if (to - from + 1 < Block)
          break;
        leftCount = leftAt = 0;
        for (int32_t k = 0; k < Block; ++k) {
          left[leftCount] = static_cast<uint8_t>(k);
          leftCount += !(a[from + k].Key() < pivot);
        }
        leftBase = from;
        from += Block;
      }
      if (rightAt == rightCount) {
        if (to - from + 1 < Block)
          break;
        rightCount = rightAt = 0;
        for (int32_t k = 0; k < Block; ++k) {
          right[rightCount] = static_cast<uint8_t>(k);
          rightCount += !(a[to - k].Key() > pivot);
        }
        rightBase = to;
        to -= Block;
      }
      const int32_t pairs = std::min(leftCount - leftAt, rightCount - rightAt);
      for (int32_t k = 0; k < pairs; ++k)
        std::swap(a[leftBase + left[leftAt + k]], a[rightBase - right[rightAt + k]]);
      if (pairs > 0) {
        leftAt += pairs;
        rightAt += pairs;
        i = leftBase + left[leftAt - 1] + 1;
        j = rightBase - right[rightAt - 1] - 1;
      }
    }
  }
  while (i <= j) {
    while (a[i].Key() < pivot)
      ++i;
    while (a[j].Key() > pivot)
      --j;
    if (i <= j) {
      if (i != j)
        std::swap(a[i], a[j]);
      ++i;
      --j;
    }
  }
  AI = i;
  AJ = j;
}

template <class TItem> void QuickSort(const std::atomic<uint8_t> *ACancel, TItem *a, int32_t AFirst, int32_t ALast);

template <class TItem>
void QuickSortLoop(const std::atomic<uint8_t> *ACancel, TItem *a, int32_t AFirst, int32_t ALast) {
  int32_t i, j;
  do {
    Partition(a, AFirst, ALast, i, j);
    if (AFirst < j)
      QuickSort(ACancel, a, AFirst, j);
    AFirst = i;
  } while (i < ALast);
}

template <class TItem> void QuickSort(const std::atomic<uint8_t> *ACancel, TItem *a, int32_t AFirst, int32_t ALast) {
  TestCancel(ACancel);
  if (ALast - AFirst < 15) {
    BubbleSort(a, AFirst, ALast);
    return;
  }
  QuickSortLoop(ACancel, a, AFirst, ALast);
}

// Below this many entries a part of the sort is not split further for the pool.
constexpr int32_t MinParallelSortPart = 2048;

// The same sort of a[0..ALast] with its parts on the pool: the first partitions are made here, until there
// are two parts per processor, and every part (disjoint from the others) is then sorted by the same calls
// the serial sort would make for it, the jobs taking parts largest first.  The partitions made here run
// serially, so few are made: the pivot in the middle position splits the nearly sorted lists of the
// refinement and lists of many equal keys about in halves.
template <class TItem> void ParallelQuickSort(const std::atomic<uint8_t> *ACancel, TItem *a, int32_t ALast) {
  struct TPart {
    int32_t First, Last;
    // The part continues a partition loop (QuickSortLoop) rather than being a call of QuickSort.
    bool Loop;
    int32_t Size() const { return Last - First + 1; }
  };
  const int32_t jobs = ProcessorCount();
  std::vector<TPart> parts{{0, ALast, false}};
  while (parts.size() < static_cast<size_t>(jobs) * 2) {
    auto largest = std::max_element(parts.begin(), parts.end(),
                                    [](const TPart &x, const TPart &y) { return x.Size() < y.Size(); });
    if (largest->Size() < MinParallelSortPart)
      break;
    TPart part = *largest;
    *largest = parts.back();
    parts.pop_back();
    if (!part.Loop) {
      // A call of QuickSort on this many entries goes straight to the partition loop.
      TestCancel(ACancel);
      parts.push_back({part.First, part.Last, true});
      continue;
    }
    int32_t i, j;
    Partition(a, part.First, part.Last, i, j);
    if (part.First < j)
      parts.push_back({part.First, j, false});
    if (i < part.Last)
      parts.push_back({i, part.Last, true});
  }
  std::sort(parts.begin(), parts.end(), [](const TPart &x, const TPart &y) { return x.Size() > y.Size(); });
  std::atomic<size_t> next{0};
  std::vector<TPxRange> ranges;
  for (int32_t k = 0; k < jobs; ++k)
    ranges.push_back({k, k});
  PxRunRanges(
      ranges,
      [&](int32_t, const TPxRange &) {
        for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < parts.size();) {
          const TPart &part = parts[k];
          if (part.Loop)
            QuickSortLoop(ACancel, a, part.First, part.Last);
          else
            QuickSort(ACancel, a, part.First, part.Last);
        }
      },
      ACancel);
}

template <class TItem>
void SortItems(const std::atomic<uint8_t> *ACancel, TItem *AItems, int32_t ALast, bool AParallel) {
  if (AParallel)
    ParallelQuickSort(ACancel, AItems, ALast);
  else
    QuickSort(ACancel, AItems, 0, ALast);
}

// Large sorts with the pool's processors are split over it, and so are the packing and the writing back (each entry

} // namespace

namespace pxquant {

bool ParallelSort(bool AParallel, int32_t ACount) {
  return AParallel && ACount > 4 * MinParallelSortPart;
}

void PackByteItems(const std::atomic<uint8_t> *ACancel, TPxQuantizationColor *const *AColors, int32_t ACount,
                   const TPxQuantizationColor *AStore, bool AParallel, TPxLargeVector<TByteItem> &AItems) {
  AItems.resize(static_cast<size_t>(ACount));
  TByteItem *items = AItems.data();
  InRanges(ACancel, 0, ACount - 1, AParallel, [&](int32_t AStart, int32_t AEnd) {
    for (int32_t i = AStart; i <= AEnd; ++i) {
      __builtin_prefetch(AColors[std::min(i + PrefetchAhead, AEnd)]);
      const TPxQuantizationColor *c = AColors[i];
      items[i] =
          TByteItem::Make((uint32_t(c->R) << 16) | (uint32_t(c->G) << 8) | c->B, static_cast<uint32_t>(c - AStore));
    }
  });
}

void SortByByte(const std::atomic<uint8_t> *ACancel, TByteItem *AItems, int32_t ALast, int AShift, bool AParallel) {
  const bool parallel = ParallelSort(AParallel, ALast + 1);
  InRanges(ACancel, 0, ALast, parallel, [&](int32_t AStart, int32_t AEnd) {
    for (int32_t i = AStart; i <= AEnd; ++i)
      AItems[i].SetKey(AShift);
  });
  SortItems(ACancel, AItems, ALast, parallel);
}

} // namespace pxquant

void TPxQuantization::SortColors(int32_t AFirst, int32_t ALast, TSortKey AKey) {
  if (AFirst < 0 || ALast >= ColorCount())
    RaiseInternalError();
  if (AFirst > ALast)
    return;
  TPxQuantizationColor **a = FColors.data() + AFirst;
  const int32_t last = ALast - AFirst;
  TSortBuffers &buffers = TSortBuffers::OfThread();
  const bool parallel = ParallelSort(Parallel(), last + 1);
  if (AKey == TSortKey::skDistance) {
    for (auto &cluster : FClusters)
      cluster->MarkDistancesStale();
    buffers.Distances.resize(static_cast<size_t>(last + 1));
    TDistanceItem *items = buffers.Distances.data();
    std::atomic<bool> unordered{false};
    InRanges(FCancel, 0, last, parallel, [&](int32_t AStart, int32_t AEnd) {
      bool nan = false;
      for (int32_t i = AStart; i <= AEnd; ++i) {
        // Squared distance to the cluster's middle (0 without a cluster), made when not valid.  The list's
        // records lie scattered in the store: each is fetched ahead.
        __builtin_prefetch(a[std::min(i + PrefetchAhead, AEnd)], 1);
        TPxQuantizationColor *c = a[i];
        if (!c->DistanceValid) {
          c->Distance = c->Cluster ? SquaredDistance(c->LinRGB(), c->Cluster->Middle) : 0;
          c->DistanceValid = true;
        }
        items[i] = {c->Distance, c};
        nan = nan || std::isnan(c->Distance);
      }
      if (nan)
        unordered.store(true, std::memory_order_relaxed);
    });
    if (!unordered.load(std::memory_order_relaxed))
      SortItems(FCancel, items, last, parallel);
    else {
      // Middles that are not numbers (never from colours): the same sort with the bubble sort's own steps.
      std::vector<TUnorderedDistanceItem> copy(static_cast<size_t>(last + 1));
      for (int32_t i = 0; i <= last; ++i)
        static_cast<TDistanceItem &>(copy[i]) = items[i];
      SortItems(FCancel, copy.data(), last, parallel);
      std::copy(copy.begin(), copy.end(), items);
    }
    WriteList(AFirst, last + 1, parallel, [items](int32_t i) { return items[i].Color; });
  } else {
    PackByteItems(FCancel, a, last + 1, FColorStore.data(), parallel, buffers.Bytes);
    const int shift = AKey == TSortKey::skRed ? 16 : AKey == TSortKey::skGreen ? 8 : 0;
    SortByByte(FCancel, buffers.Bytes.data(), last, shift, Parallel());
    const TByteItem *items = buffers.Bytes.data();
    TPxQuantizationColor *store = FColorStore.data();
    WriteList(AFirst, last + 1, parallel, [items, store](int32_t i) { return store + items[i].StoreIndex(); });
  }
  buffers.Trim();
}
