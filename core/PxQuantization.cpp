#include "PxQuantization.h"

#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxThreadJob.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Filled during static initialisation (SRGB8BitToLinear is plain arithmetic); no quantisation runs before
// main.
const std::array<double, 256> PxByteToLinear = [] {
  std::array<double, 256> r{};
  for (int i = 0; i < 256; ++i)
    r[static_cast<size_t>(i)] = SRGB8BitToLinear(i);
  return r;
}();

namespace {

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
// How many movers ahead the moves fetch their scattered records.
constexpr size_t MoverPrefetchAhead = 16;

// A float below A, A >= 0 (a millionth below, beyond the float's rounding; -1 for A too small for a float
// to keep that exactly), increasing with A.
inline float FloatBelow(double A) {
  return A < 1e-30 ? -1.0f : static_cast<float>(A * (1 - 1e-6));
}

inline uint32_t AddWeights(uint32_t A, uint32_t B) {
  uint32_t s = A + B;
  return s < A ? std::numeric_limits<uint32_t>::max() : s;
}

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
TPxLargeVector<uint32_t> &MoversByList() {
  static thread_local TPxLargeVector<uint32_t> byList;
  return byList;
}

TPxStdRGBColor EncodeStdRGB(const TPxLinRGBColor &C) {
  return {LinearToSRGBByte(C.R), LinearToSRGBByte(C.G), LinearToSRGBByte(C.B)};
}

// Up to 32 middles, all finite, in Vectors lanes of four; the entries past the count are +inf, whose
// distance is never the least of finite ones.
struct TNearLanes {
  static constexpr int Capacity = 32;
  alignas(32) double R[Capacity];
  alignas(32) double G[Capacity];
  alignas(32) double B[Capacity];
  int Vectors = 0;
};

#if defined(__x86_64__) || defined(__i386__)
bool HasAVX2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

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
template <class THead>
__attribute__((target("avx2"))) void NearestOfHead(const THead &AHead, double AR, double AG, double AB, double &ABest,
                                                   int32_t &AIndex) {
  const __m256d d = LaneSquaredDistances(_mm256_set1_pd(AR), _mm256_set1_pd(AG), _mm256_set1_pd(AB),
                                         _mm256_load_pd(AHead.R), _mm256_load_pd(AHead.G), _mm256_load_pd(AHead.B));
  const __m256d m = LaneMin(d);
  const __m256d at = _mm256_blendv_pd(_mm256_set1_pd(std::numeric_limits<double>::infinity()),
                                      _mm256_load_pd(AHead.Index), _mm256_cmp_pd(d, m, _CMP_EQ_OQ));
  ABest = _mm256_cvtsd_f64(m);
  AIndex = static_cast<int32_t>(_mm256_cvtsd_f64(LaneMin(at)));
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
bool HasAVX2() {
  return false;
}
void NearestLanesRange(const std::atomic<uint8_t> *, const TNearLanes &, TPxQuantizationCluster *const *,
                       TPxQuantizationColor *, uint8_t *, int32_t, int32_t) {
  RaiseInternalError();
}
template <class THead> void NearestOfHead(const THead &, double, double, double, double &, int32_t &) {
  RaiseInternalError();
}
#endif

// The distinct keys of AKeys ascending with their counts, through presence bits of all 2^24 colours: a
// colour's rank among the present ones is its list position.  The bitmap's words are cut into parts: a part's
// steps read every key and take those whose word is in [From, To), so that no two parts write the same word
// or weight.  The counts are integers and the list is in key order: any cut gives the same list and weights.
// Each step is built twice, for processors with a population count instruction (the plain build counts bits
// in a library call) and without; chosen at run time (not by target clones: their resolvers run before the
// sanitizers' runtimes start).  Present: all zero, left all zero; Before: any values.
struct TCountPart {
  const uint32_t *Keys;
  size_t KeyCount;
  uint64_t *Present;
  uint32_t *Before, *Distinct, *Weights;
  uint32_t From, To;
};

// Sets the part's bits; returns how many distinct keys it has.
[[gnu::always_inline]] inline uint32_t MarkPresentBody(const TCountPart &P) {
  for (size_t i = 0; i < P.KeyCount; ++i)
    if (const uint32_t k = P.Keys[i], w = k >> 6; w >= P.From && w < P.To)
      P.Present[w] |= uint64_t(1) << (k & 63);
  uint32_t count = 0;
  for (uint32_t w = P.From; w < P.To; ++w)
    if (P.Present[w] != 0)
      count += static_cast<uint32_t>(std::popcount(P.Present[w]));
  return count;
}

// Lists the part's distinct keys from ARank on, counts their pixels and clears the part's bits.  Pixel counts
// never exceed 2^28 (the picture limit), so plain 32-bit counting cannot overflow.
[[gnu::always_inline]] inline void RankPresentBody(const TCountPart &P, uint32_t ARank) {
  for (uint32_t w = P.From; w < P.To; ++w) {
    P.Before[w] = ARank;
    for (uint64_t bits = P.Present[w]; bits; bits &= bits - 1)
      P.Distinct[ARank++] = w * 64 + static_cast<uint32_t>(std::countr_zero(bits));
  }
  for (size_t i = 0; i < P.KeyCount; ++i)
    if (const uint32_t k = P.Keys[i], w = k >> 6; w >= P.From && w < P.To)
      ++P.Weights[P.Before[w] + static_cast<uint32_t>(std::popcount(P.Present[w] & ((uint64_t(1) << (k & 63)) - 1)))];
  std::fill(P.Present + P.From, P.Present + P.To, 0);
}

__attribute__((target("popcnt"))) uint32_t MarkPresentPopcnt(const TCountPart &P) {
  return MarkPresentBody(P);
}
uint32_t MarkPresentPlain(const TCountPart &P) {
  return MarkPresentBody(P);
}
__attribute__((target("popcnt"))) void RankPresentPopcnt(const TCountPart &P, uint32_t ARank) {
  RankPresentBody(P, ARank);
}
void RankPresentPlain(const TCountPart &P, uint32_t ARank) {
  RankPresentBody(P, ARank);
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

constexpr int32_t MaxCountParts = 8;

// With AParallel, one part per processor (at most MaxCountParts), cut where a sample of the keys has equal shares, so
// that the parts take about as many keys each; the parts run on the pool.  The bitmap is left all zero, also when a
// step raises.
void CountPresentKeys(const TPxLargeVector<uint32_t> &AKeys, TPxLargeVector<uint32_t> &ADistinct,
                      TPxLargeVector<uint32_t> &AWeights, TCollectBuffers &ABuffers, bool AParallel) {
  constexpr uint32_t words = uint32_t(1) << 18;
  std::vector<uint32_t> starts{0};
  if (AParallel && ProcessorCount() >= 2 && !AKeys.empty()) {
    std::vector<uint32_t> sample;
    for (size_t i = 0; i < AKeys.size(); i += 61)
      sample.push_back(AKeys[i] >> 6);
    std::sort(sample.begin(), sample.end());
    // Every part reads all the keys: beyond a few parts they cost more reading than they save.
    const size_t parts = static_cast<size_t>(std::min(ProcessorCount(), MaxCountParts));
    for (size_t k = 1; k < parts; ++k)
      if (const uint32_t start = sample[sample.size() * k / parts]; start > starts.back())
        starts.push_back(start);
  }
  starts.push_back(words);
  ABuffers.Present.resize(words);
  ABuffers.Before.resize(words);
  std::vector<TCountPart> parts;
  for (size_t k = 0; k + 1 < starts.size(); ++k)
    parts.push_back({AKeys.data(), AKeys.size(), ABuffers.Present.data(), ABuffers.Before.data(), nullptr, nullptr,
                     starts[k], starts[k + 1]});
  static const bool popcnt = __builtin_cpu_supports("popcnt") != 0;
  const auto inParts = [&](auto &&AStep) {
    if (parts.size() == 1)
      AStep(0);
    else {
      std::vector<TPxRange> ranges;
      for (int32_t k = 0; k < static_cast<int32_t>(parts.size()); ++k)
        ranges.push_back({k, k});
      PxRunRanges(ranges, [&](int32_t, const TPxRange &ARange) { AStep(static_cast<size_t>(ARange.First)); });
    }
  };
  try {
    // Each part's distinct keys are ranked after those of the parts before it.
    std::vector<uint32_t> ranks(parts.size() + 1, 0);
    inParts([&](size_t AK) { ranks[AK + 1] = popcnt ? MarkPresentPopcnt(parts[AK]) : MarkPresentPlain(parts[AK]); });
    for (size_t k = 0; k < parts.size(); ++k)
      ranks[k + 1] += ranks[k];
    ADistinct.resize(ranks.back());
    AWeights.assign(ranks.back(), 0);
    for (TCountPart &part : parts) {
      part.Distinct = ADistinct.data();
      part.Weights = AWeights.data();
    }
    inParts([&](size_t AK) {
      if (popcnt)
        RankPresentPopcnt(parts[AK], ranks[AK]);
      else
        RankPresentPlain(parts[AK], ranks[AK]);
    });
  } catch (...) {
    std::fill(ABuffers.Present.begin(), ABuffers.Present.end(), 0);
    throw;
  }
}

// Below this many pixels the keys are sorted; above it they are counted in a presence bitmap of all 2^24
// colours, whose clearing and scan cost is then small against the pixels.
constexpr size_t SortedCollectLimit = 16384;
// Below this many pixels the keys of a picture are made on the caller's thread (a run on the pool costs
// tens of microseconds).
constexpr size_t MinParallelPixels = 65536;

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

// The clusters the nearest-cluster search visits (not barred), in list order, with their middles, and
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
  // The first four entries of each row packed for the lanes (their middles and search indexes; a listed
  // search has more than 8 clusters): a walk without bounds compares them at once, without the branches of
  // its steps, and walks on from the fifth only where the fourth is within its limit.  A cluster compared
  // beyond the limit is strictly farther than the own one, so it changes nothing.  Made with the rows, where
  // the processor has AVX2 (HasHeads).
  struct alignas(32) THead {
    double R[4], G[4], B[4], Index[4];
  };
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
  TNearLanes Lanes;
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

// ---------------------------------------------------------------------------------------------------------
// TPxQuantization: set-up and roles

// Each thread keeps the colour store, list and search of its last quantisation (up to MaxColors colours) for
// the next one.
struct TPxQuantization::TKept {
  static constexpr size_t MaxColors = size_t(1) << 18;
  TPxLargeVector<TPxQuantizationColor> ColorStore;
  TPxLargeVector<TPxQuantizationColor *> Colors;
  std::unique_ptr<TSearch> Search;
  bool Taken = false;

  static TKept &OfThread() {
    static thread_local TKept kept;
    return kept;
  }
};

void TPxQuantization::ReleaseThreadBuffers() noexcept {
  TSortBuffers::OfThread() = {};
  FreeBuffer(MoversByList());
  TCollectBuffers::OfThread() = {};
  TKept &kept = TKept::OfThread();
  if (!kept.Taken) {
    FreeBuffer(kept.ColorStore);
    FreeBuffer(kept.Colors);
    kept.Search.reset();
  }
}

namespace {
const bool ThreadBuffersReleaseAdded = (PxAddKeptBuffersRelease(&TPxQuantization::ReleaseThreadBuffers), true);
} // namespace

TPxQuantization::TPxQuantization() {
  for (auto &row : FPairs)
    for (auto &p : row)
      p = nullptr;
  TKept &kept = TKept::OfThread();
  if (!kept.Taken && kept.Search) {
    kept.Taken = true;
    FKept = &kept;
    FColorStore.swap(kept.ColorStore);
    FColors.swap(kept.Colors);
    FSearch.swap(kept.Search);
  } else
    FSearch = std::make_unique<TSearch>();
}

TPxQuantization::~TPxQuantization() {
  ClearAll();
  TKept &kept = TKept::OfThread();
  // Objects made on another thread, or while the thread's buffers were held, keep nothing.
  if (FKept ? FKept != &kept : kept.Taken || kept.Search)
    return;
  kept.Taken = false;
  if (FColorStore.capacity() > TKept::MaxColors || FColors.capacity() > TKept::MaxColors) {
    kept.Search.reset();
    return;
  }
  kept.ColorStore.swap(FColorStore);
  kept.Colors.swap(FColors);
  kept.Search.swap(FSearch);
}

void TPxQuantization::RaiseAbort() {
  throw EAbort();
}

void TPxQuantization::ClearAll() {
  // The colours go with the clusters: freeing a cluster need not visit its members' scattered records to
  // clear their references.
  for (auto &cluster : FClusters)
    cluster->ForgetMembers();
  FClusters.clear();
  FColors.clear();
  FColorStore.clear();
  for (auto &row : FPairs)
    for (auto &p : row)
      p = nullptr;
  FFixedPalette = nullptr;
  FColorSpace = nullptr;
  FSeedPalette = nullptr;
  FSearch->Reset();
  FSearch->WholeRowClusters.clear();
}

void TPxQuantization::Setup(TCancel ACancel, int32_t AN, bool AByLuminance, TPxPalette256 *AFixed,
                            TPxPalette *AColorSpace) {
  ClearAll();
  FCancel = ACancel;
  FN = AN < 2 ? 2 : AN;
  FByLuminance = AByLuminance;
  FFixedPalette = AFixed;
  FColorSpace = AColorSpace;
  FLuminanceGate = 0;
  FSerial = false;
  FBounded = false;
  FRefineRounds = 0;
  FPairRounds = 0;
}

bool TPxQuantization::ChooseImageRoles(TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPalette *AColorSpace) {
  if (AFixed && AFixed->GetCount() == FN) {
    AResult.Assign(AFixed);
    return false;
  }
  if (AFixed && AFixed->GetCount() > FN) {
    FFixedPalette = nullptr;
    FColorSpace = AFixed;
    FSeedPalette = nullptr;
  } else {
    FFixedPalette = AFixed;
    FColorSpace = AColorSpace;
    FSeedPalette = AFixed;
  }
  return true;
}

bool TPxQuantization::ChooseSetRoles(TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPalette *AColorSpace,
                                     const TPxColorSet *AColorSet, TSetKind AKind,
                                     std::unique_ptr<TPxPalette256> &ATemp) {
  if (!AFixed)
    RaiseInternalError();
  if (AFixed->GetCount() == FN) {
    AResult.Assign(AFixed);
    return false;
  }
  ATemp = std::make_unique<TPxPalette256>();
  TPxPalette256 &c = *ATemp;
  for (int i = 0, n = AFixed->GetCount(); i < n; ++i)
    c.AddStdRGB(AFixed->GetStdRGB(i));
  if (AKind == TSetKind::skColorSetLinear)
    c.AddColorSet(*AColorSet, AColorSpace);
  else if (AKind == TSetKind::skColorSetBytes)
    for (int i = 0; i < static_cast<int>(AColorSet->size()); ++i)
      if ((*AColorSet)[i] != 0) {
        // A flag beyond the colour space is a caller's fault, not a colour to read from past its end.
        if (!AColorSpace || i >= AColorSpace->GetCount())
          RaiseInternalError();
        c.AddUniqueStdRGB(AColorSpace->GetStdRGB(i));
      }
  if (c.GetCount() == FN) {
    AResult.Assign(&c);
    return false;
  }
  if (c.GetCount() < FN) {
    FFixedPalette = AFixed;
    FColorSpace = AColorSpace;
    FSeedPalette = &c;
  } else if (AFixed->GetCount() < FN) {
    FFixedPalette = AFixed;
    FColorSpace = &c;
    FSeedPalette = AFixed;
  } else {
    FFixedPalette = nullptr;
    FColorSpace = &c;
    FSeedPalette = nullptr;
  }
  return true;
}

// Fills the caches that searches of the colour space would otherwise fill lazily, so that the pool's
// jobs only read it.  Runs on the calling thread before every parallel step (seeding writes the marks of
// a seed palette that may also be the colour space).  An empty colour space has no entry to snap to.
void TPxQuantization::PrepareColorSpace() {
  if (!FColorSpace)
    return;
  if (FColorSpace->GetCount() <= 0)
    RaiseInternalError();
  if (auto *p = dynamic_cast<TPxPalette256 *>(FColorSpace))
    p->PrepareCaches();
  else if (auto *rgb = dynamic_cast<TPxPaletteRGB *>(FColorSpace)) {
    if (TPxPalette256 *gray = rgb->GrayPalette())
      gray->PrepareCaches();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Operations

void TPxQuantization::QuantizeImage(TCancel ACancel, TPxImage &APicture, int32_t AN, bool AByLuminance,
                                    TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPalette *AColorSpace) {
  Setup(ACancel, AN, AByLuminance, AFixed, AColorSpace);
  if (!ChooseImageRoles(AResult, AFixed, AColorSpace))
    return;
  PrepareColorSpace();
  AddImageColors(APicture);
  BuildClusters();
  BuildPalette(AResult);
}

void TPxQuantization::QuantizePicture(TCancel ACancel, const TBitmap32 &APicture, int32_t ALightness,
                                      int32_t ASaturation, int32_t AN, bool AByLuminance, TPxPalette256 &AResult,
                                      TPxPalette256 *AFixed, TPxPalette *AColorSpace, const TPxColorSet *AColorSet) {
  Setup(ACancel, AN, AByLuminance, AFixed, AColorSpace);
  std::unique_ptr<TPxPalette256> temp;
  if (AColorSet ? !ChooseSetRoles(AResult, AFixed, AColorSpace, AColorSet, TSetKind::skColorSetLinear, temp)
                : !ChooseImageRoles(AResult, AFixed, AColorSpace))
    return;
  PrepareColorSpace();
  AddPictureColors(APicture, ALightness, ASaturation);
  BuildClusters();
  BuildPalette(AResult);
}

void TPxQuantization::QuantizeImageWithColorSet(TCancel ACancel, TPxImage &APicture, int32_t AN, bool AByLuminance,
                                                TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPalette *AColorSpace,
                                                const TPxColorSet &AColorSet) {
  Setup(ACancel, AN, AByLuminance, AFixed, AColorSpace);
  std::unique_ptr<TPxPalette256> temp;
  if (!ChooseSetRoles(AResult, AFixed, AColorSpace, &AColorSet, TSetKind::skColorSetLinear, temp))
    return;
  PrepareColorSpace();
  AddImageColors(APicture);
  BuildClusters();
  BuildPalette(AResult);
}

void TPxQuantization::QuantizeHistogram(TCancel ACancel, const double *AHistogram, int32_t AN, bool AByLuminance,
                                        TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPaletteRGB &AHistogramPalette,
                                        TPxPalette *AColorSpace) {
  Setup(ACancel, AN, AByLuminance, AFixed, AColorSpace);
  std::unique_ptr<TPxPalette256> temp;
  if (!ChooseSetRoles(AResult, AFixed, AColorSpace, nullptr, TSetKind::skNone, temp))
    return;
  PrepareColorSpace();
  AddHistogramColors(AHistogram, AHistogramPalette);
  BuildClusters();
  BuildPalette(AResult);
}

void TPxQuantization::QuantizePalette(TCancel ACancel, int32_t AN, bool AByLuminance, TPxPalette256 &APalette,
                                      TPxPalette256 *AFixed, TPxPalette *AColorSpace, const TPxColorSet &AColorSet) {
  Setup(ACancel, AN, AByLuminance, AFixed, AColorSpace);
  std::unique_ptr<TPxPalette256> temp;
  if (!ChooseSetRoles(APalette, AFixed, AColorSpace, &AColorSet, TSetKind::skColorSetBytes, temp))
    return;
  FSerial = true;
  PrepareColorSpace();
  AddPaletteColors(APalette);
  BuildClusters();
  BuildPalette(APalette);
}

void TPxQuantization::QuantizeImagePairMix(TCancel ACancel, TPxImage &APicture, int32_t AN, double ALimitPercent,
                                           bool AByLuminance, TPxPalette256 &AResult, TPxPalette256 *AFixed,
                                           TPxPalette *AColorSpace) {
  if (AN > MaxPairColors)
    RaiseInternalError();
  Setup(ACancel, AN, AByLuminance, AFixed, AColorSpace);
  if (!ChooseImageRoles(AResult, AFixed, AColorSpace))
    return;
  RunPair(APicture, ALimitPercent, AResult);
}

void TPxQuantization::QuantizeImagePairMixWithColorSet(TCancel ACancel, TPxImage &APicture, int32_t AN,
                                                       double ALimitPercent, bool AByLuminance, TPxPalette256 &AResult,
                                                       TPxPalette256 *AFixed, TPxPalette *AColorSpace,
                                                       const TPxColorSet &AColorSet) {
  if (AN > MaxPairColors)
    RaiseInternalError();
  Setup(ACancel, AN, AByLuminance, AFixed, AColorSpace);
  std::unique_ptr<TPxPalette256> temp;
  if (!ChooseSetRoles(AResult, AFixed, AColorSpace, &AColorSet, TSetKind::skColorSetBytes, temp))
    return;
  RunPair(APicture, ALimitPercent, AResult);
}

void TPxQuantization::RunPair(TPxImage &APicture, double ALimitPercent, TPxPalette256 &AResult) {
  PrepareColorSpace();
  FLuminanceGate = ALimitPercent / 100;
  AddImageColors(APicture);
  BuildPairClusters();
  BuildPairPalette(AResult);
}

// ---------------------------------------------------------------------------------------------------------
// Collecting colours

void TPxQuantization::SetColors(const TPxLargeVector<uint32_t> &AKeys, const TPxLargeVector<uint32_t> &AWeights) {
  FColors.clear();
  FColorStore.clear();
  FColorStore.reserve(AKeys.size());
  FColors.reserve(AKeys.size());
  // A photo's records are tens of megabytes of fresh memory: their pages are mapped on the pool's processors
  // before the loop below writes them (the reserved storage starts at data()).
  if (!FSerial) {
    PxPopulateLargeBuffer(FColorStore.data(), AKeys.size() * sizeof(TPxQuantizationColor));
    PxPopulateLargeBuffer(FColors.data(), AKeys.size() * sizeof(TPxQuantizationColor *));
  }
  for (size_t i = 0; i < AKeys.size(); ++i) {
    TPxQuantizationColor &c = FColorStore.emplace_back();
    c.R = static_cast<uint8_t>(AKeys[i] >> 16);
    c.G = static_cast<uint8_t>(AKeys[i] >> 8);
    c.B = static_cast<uint8_t>(AKeys[i]);
    c.Weight = AWeights[i];
    c.FListIndex = static_cast<int32_t>(i);
    FColors.push_back(&c);
  }
}

void TPxQuantization::AddColor(uint8_t AR, uint8_t AG, uint8_t AB, uint32_t AWeight) {
  uint32_t key = (uint32_t(AR) << 16) | (uint32_t(AG) << 8) | AB;
  size_t lo = 0, hi = FColors.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const TPxQuantizationColor *c = FColors[mid];
    uint32_t k = (uint32_t(c->R) << 16) | (uint32_t(c->G) << 8) | c->B;
    if (k == key) {
      FColors[mid]->Weight = AddWeights(FColors[mid]->Weight, AWeight);
      return;
    }
    if (k < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (FColorStore.size() == FColorStore.capacity()) {
    // The store moves: the list follows it.  Colours are added before any cluster refers to them.
    if (!FClusters.empty())
      RaiseInternalError();
    FColorStore.reserve(std::max<size_t>(64, FColorStore.capacity() * 2));
    for (TPxQuantizationColor &stored : FColorStore)
      FColors[static_cast<size_t>(stored.FListIndex)] = &stored;
  }
  TPxQuantizationColor &c = FColorStore.emplace_back();
  c.R = AR;
  c.G = AG;
  c.B = AB;
  c.Weight = AWeight;
  FColors.insert(FColors.begin() + static_cast<ptrdiff_t>(lo), &c);
  for (size_t i = lo; i < FColors.size(); ++i)
    FColors[i]->FListIndex = static_cast<int32_t>(i);
}

// The same list as AddColor of every pixel in memory order (distinct colours by R, G, B with their pixel
// counts), built by sorting or counting the pixels' keys instead of inserting one by one.
void TPxQuantization::AddImageColors(TPxImage &APicture) {
  if (!FColors.empty()) {
    // Merging into an existing list: the plain way.
    TPxColorValue *p = APicture.PixelData();
    for (size_t i = 0, n = APicture.PixelCount(); i < n; ++i) {
      CheckCancel();
      TPxStdRGBColor c = p[i].GetStdRGB();
      AddColor(c.R, c.G, c.B, 1);
    }
    return;
  }
  TPxColorValue *pixels = APicture.PixelData();
  const size_t width = static_cast<size_t>(APicture.Width());
  AddKeyedColors(APicture.Width(), APicture.Height(), [&](int32_t AFirst, int32_t ALast, uint32_t *AKeys) {
    for (size_t i = static_cast<size_t>(AFirst) * width, end = (static_cast<size_t>(ALast) + 1) * width; i < end; ++i) {
      CheckCancel();
      AKeys[i] = KeyOf(pixels[i].GetStdRGB());
    }
  });
}

void TPxQuantization::AddPictureColors(const TBitmap32 &APicture, int32_t ALightness, int32_t ASaturation) {
  AddKeyedColors(APicture.Width(), APicture.Height(), [&](int32_t AFirst, int32_t ALast, uint32_t *AKeys) {
    // A row at a time, so that a cancel is seen within one row.
    for (int32_t y = AFirst; y <= ALast; ++y) {
      CheckCancel();
      TPxImage::PictureKeys(APicture, ALightness, ASaturation, y, y, AKeys);
    }
  });
}

template <class TKeyRows> void TPxQuantization::AddKeyedColors(int32_t AWidth, int32_t AHeight, TKeyRows &&AKeyRows) {
  const size_t n = static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
  TCollectBuffers &buffers = TCollectBuffers::OfThread();
  TPxLargeVector<uint32_t> &keys = buffers.Keys;
  keys.resize(n);
  // Each pixel's key depends on its own pixel alone: rows in parallel ranges fill the same array.
  if (!FSerial && ProcessorCount() >= 2 && n >= MinParallelPixels)
    PxRunRanges(
        PxSplitRanges(AHeight),
        [&](int32_t, const TPxRange &ARange) { AKeyRows(ARange.First, ARange.Last, keys.data()); }, FCancel);
  else if (n > 0)
    AKeyRows(0, AHeight - 1, keys.data());
  TPxLargeVector<uint32_t> &distinct = buffers.Distinct, &weights = buffers.Weights;
  distinct.clear();
  weights.clear();
  if (n < SortedCollectLimit) {
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && keys[j] == keys[i])
        ++j;
      distinct.push_back(keys[i]);
      weights.push_back(static_cast<uint32_t>(j - i));
      i = j;
    }
  } else
    CountPresentKeys(keys, distinct, weights, buffers, !FSerial);
  // A large picture's keys go back before the colour store is made, so that the two never add up.
  buffers.TrimKeys();
  SetColors(distinct, weights);
  buffers.Trim();
}

void TPxQuantization::AddPaletteColors(TPxPalette256 &APalette) {
  for (int i = 0, n = APalette.GetCount(); i < n; ++i) {
    TPxStdRGBColor c = APalette.GetStdRGB(i);
    int32_t uses = APalette.GetPColor(i)->UseCount;
    AddColor(c.R, c.G, c.B, uses <= 0 ? 1u : static_cast<uint32_t>(uses));
  }
}

void TPxQuantization::AddHistogramColors(const double *AHistogram, TPxPaletteRGB &AHistogramPalette) {
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  for (int r = 0; r < 32; ++r)
    for (int g = 0; g < 32; ++g)
      for (int b = 0; b < 32; ++b) {
        int index = r * 1024 + g * 32 + b;
        double cell = AHistogram[index];
        if (!(cell > 0))
          continue;
        CheckCancel();
        // Clamped before it becomes an integer; a weight beyond 32 bits saturates.
        double clamped = std::min(cell, 4294967295.0);
        uint32_t weight = static_cast<uint32_t>(Round(clamped));
        if (weight == 0)
          weight = 1;
        cells.emplace_back(KeyOf(AHistogramPalette.GetStdRGB(index)), weight);
      }
  if (!FColors.empty()) {
    for (auto [key, weight] : cells)
      AddColor(uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key), weight);
    return;
  }
  std::stable_sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  TPxLargeVector<uint32_t> keys, weights;
  for (auto [key, weight] : cells)
    if (!keys.empty() && keys.back() == key)
      weights.back() = AddWeights(weights.back(), weight);
    else {
      keys.push_back(key);
      weights.push_back(weight);
    }
  SetColors(keys, weights);
}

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
// (ALast - AFirst) / 2.
template <class TItem>
void SortItems(const std::atomic<uint8_t> *ACancel, TItem *AItems, int32_t ALast, bool AParallel) {
  if (AParallel)
    ParallelQuickSort(ACancel, AItems, ALast);
  else
    QuickSort(ACancel, AItems, 0, ALast);
}

// Large sorts with the pool's processors are split over it, and so are the packing and the writing back (each entry
// on its own).
bool ParallelSort(bool AParallel, int32_t ACount) {
  return AParallel && ACount > 4 * MinParallelSortPart;
}

// The items of the colours AColors[0..ACount - 1] in AItems (resized); their sort keys are set before each
// sort.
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

// Sorts AItems[0..ALast] by the byte of their keys at AShift.
void SortByByte(const std::atomic<uint8_t> *ACancel, TByteItem *AItems, int32_t ALast, int AShift, bool AParallel) {
  const bool parallel = ParallelSort(AParallel, ALast + 1);
  InRanges(ACancel, 0, ALast, parallel, [&](int32_t AStart, int32_t AEnd) {
    for (int32_t i = AStart; i <= AEnd; ++i)
      AItems[i].SetKey(AShift);
  });
  SortItems(ACancel, AItems, ALast, parallel);
}

} // namespace

// The records lie anywhere in the store (scattered once the list was sorted by distance), so each is fetched
// ahead; every record is written once.
template <class TColorOf>
void TPxQuantization::WriteList(int32_t AFirst, int32_t ACount, bool AParallel, TColorOf AColorOf) {
  TPxQuantizationColor **list = FColors.data() + AFirst;
  InRanges(FCancel, 0, ACount - 1, AParallel, [&](int32_t AStart, int32_t AEnd) {
    for (int32_t i = AStart; i <= AEnd; ++i) {
      __builtin_prefetch(AColorOf(std::min(i + PrefetchAhead, AEnd)), 1);
      TPxQuantizationColor *c = AColorOf(i);
      list[i] = c;
      c->FListIndex = AFirst + i;
    }
  });
}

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
            NearestOfHead(s.Heads[static_cast<size_t>(start)], cr, cg, cb, best, bestIndex);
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

namespace {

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

#if defined(__x86_64__) || defined(__i386__)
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

} // namespace

int32_t TPxQuantization::TestBoundsRange(int32_t AFirst, int32_t ALast) {
  TSearch &s = *FSearch;
  int32_t pending = 0;
  const bool avx2 = HasAVX2();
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
    s.InLanes = finite && n <= TNearLanes::Capacity && HasAVX2();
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
    s.HasHeads = !s.Bounded && HasAVX2();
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

// ---------------------------------------------------------------------------------------------------------
// The result palette

void TPxQuantization::BuildPalette(TPxPalette256 &AResult) {
  BuildPaletteCommon(AResult, false);
}

void TPxQuantization::BuildPaletteCommon(TPxPalette256 &AResult, bool AAllClusters) {
  UpdateClusterMiddles();
  // The colour space and the fixed palette are read while the result is rebuilt: when either is the
  // result itself, a copy stands in for it.
  std::unique_ptr<TPxPalette256> spaceCopy, fixedCopy;
  TPxPalette *space = FColorSpace;
  TPxPalette256 *fixed = FFixedPalette;
  if (space == &AResult) {
    spaceCopy = std::make_unique<TPxPalette256>();
    spaceCopy->Assign(&AResult);
    spaceCopy->PrepareCaches();
    space = spaceCopy.get();
  }
  if (fixed == &AResult) {
    fixedCopy = std::make_unique<TPxPalette256>();
    fixedCopy->Assign(&AResult);
    fixed = fixedCopy.get();
  }

  AResult.Clear();
  AResult.Generated = true;
  AResult.FileName = "Autogenerated";
  const int fixedCount = fixed ? fixed->GetCount() : 0;
  for (int i = 0; i < fixedCount; ++i)
    AResult.AddLinRGB(fixed->GetLinRGB(i));
  for (auto &cluster : FClusters)
    if (AAllClusters || cluster->Fixed || cluster->Count() > 0)
      AResult.AddUniqueLinRGB(cluster->Middle);

  // The farthest of black and white first, as long as there is room.
  std::vector<TPxLinRGBColor> candidates{LinBlack, LinWhite};
  while (!candidates.empty() && AResult.GetCount() < FN) {
    size_t best = 0;
    double bestD = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
      double d = std::numeric_limits<double>::infinity();
      for (int e = 0, n = AResult.GetCount(); e < n; ++e)
        d = std::min(d, SquaredDistance(candidates[k], AResult.GetLinRGB(e)));
      if (k == 0 || d > bestD) {
        best = k;
        bestD = d;
      }
    }
    TPxLinRGBColor c = candidates[best];
    candidates.erase(candidates.begin() + static_cast<ptrdiff_t>(best));
    if (space)
      c = space->GetLinRGB(space->FindNearest(c));
    AResult.AddUniqueLinRGB(c);
  }

  AResult.SortByLuminance(fixedCount);
  if (AResult.GetCount() > FN)
    RaiseInternalError();
}
