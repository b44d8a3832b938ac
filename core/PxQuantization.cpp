/*
 * Reduces the colours of an image, picture, histogram or palette to a palette of at most FN
 * entries. Each operation starts with Setup, then chooses roles: which palette is kept as it is,
 * which one limits the colours, and which one seeds the clusters. A role step that returns false
 * has already written the result, and the operation ends there. Otherwise the colour space is
 * prepared, colours are collected and clustered, and the clusters are turned into the result. The
 * steps share their data through members, so one object runs one operation at a time.
 */
#include "PxQuantization.h"

#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxQuantizationParts.h"
#include "PxQuantizationSearch.h"
#include "PxThreadJob.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace pxquant;

// Filled during static initialisation (SRGB8BitToLinear is plain arithmetic); no quantisation runs before
// main.
const std::array<double, 256> PxByteToLinear = [] {
  std::array<double, 256> r{};
  for (int i = 0; i < 256; ++i)
    r[static_cast<size_t>(i)] = SRGB8BitToLinear(i);
  return r;
}();

// ---------------------------------------------------------------------------------------------------------
// TPxQuantization: set-up and roles

// Each thread keeps the colour store, list and search of its last quantisation (up to MaxColors colours) for
// the next one.
struct TPxQuantization::TKept {
  // 2^18 = 262144. The destructor compares it with the vectors' capacity, because ClearAll has
  // emptied them by then and their size says nothing about the memory held.
  static constexpr size_t MaxColors = size_t(1) << 18;
  TPxLargeVector<TPxQuantizationColor> ColorStore;
  TPxLargeVector<TPxQuantizationColor *> Colors;
  std::unique_ptr<TSearch> Search;
  // True while a live object holds the buffers it swapped out of here. Another object made on the
  // thread in that time works with its own.
  bool Taken = false;

  static TKept &OfThread() {
    static thread_local TKept kept;
    return kept;
  }
};

// Acts on the calling thread's buffers alone. The kept set is left as it is while Taken, since the
// real buffers are then inside a live object.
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
// The comma expression turns the registration into an initialiser, so it happens once during
// static initialisation.
const bool ThreadBuffersReleaseAdded = (PxAddKeptBuffersRelease(&TPxQuantization::ReleaseThreadBuffers), true);
} // namespace

// Takes over the thread's kept buffers by swapping, which leaves empty ones behind. A non-null
// kept Search is the sign that an earlier object left something; the first object on a thread
// finds none and makes a new search.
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

// ClearAll runs first, so that the buffers go back without colours, clusters or palette pointers
// of this run.
TPxQuantization::~TPxQuantization() {
  ClearAll();
  TKept &kept = TKept::OfThread();
  // Objects made on another thread, or while the thread's buffers were held, keep nothing.
  if (FKept ? FKept != &kept : kept.Taken || kept.Search)
    return;
  // Reached by the object that took the buffers, or by one that found nothing kept and now leaves
  // its own. The flag is cleared before the size test, so an oversized run also frees the place
  // for the next object.
  kept.Taken = false;
  // A run that stored 300000 colours has a capacity above 262144: its vectors stay in this object
  // and are freed with it, and the next object starts anew.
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
  // Clusters go before the colour records that their members refer to.
  FClusters.clear();
  FColors.clear();
  FColorStore.clear();
  for (auto &row : FPairs)
    for (auto &p : row)
      p = nullptr;
  // The palettes belong to the callers, so the pointers are dropped and nothing is freed.
  FFixedPalette = nullptr;
  FColorSpace = nullptr;
  FSeedPalette = nullptr;
  FSearch->Reset();
  FSearch->WholeRowClusters.clear();
}

void TPxQuantization::Setup(TCancel ACancel, int32_t AN, bool AByLuminance, TPxPalette256 *AFixed,
                            TPxPalette *AColorSpace) {
  // Must come first: it nulls the palette pointers that are set below.
  ClearAll();
  FCancel = ACancel;
  // A request for 0 or 1 colours is treated as 2. Later steps compare counts with FN, not with AN.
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

// Returns false when AResult is already complete. With FN = 16, a fixed palette of 16 is copied as
// the result; one of 20 becomes the colour space, replacing AColorSpace, and nothing is fixed; one
// of 4 is kept whole, seeds the clusters and leaves 12 places. A null AFixed takes the last path,
// without fixed colours or seeds.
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

// Works like ChooseImageRoles, but on the fixed palette joined with the colours of the set. AFixed
// must not be null. The caller owns ATemp and must keep it until the result is built, because
// FColorSpace or FSeedPalette may point at it.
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
  // With skNone neither branch runs, so AColorSet may be null and c stays a copy of the fixed
  // palette.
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
  // With FN = 16 and 4 fixed colours, a union of 10 seeds the clusters while AColorSpace still
  // limits the rest. A union of 30 becomes the colour space itself, and the 4 stay fixed. If the
  // fixed palette alone has 20, nothing is fixed and the result is drawn from the union.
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
  // A null colour space means that colours are not snapped at all.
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
  // Comes after the roles, which may have put another palette in FColorSpace.
  PrepareColorSpace();
  AddImageColors(APicture);
  BuildClusters();
  BuildPalette(AResult);
}

