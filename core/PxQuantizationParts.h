// Internal to the quantiser's sources (PxQuantization*.cpp): the helpers, the buffers each thread keeps and the
// sorts that several of them use.
#pragma once

#include "PxQuantization.h"
#include "PxThreadJob.h"
#include "SysUtils.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace pxquant {

inline double SquaredDistance(const TPxLinRGBColor &A, const TPxLinRGBColor &B) {
  double r = A.R - B.R, g = A.G - B.G, b = A.B - B.B;
  return r * r + g * g + b * b;
}

inline uint32_t KeyOf(const TPxStdRGBColor &C) {
  return (uint32_t(C.R) << 16) | (uint32_t(C.G) << 8) | C.B;
}

// How many colour records ahead the walks through the store prefetch (four kilobytes: the bound test spends a few
// nanoseconds a colour, so a nearer prefetch arrives late).
constexpr int32_t PrefetchAhead = 64;

inline void TestCancel(const std::atomic<uint8_t> *ACancel) {
  if (ACancel && ACancel->load(std::memory_order_relaxed) != 0)
    throw EAbort();
}

// The first index from AFrom to ALast whose byte of AFlags (or, with ASecond, of both) is non-zero; ALast + 1
// when there is none.  Eight bytes a step over runs of zeros: after the bound test, the search and the
// moves visit a few colours in a hundred.
inline int32_t NextFlagged(const uint8_t *AFlags, const uint8_t *ASecond, int32_t AFrom, int32_t ALast) {
  int32_t i = AFrom;
  if constexpr (std::endian::native == std::endian::little)
    for (; i + 8 <= ALast + 1; i += 8) {
      uint64_t word;
      std::memcpy(&word, AFlags + i, 8);
      if (ASecond && word != 0) {
        uint64_t second;
        std::memcpy(&second, ASecond + i, 8);
        word &= second;
      }
      if (word != 0)
        return i + std::countr_zero(word) / 8;
    }
  for (; i <= ALast; ++i)
    if (AFlags[i] && (!ASecond || ASecond[i]))
      return i;
  return ALast + 1;
}

// A colour with its sort key beside it, so that the sort reads one packed array instead of following a
// pointer at every comparison.  Sorting these makes exactly the comparisons and swaps of sorting the
// pointers by the same key.
// Ordered: no key is NaN (every two keys compare), which lets the bubble sort's order be made otherwise.
struct TDistanceItem {
  static constexpr bool Ordered = true;
  double Distance;
  TPxQuantizationColor *Color;
  double Key() const { return Distance; }
};
struct TUnorderedDistanceItem : TDistanceItem {
  static constexpr bool Ordered = false;
};

// A colour of the list sorted by one byte of its $RRGGBB key: the key byte on top, the key itself and the
// colour's index in the colour store below it, in one word sorted in place.  The sort compares only the top
// byte, so it makes exactly the comparisons and swaps of sorting the colours' pointers by that byte, and it
// needs no copy of the range: 8 bytes a colour (a photo has millions) where a key and a pointer beside a
// packed sort and the copies it is written back from took 28.
struct TByteItem {
  static constexpr bool Ordered = true;
  uint64_t Packed;
  static TByteItem Make(uint32_t ARGB, uint32_t AStoreIndex) { return {(uint64_t(ARGB) << 32) | AStoreIndex}; }
  uint8_t Key() const { return static_cast<uint8_t>(Packed >> 56); }
  uint32_t RGB() const { return static_cast<uint32_t>(Packed >> 32) & 0xFFFFFF; }
  uint32_t StoreIndex() const { return static_cast<uint32_t>(Packed); }
  // The byte at AShift of the key becomes the sort key.
  void SetKey(int AShift) { Packed = (Packed & ~(uint64_t(0xFF) << 56)) | (uint64_t((RGB() >> AShift) & 0xFF) << 56); }
};

// Frees a vector's buffer (assigning {} would keep it: that is the initializer-list assignment).
template <class V> void FreeBuffer(V &AItems) {
  V().swap(AItems);
}

// The packed sorts' buffers, kept by each thread between operations: a buffer made afresh for every
// quantisation costs page faults, and its freeing made the allocator hand memory back that the caller's
// next picture then faults in again.  Buffers above MaxKeptSortItems entries are freed after the sort.
// Only the calling thread of a quantisation has them: the pool's jobs sort parts of these in place.
struct TSortBuffers {
  static constexpr size_t MaxKeptSortItems = size_t(1) << 18;
  // The items of a list range sorted by a byte of the key (the median cut's copy of the list among them),
  // and of one sorted by distance.
  TPxLargeVector<TByteItem> Bytes;
  TPxLargeVector<TDistanceItem> Distances;

