// Colour quantisation: an optimised palette of at most N colours for a working picture, a weighted
// 32 x 32 x 32 histogram or a palette with use counts.  Median cut on the distinct colours, then k-means
// (Lloyd) refinement in linear light; colours the caller fixes open the result, invented colours are
// snapped to a colour space (the colours the hardware can show).  The pair-mix operations find N base
// colours whose pairwise averages (two frames shown alternately) reproduce the picture best.
//
// Thread affinity: one TPxQuantization is used by one thread at a time and may be reused for several
// operations in sequence.  Only the k-means steps (cluster middles, bound tests, nearest clusters, the
// search for colours to move) and the large sorts run on the job pool; QuantizePalette never does.  The colour space
// and the fixed palette are read by the pool's jobs: a TPxPalette256 among them has its caches filled on the calling
// thread before any job starts (PrepareCaches writes them), so no other thread may use those palettes during an
// operation.
//
// Cancellation: every operation takes the caller's cancel byte (nullptr: never cancelled) and raises
// EAbort at the next test once it is non-zero (every pixel, every sort call, every k-means step).  A
// cancel noticed before the result palette is built leaves it untouched.
#pragma once

#include "PxColor.h"
#include "PxLargeBuffer.h"
#include "PxOptionTypes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TBitmap32;
class TPxImage;
class TPxPalette;
class TPxPalette256;
class TPxPaletteRGB;
class TPxQuantization;
class TPxQuantizationCluster;

// sRGB byte to linear light: the values of SRGB8BitToLinear, looked up (filled before main runs).
extern const std::array<double, 256> PxByteToLinear;

// One distinct colour of the input.  Owned by its TPxQuantization, which holds one record per colour (a photo
// has millions): 64 bytes, the linear value looked up from the sRGB bytes instead of stored.
class TPxQuantizationColor {
public:
  // sRGB bytes.
  uint8_t R = 0, G = 0, B = 0;
  // Distance holds the squared distance to the cluster's middle.
  bool DistanceValid = false;
  // Pixel count, histogram weight or palette use count; at least 1.
  uint32_t Weight = 0;
  // The cluster the colour belongs to (nullptr before assignment).
  TPxQuantizationCluster *Cluster = nullptr;
  // Result of the last nearest-cluster search.
  TPxQuantizationCluster *NearestCluster = nullptr;
  // Squared distance to the cluster's middle, valid while DistanceValid.
  double Distance = 0;

  // The colour in linear light.
  TPxLinRGBColor LinRGB() const { return {PxByteToLinear[R], PxByteToLinear[G], PxByteToLinear[B]}; }
  // NearestCluster := the cluster of AOwner (list order, barred ones skipped) whose middle is nearest; the
  // first wins ties; nullptr when every cluster is barred.
  void FindNearestCluster(const TPxQuantization &AOwner);

private:
  friend class TPxQuantizationCluster;
  friend class TPxQuantization;
  // Position in the cluster's member slots, and in the owner's colour list.
  int32_t FSlot = -1;
  int32_t FListIndex = -1;
  // Bounds kept by the refinement's searches: FUpper at least the distance to FBoundsFor's middle, FLower
  // at most the distance to every other searched cluster's middle; valid while FBoundsFor is the colour's
  // cluster.
  TPxQuantizationCluster *FBoundsFor = nullptr;
  double FUpper = 0, FLower = 0;
};
static_assert(sizeof(TPxQuantizationColor) == 64, "one colour record per cache line");

// One palette entry being built.  Created and freed only through its owner (NewCluster, FreeCluster).
class TPxQuantizationCluster {
public:
  explicit TPxQuantizationCluster(TPxQuantization *AOwner) : Owner(AOwner) {}
  // Clears the cluster reference of every member.
  ~TPxQuantizationCluster();
  TPxQuantizationCluster(const TPxQuantizationCluster &) = delete;
  TPxQuantizationCluster &operator=(const TPxQuantizationCluster &) = delete;

  TPxQuantization *Owner;
  // The middle is pinned and never recomputed.
  bool Fixed = false;
  // Middle in linear light, as sRGB bytes and its luminance; valid while MiddleValid.
  bool MiddleValid = false;
  TPxLinRGBColor Middle{};
  TPxStdRGBColor MiddleStdRGB{};
  double MiddleLuminance = 0;
  // The nearest-cluster search skips the cluster (set only by the pair mix).
  bool Barred = false;

  int32_t Count() const { return FCount; }
  // Member AIndex in the order of adding (removed members leave no gap).
  TPxQuantizationColor *GetColor(int32_t AIndex);
  // Membership changes clear the colour's distance-valid flag and this cluster's middle-valid flag.
  void Add(TPxQuantizationColor *AColor);
  void Remove(TPxQuantizationColor *AColor);
  // Middle := weighted mean of the members, snapped to the colour space.  Skipped for fixed clusters,
  // clusters without members and clusters whose middle is valid.
  void UpdateMiddle();