// Without AColorSet the roles are chosen as for an image and AFixed may be null; with a set AFixed
// is required.
void TPxQuantization::QuantizePicture(TCancel ACancel, const TBitmap32 &APicture, int32_t ALightness,
                                      int32_t ASaturation, int32_t AN, bool AByLuminance, TPxPalette256 &AResult,
                                      TPxPalette256 *AFixed, TPxPalette *AColorSpace, const TPxColorSet *AColorSet) {
  Setup(ACancel, AN, AByLuminance, AFixed, AColorSpace);
  // Declared here so that the joined palette outlives BuildPalette, which may still read it as the
  // colour space.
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
  // No set is given, so the joined palette is a copy of AFixed, which must not be null.
  if (!ChooseSetRoles(AResult, AFixed, AColorSpace, nullptr, TSetKind::skNone, temp))
    return;
  PrepareColorSpace();
  AddHistogramColors(AHistogram, AHistogramPalette);
  BuildClusters();
  BuildPalette(AResult);
}

// APalette is both source and result: its colours are collected before BuildPalette clears it.
void TPxQuantization::QuantizePalette(TCancel ACancel, int32_t AN, bool AByLuminance, TPxPalette256 &APalette,
                                      TPxPalette256 *AFixed, TPxPalette *AColorSpace, const TPxColorSet &AColorSet) {
  Setup(ACancel, AN, AByLuminance, AFixed, AColorSpace);
  std::unique_ptr<TPxPalette256> temp;
  if (!ChooseSetRoles(APalette, AFixed, AColorSpace, &AColorSet, TSetKind::skColorSetBytes, temp))
    return;
  // Set after Setup, which resets it to false.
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
  // Here the set is read as flags: a non-zero element i adds entry i of AColorSpace.
  if (!ChooseSetRoles(AResult, AFixed, AColorSpace, &AColorSet, TSetKind::skColorSetBytes, temp))
    return;
  RunPair(APicture, ALimitPercent, AResult);
}

// Common end of the two pair operations; Setup and the choice of roles must be done before.
void TPxQuantization::RunPair(TPxImage &APicture, double ALimitPercent, TPxPalette256 &AResult) {
  PrepareColorSpace();
  // A percentage becomes a fraction, 25 giving 0.25. Setup has zeroed the gate, so it has to be
  // set after it.
  FLuminanceGate = ALimitPercent / 100;
  AddImageColors(APicture);
  BuildPairClusters();
  BuildPairPalette(AResult);
}

// ---------------------------------------------------------------------------------------------------------
// The result palette

void TPxQuantization::BuildPalette(TPxPalette256 &AResult) {
  // False leaves out clusters that ended without colours, unless they are fixed.
  BuildPaletteCommon(AResult, false);
}

void TPxQuantization::BuildPaletteCommon(TPxPalette256 &AResult, bool AAllClusters) {
  // Has to run before AResult is cleared, since AResult may itself be the colour space, and the
  // middles are read below.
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
  // The fixed entries go in first and in their own order; fixedCount is handed to the sort below
  // to tell them from the rest.
  for (int i = 0; i < fixedCount; ++i)
    AResult.AddLinRGB(fixed->GetLinRGB(i));
  // Clusters with the same middle share one entry, so the palette can come out smaller than FN and
  // leave room for black and white.
  for (auto &cluster : FClusters)
    if (AAllClusters || cluster->Fixed || cluster->Count() > 0)
      AResult.AddUniqueLinRGB(cluster->Middle);

  // The farthest of black and white first, as long as there is room.
  std::vector<TPxLinRGBColor> candidates{LinBlack, LinWhite};
  // Each round removes a candidate, so there are at most two, and the palette may still end below
  // FN.
  while (!candidates.empty() && AResult.GetCount() < FN) {
    size_t best = 0;
    double bestD = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
      // An empty palette leaves both distances infinite; the strict comparison then keeps black,
      // the first candidate. If the palette holds just black, black scores 0 and white is taken
      // first.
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
    // Snapping follows the choice, so the distances were measured with pure black and white. The
    // snapped colour may already be present, and then adds nothing.
    if (space)
      c = space->GetLinRGB(space->FindNearest(c));
    AResult.AddUniqueLinRGB(c);
  }

  AResult.SortByLuminance(fixedCount);
  // Fixed entries and cluster middles were added without a limit, so a clustering that made too
  // many is caught here.
  if (AResult.GetCount() > FN)
    RaiseInternalError();
}