  template <class T> static void Trim(TPxLargeVector<T> &AItems) {
    if (AItems.capacity() > MaxKeptSortItems)
      FreeBuffer(AItems);
  }
  void Trim() {
    Trim(Bytes);
    Trim(Distances);
  }
  static TSortBuffers &OfThread() {
    static thread_local TSortBuffers buffers;
    return buffers;
  }
};

// The movers of a search round by list position.
// Each entry the mover's index in the colour store plus one, 0 where none: half the bytes of pointers.
inline TPxLargeVector<uint32_t> &MoversByList() {
  static thread_local TPxLargeVector<uint32_t> byList;
  return byList;
}

// The buffers of collecting a picture's colours, kept by each thread between quantisations (the bitmap is
// left all zero): fresh ones cost page faults.  Pixel keys and colour lists above MaxKeptItems entries
// are freed after use; in a program that does not keep conversion memory (PxKeepConversionMemory: the live
// preview does) so are those of a megabyte and more, so that the rest of the quantisation takes their pages
// instead of fresh ones (a one-shot conversion of a photo at 1024 x 768 held 7 MiB of them to its end).
struct TCollectBuffers {
  static constexpr size_t MaxKeptItems = size_t(1) << 20;
  // Unasked, only what stays below a megabyte (the heap's, not a large buffer of its own) is kept.
  static constexpr size_t MaxUnaskedItems = (size_t(1) << 20) / sizeof(uint32_t) - 1;
  TPxLargeVector<uint32_t> Keys, Distinct, Weights;
  TPxLargeVector<uint64_t> Present;
  TPxLargeVector<uint32_t> Before;

  // The most entries a kept buffer may hold now.
  static size_t MaxItems() { return PxKeepsConversionMemory() ? MaxKeptItems : MaxUnaskedItems; }
  // Frees the large ones among the keys (TrimKeys) or all three.
  void TrimKeys() {
    if (Keys.capacity() > MaxItems())
      FreeBuffer(Keys);
  }
  void Trim() {
    for (TPxLargeVector<uint32_t> *v : {&Keys, &Distinct, &Weights})
      if (v->capacity() > MaxItems())
        FreeBuffer(*v);
  }
  static TCollectBuffers &OfThread() {
    static thread_local TCollectBuffers buffers;
    return buffers;
  }
};

// AStep(first, last) over AFirst..ALast: in parallel ranges with AParallel, else at once.
template <class TStep>
void InRanges(const std::atomic<uint8_t> *ACancel, int32_t AFirst, int32_t ALast, bool AParallel, TStep AStep) {
  if (!AParallel)
    AStep(AFirst, ALast);
  else
    PxRunRanges(
        PxSplitRanges(ALast - AFirst + 1, AFirst),
        [&](int32_t, const TPxRange &ARange) { AStep(ARange.First, ARange.Last); }, ACancel);
}

// Sorts AItems[0..ALast] by the quicksort, its parts on the pool with AParallel.  The positions from 0 choose
// the same pivots as those of the list range they stand for: (AFirst + ALast) / 2 - AFirst is

// Large sorts with the pool's processors are split over it, and so are the packing and the writing back (each entry
// on its own).
bool ParallelSort(bool AParallel, int32_t ACount);
// The items of the colours AColors[0..ACount - 1] in AItems (resized); their sort keys are set before each
// sort.
void PackByteItems(const std::atomic<uint8_t> *ACancel, TPxQuantizationColor *const *AColors, int32_t ACount,
                   const TPxQuantizationColor *AStore, bool AParallel, TPxLargeVector<TByteItem> &AItems);
// Sorts AItems[0..ALast] by the byte of their keys at AShift.
void SortByByte(const std::atomic<uint8_t> *ACancel, TByteItem *AItems, int32_t ALast, int AShift, bool AParallel);

} // namespace pxquant

// The records lie anywhere in the store (scattered once the list was sorted by distance), so each is fetched
// ahead; every record is written once.
template <class TColorOf>
void TPxQuantization::WriteList(int32_t AFirst, int32_t ACount, bool AParallel, TColorOf AColorOf) {
  TPxQuantizationColor **list = FColors.data() + AFirst;
  pxquant::InRanges(FCancel, 0, ACount - 1, AParallel, [&](int32_t AStart, int32_t AEnd) {
    for (int32_t i = AStart; i <= AEnd; ++i) {
      __builtin_prefetch(AColorOf(std::min(i + pxquant::PrefetchAhead, AEnd)), 1);
      TPxQuantizationColor *c = AColorOf(i);
      list[i] = c;
      c->FListIndex = AFirst + i;
    }
  });
}