  // Calls AFunc for every member in the order of adding.
  template <class F> void ForEachMember(F &&AFunc) const {
    for (TPxQuantizationColor *c : FSlots)
      if (c)
        AFunc(c);
  }

private:
  friend class TPxQuantization;
  void Compact();
  // Drops every member without touching its record: only for clusters freed together with their colours.
  void ForgetMembers();

  // Index among the clusters of the running nearest-cluster search (-1: not searched).
  int32_t FSearchIndex = -1;
  // The middle at the refinement's last search (when FSearched), and how far the middle has moved since
  // (an upper bound); FFresh: the cluster was not searched before the running search.
  TPxLinRGBColor FSearchedMiddle{};
  bool FSearched = false;
  // FSearchedMiddle holds the middle at the refinement's last search, also when that search kept no bounds.
  bool FSearchedMiddleKnown = false;
  bool FFresh = false;
  double FDrift = 0;

  // Members in the order of adding; a removed member leaves nullptr until the next compaction, so that
  // removing keeps the order (the middle's sum depends on it) at constant cost.
  std::vector<TPxQuantizationColor *> FSlots;
  // Beside each slot its colour packed for the middle's sum, the weight above the $RRGGBB key (0 for a
  // removed member, which adds nothing): the sum reads one array instead of every member's record.
  std::vector<uint64_t> FPacked;
  int32_t FCount = 0;
  // The middle's sums as UpdateMiddle last ran them, at every SumStep slots (entry k: the slots before
  // (k + 1) * SumStep), and the first slot changed since: the slots before it hold what was summed, so the
  // next UpdateMiddle goes on from the last of these sums before it, the same additions in the same order.
  struct TPartialSum {
    double R, G, B;
    uint64_t Total;
  };
  static constexpr size_t SumStep = 256;
  std::vector<TPartialSum> FPartialSums;
  size_t FFirstChanged = 0;
  void SlotChanged(size_t ASlot) { FFirstChanged = std::min(FFirstChanged, ASlot); }
  // The middle was recomputed since the members' distances were last marked stale: they are marked before
  // anything reads them (MarkDistancesStale), not at every recomputation.
  bool FDistancesStale = false;
  void MarkDistancesStale();
  void Reserve(size_t ACount);
};

class TPxQuantization {
public:
  using TCancel = const std::atomic<uint8_t> *;

  // The largest N of the pair-mix operations: the pair table has 16 x 16 entries.
  static constexpr int32_t MaxPairColors = 16;
  // Rounds after which the k-means refinements stop even when colours still move.  Snapping the middles
  // to a colour space can make the plain refinement cycle; the pair refinement stops the same way.
  static constexpr int32_t MaxRefineRounds = 2000;
  // Fewer colours than this are quantised on the calling thread alone.
  static constexpr int32_t MinParallelColors = 4096;
  // Up to this many colours, or without a colour space, the refinement searches every colour in every
  // round, without bounds.
  static constexpr int32_t MinBoundedClusters = 32;

  TPxQuantization();
  // Frees the buffers the calling thread keeps between quantisations (those of a quantisation alive on it
  // stay); PxReleaseConversionMemory calls it.
  static void ReleaseThreadBuffers() noexcept;
  ~TPxQuantization();
  TPxQuantization(const TPxQuantization &) = delete;
  TPxQuantization &operator=(const TPxQuantization &) = delete;

  // At most AN colours (AN below 2 counts as 2) for the picture.  AFixed (may be nullptr) opens the
  // result; with exactly AN colours it is copied to the result as it is, with more the result is chosen
  // among its colours.  AColorSpace (may be nullptr): every invented colour is snapped to it, by nearest
  // luminance when AByLuminance.
  void QuantizeImage(TCancel ACancel, TPxImage &APicture, int32_t AN, bool AByLuminance, TPxPalette256 &AResult,
                     TPxPalette256 *AFixed, TPxPalette *AColorSpace);
  // QuantizeImage (AColorSet nullptr) or QuantizeImageWithColorSet of TPxImage(APicture) after
  // ApplyLightnessSaturation(ALightness, ASaturation), without the image: the same result.
  void QuantizePicture(TCancel ACancel, const TBitmap32 &APicture, int32_t ALightness, int32_t ASaturation, int32_t AN,
                       bool AByLuminance, TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPalette *AColorSpace,
                       const TPxColorSet *AColorSet = nullptr);
  // As QuantizeImage, the result chosen among AFixed and the colours of AColorSpace flagged in AColorSet.
  // AFixed is required; a flag beyond the colour space is "Internal error".
  void QuantizeImageWithColorSet(TCancel ACancel, TPxImage &APicture, int32_t AN, bool AByLuminance,
                                 TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPalette *AColorSpace,
                                 const TPxColorSet &AColorSet);
  // For a histogram of 32768 weights, cell r * 1024 + g * 32 + b being colour r * 1024 + g * 32 + b of
  // AHistogramPalette (32 levels per channel).  AFixed is required.
  void QuantizeHistogram(TCancel ACancel, const double *AHistogram, int32_t AN, bool AByLuminance,
                         TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPaletteRGB &AHistogramPalette,
                         TPxPalette *AColorSpace);
  // Reduces APalette (its entries weighted by their use counts) in place; never uses the job pool.
  void QuantizePalette(TCancel ACancel, int32_t AN, bool AByLuminance, TPxPalette256 &APalette, TPxPalette256 *AFixed,
                       TPxPalette *AColorSpace, const TPxColorSet &AColorSet);
  // AN (2..16) base colours such that they and the averages of every pair of them whose luminances differ
  // by at most ALimitPercent / 100 reproduce the picture best.  AN above 16 is "Internal error".
  void QuantizeImagePairMix(TCancel ACancel, TPxImage &APicture, int32_t AN, double ALimitPercent, bool AByLuminance,
                            TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPalette *AColorSpace);
  void QuantizeImagePairMixWithColorSet(TCancel ACancel, TPxImage &APicture, int32_t AN, double ALimitPercent,
                                        bool AByLuminance, TPxPalette256 &AResult, TPxPalette256 *AFixed,
                                        TPxPalette *AColorSpace, const TPxColorSet &AColorSet);

  int32_t ColorCount() const { return static_cast<int32_t>(FColors.size()); }
  TPxQuantizationColor *GetColor(int32_t AIndex) const { return FColors[AIndex]; }
  int32_t ClusterCount() const { return static_cast<int32_t>(FClusters.size()); }
  TPxQuantizationCluster *GetClusters(int32_t AIndex) const { return FClusters[AIndex].get(); }
  // Rounds run by the last plain refinement (Refine) and by the last pair refinement (RefinePairs).
  int32_t RefineRounds() const { return FRefineRounds; }
  int32_t PairRounds() const { return FPairRounds; }

  // The colour space's entry for C (nearest luminance when the by-luminance flag is set), or C itself
  // without a colour space.
  TPxLinRGBColor SnapLinRGB(const TPxLinRGBColor &C);
  TPxStdRGBColor SnapStdRGB(const TPxLinRGBColor &C);

  // The per-range work of the parallel steps, run by the pool's jobs (or serially over every index):
  // cluster middles over cluster indexes, nearest clusters and bound tests over the colours in the order
  // of their storage (each colour's result depends on nothing else, and the list order is scattered in
  // memory once sorted by distance).  The nearest-cluster range reads the search prepared by
  // UpdateColorsNearestCluster.
  void UpdateClusterMiddlesRange(int32_t AFirst, int32_t ALast);
  void UpdateColorsNearestClusterRange(int32_t AFirst, int32_t ALast);
  // The refinement's bound test of colours AFirst..ALast (storage order): a colour whose bounds show its
  // own cluster strictly nearest keeps it; the others are left to the search.  Returns how many are left.
  int32_t TestBoundsRange(int32_t AFirst, int32_t ALast);
  // Rows AFirst..ALast of the search's lists of clusters by distance between middles, and the distances
  // of the farthest members (colours AFirst..ALast in storage order) from their clusters' middles, as
  // maxima into AFarthest (by search index).
  void BuildNeighbourRows(int32_t AFirst, int32_t ALast);
  void FarthestMembersRange(int32_t AFirst, int32_t ALast, std::vector<double> &AFarthest);

protected:
  friend class TPxQuantizationCluster;
  friend class TPxQuantizationColor;

  // Empties the object and takes the common parameters.
  void Setup(TCancel ACancel, int32_t AN, bool AByLuminance, TPxPalette256 *AFixed, TPxPalette *AColorSpace);
  void CheckCancel() const {
    if (FCancel && FCancel->load(std::memory_order_relaxed) != 0)
      RaiseAbort();
  }
  [[noreturn]] static void RaiseAbort();

  // Collecting colours: the list holds each distinct colour once, ordered by R, then G, then B, with the
  // weights summed (saturating at 2^32 - 1).
  void AddImageColors(TPxImage &APicture);
  void AddPictureColors(const TBitmap32 &APicture, int32_t ALightness, int32_t ASaturation);
  void AddPaletteColors(TPxPalette256 &APalette);
  void AddHistogramColors(const double *AHistogram, TPxPaletteRGB &AHistogramPalette);
  // One colour by binary search and insertion: the reference the bulk collectors match.
  void AddColor(uint8_t AR, uint8_t AG, uint8_t AB, uint32_t AWeight);

  // Sorts a range of the colour list ascending by one key: quicksort with a positional pivot, bubble sort
  // below 16 entries.  The order it leaves equal keys in decides the median cut, so saved palettes depend
  // on this exact sort; no other sort will do.  Large ranges are sorted in disjoint parts on the pool,
  // each part by the same calls, so the order is the same.  The distance key is each colour's squared
  // distance to its cluster's middle, made here where it is not valid.
  enum class TSortKey : uint8_t { skRed, skGreen, skBlue, skDistance };
  void SortColors(int32_t AFirst, int32_t ALast, TSortKey AKey);
  // Writes list entries AFirst..AFirst + ACount - 1 in a sort's order, AColorOf(i) the record of its i-th
  // item, and each record's list position; on the pool when AParallel.
  template <class TColorOf> void WriteList(int32_t AFirst, int32_t ACount, bool AParallel, TColorOf AColorOf);

  TPxQuantizationCluster *NewCluster();
  void FreeCluster(TPxQuantizationCluster *ACluster);

  void BuildClusters();
  void MedianCut(int32_t AFirst, int32_t ALast, int32_t AN);
  void SeedFixedColors();
  void Refine();
  void RemoveEmptyClusters();
  // Moves every colour whose nearest cluster is not its own into it, in list order; returns how many.
  int32_t MoveToNearestClusters();
  bool SplitFarthestColor();
  void BuildPalette(TPxPalette256 &AResult);

  // The parallel steps (serial with the serial flag or below 2 processors).
  void UpdateClusterMiddles();
  void UpdateColorsNearestCluster();

  // Pair mixes.
  void BuildPairClusters();
  void PreparePairClusters();
  void UpdateMixMiddles();
  void RefinePairs();
  void SolveBaseColors();
  void BuildPairPalette(TPxPalette256 &AResult);

private:
  // The roles of the fixed palette, colour space and seeds; false when the result was copied.
  bool ChooseImageRoles(TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPalette *AColorSpace);
  enum class TSetKind : uint8_t { skColorSetLinear, skColorSetBytes, skNone };
  bool ChooseSetRoles(TPxPalette256 &AResult, TPxPalette256 *AFixed, TPxPalette *AColorSpace,
                      const TPxColorSet *AColorSet, TSetKind AKind, std::unique_ptr<TPxPalette256> &ATemp);
  void PrepareColorSpace();
  void BuildPaletteCommon(TPxPalette256 &AResult, bool AAllClusters);
  // Replaces the colour list by the distinct keys of an AWidth x AHeight picture, made by
  // AKeyRows(first row, last row, keys) (possibly on several threads at once), with their pixel counts.
  template <class TKeyRows> void AddKeyedColors(int32_t AWidth, int32_t AHeight, TKeyRows &&AKeyRows);
  // Replaces the colour list by sorted distinct keys ($RRGGBB) with their weights.
  void SetColors(const TPxLargeVector<uint32_t> &AKeys, const TPxLargeVector<uint32_t> &AWeights);
  void ClearAll();
  bool Parallel() const;
  // The colour space's entry for C (a colour space must exist).
  int SnapIndex(const TPxLinRGBColor &C);
  void RunPair(TPxImage &APicture, double ALimitPercent, TPxPalette256 &AResult);

protected:
  TCancel FCancel = nullptr;
  TPxPalette256 *FFixedPalette = nullptr;
  TPxPalette *FColorSpace = nullptr;
  TPxPalette256 *FSeedPalette = nullptr;
  int32_t FN = 2;
  bool FByLuminance = false;
  double FLuminanceGate = 0;
  bool FSerial = false;
  // The colours in the order of adding, each once; a colour's address changes only while colours are
  // collected (the list follows), never once clusters refer to it.  Large buffers: megabytes for a photo.
  TPxLargeVector<TPxQuantizationColor> FColorStore;
  TPxLargeVector<TPxQuantizationColor *> FColors;
  std::vector<std::unique_ptr<TPxQuantizationCluster>> FClusters;
  TPxQuantizationCluster *FPairs[MaxPairColors][MaxPairColors];

  int32_t FRefineRounds = 0;
  int32_t FPairRounds = 0;
  // The plain refinement is running: the nearest-cluster searches keep and use the colours' bounds.
  bool FBounded = false;

private:
  // Packed middles of the clusters that the nearest-cluster search visits, in list order.
  struct TSearch;
  std::unique_ptr<TSearch> FSearch;
  // The thread's kept colour store, list and search, which the object holds from its construction to its
  // destruction (the first object of a thread that finds them free): fresh ones for every quantisation cost
  // page faults (the store alone is megabytes).  nullptr: the object's own.
  struct TKept;
  TKept *FKept = nullptr;
};
