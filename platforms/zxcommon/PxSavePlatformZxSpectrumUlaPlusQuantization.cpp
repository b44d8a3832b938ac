/*
 * Boils the colour pairs a picture's cells use down to four CLUTs of eight paper and eight ink
 * colours. A counting conversion first offers single colours and pairs to the cells and tallies
 * the pixels each one draws; those with a tally become the candidates. Four clusters then share
 * the candidates: each cluster builds its paper and ink sets from its members, candidates move to
 * the cluster that reproduces them with the least error, and the two steps alternate until nothing
 * moves or the iteration limit is reached. The steps depend on their order, because distances are
 * measured against the sets of the last update and moves rely on distances computed beforehand. At
 * the end the sets are written out as the 64-entry working palette, padded with placeholders.
 */
#include "PxSavePlatformZxSpectrumUlaPlusQuantization.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxProgress.h"
#include "PxQuantization.h"
#include "PxSavePlatformZxSpectrumUlaPlus.h"
#include "PxThreadJob.h"
#include "SysUtils.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Colours a CLUT holds on each side.
constexpr int32_t SetSize = 8;
constexpr int32_t ClusterCount = 4;
// Four clusters with two sets of 8 slots each: 4 x 2 x 8 = 64. Run checks its result against this
// number, so the three constants have to change together.
constexpr int32_t WorkingColors = 64;
// Larger than any squared distance of two linear colours (at most 3).
constexpr double FarDistance = 10.0;

// Squared distance without the root, which is enough for comparing. For a pair the squares of both
// sides are added, so one large error weighs more than two small ones.
double Distance(const TPxLinRGBColor &A, const TPxLinRGBColor &B) {
  const double r = A.R - B.R, g = A.G - B.G, b = A.B - B.B;
  return r * r + g * g + b * b;
}

// An empty set has no nearest colour and raises EOSError 87, so callers either test for emptiness
// first, as DistanceToCluster does, or reach this only with filled sets.
double MinDistance(const std::vector<TPxLinRGBColor> &ASet, const TPxLinRGBColor &AColor) {
  if (ASet.empty())
    throw EOSError(87);
  double result = FarDistance;
  for (const TPxLinRGBColor &c : ASet)
    result = std::min(result, Distance(c, AColor));
  return result;
}

// Unlike MinDistance this accepts an empty set and returns 0 for it, which lets PlaceSingles start
// with two empty sets.
double SumDistance(const std::vector<TPxLinRGBColor> &ASet, const TPxLinRGBColor &AColor) {
  double result = 0;
  for (const TPxLinRGBColor &c : ASet)
    result += Distance(c, AColor);
  return result;
}

bool Holds(const std::vector<TPxStdRGBColor> &ASet, const TPxStdRGBColor &AColor) {
  return std::find(ASet.begin(), ASet.end(), AColor) != ASet.end();
}

// The cast is unchecked. It holds because TPxULAPlusPreparePaletteList puts nothing but
// TPxULAPlusColor objects into its list.
TPxULAPlusColor &Candidate(TPxCellPalette *ACellPalette) {
  return *static_cast<TPxULAPlusColor *>(ACellPalette);
}

const TPxColorSet NoColors{};

// ---- Jobs of the parallel steps: each works on the items AFirst..ALast and writes only them ----

class TPxULAPlusQuantizationQuantizationJob : public TPxJob {
public:
  TPxULAPlusQuantizationQuantizationJob(TPxULAPlusQuantization &AOwner, int32_t AFirst, int32_t ALast)
      : Owner(AOwner), First(AFirst), Last(ALast) {}

protected:
  TPxULAPlusQuantization &Owner;
  int32_t First, Last;
};

// Every job reads the linear colours of all candidates but writes only the Score of its own range,
// so the ranges need no locking.
class TPxULAPlusQuantizationCaclColorMaxDistanceJob final : public TPxULAPlusQuantizationQuantizationJob {
public:
  using TPxULAPlusQuantizationQuantizationJob::TPxULAPlusQuantizationQuantizationJob;
  void Execute() override { Owner.CalcMaxDistanceRange(First, Last); }
};

// Update changes only the cluster's own sets and reads its members, and a candidate belongs to one
// cluster at a time, so different clusters can be updated side by side.
class TPxULAPlusQuantizationUpdateClusterMiddleJob final : public TPxULAPlusQuantizationQuantizationJob {
public:
  using TPxULAPlusQuantizationQuantizationJob::TPxULAPlusQuantizationQuantizationJob;
  void Execute() override {
    for (int32_t k = First; k <= Last; ++k)
      Owner.GetCluster(k).Update();
  }
};

class TPxULAPlusQuantizationUpdateColorNearestClusterJob final : public TPxULAPlusQuantizationQuantizationJob {
public:
  using TPxULAPlusQuantizationQuantizationJob::TPxULAPlusQuantizationQuantizationJob;
  void Execute() override { Owner.UpdateNearestClusterRange(First, Last); }
};

// Fewer candidates than this are clustered on the calling thread alone: a refinement step then costs
// less than handing it to the pool (the counting pass of a photo leaves 150-350 candidates, one
// iteration's steps take well under a millisecond; see docs/design/ulaplus.md).  The results are the
// same either way.
constexpr int32_t MinParallelCandidates = 1024;

// Runs the items 0..ACount-1: serially (ASerial over the whole range) below two processors or for
// fewer than MinParallelCandidates candidates, else one TJob per range on the pool.
template <class TJob, class TSerial> void RunRanges(TPxULAPlusQuantization &AOwner, int32_t ACount, TSerial ASerial) {
  if (ACount <= 0)
    return;
  // The candidate count decides here, not ACount: updating the four clusters also goes to the pool
  // only when there are at least 1024 candidates to spread over them.
  if (ProcessorCount() < 2 || AOwner.ColorCount() < MinParallelCandidates) {
    ASerial(0, ACount - 1);
    return;
  }
  TPxJobList jobs;
  TPxWorkSplitter splitter;
  splitter.Init(ACount, 0);
  int32_t first, last;
  while (splitter.Next(first, last))
    jobs.Add<TJob>(AOwner, first, last);
  jobs.Run(AOwner.Cancel());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Candidates and the counting pass

TPxULAPlusColor::TPxULAPlusColor(TPxPalette256 &APalette, int32_t AFirst, int32_t ASecond)
    : TPxCellPaperIncPalette(APalette, AFirst, ASecond, AFirst == ASecond, 1) {
  // The colours are copied out of the palette because the clustering works on these values alone;
  // the palette indices serve only the preview of the counting pass.
  Std1 = APalette.GetStdRGB(AFirst);
  Std2 = APalette.GetStdRGB(ASecond);
  Lin1 = APalette.GetLinRGB(AFirst);
  Lin2 = APalette.GetLinRGB(ASecond);
}

// Adds one single per entry, then each unordered pair once, with the lower index as paper. Three
// entries give the singles 0, 1, 2 and the pairs (0,1), (0,2), (1,2); n entries give n + n(n-1)/2
// candidates, so the list grows with the square of the palette size.
TPxULAPlusPreparePaletteList::TPxULAPlusPreparePaletteList(TPxPalette256 &APalette) {
  const int32_t count = APalette.GetCount();
  for (int32_t i = 0; i < count; ++i)
    Add(std::make_unique<TPxULAPlusColor>(APalette, i, i));
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      Add(std::make_unique<TPxULAPlusColor>(APalette, i, j));
}

// Nothing is deleted: the list keeps owning every candidate, and FUsed collects plain pointers to
// those that drew at least one pixel. These pointers are good only as long as the list lives.
void TPxULAPlusPreparePaletteList::RemoveUnused() {
  FUsed.clear();
  for (int32_t i = 0; i < Count(); ++i) {
    TPxULAPlusColor &color = Candidate(&GetPalette(i));
    if (color.Count1 != 0 || color.Count2 != 0)
      FUsed.push_back(&color);
  }
}

TPxULAPlusQuantizationImage::~TPxULAPlusQuantizationImage() = default;

// The base conversion builds the list through CreatePaletteList and fills the tallies through
// PutScreenPixel, so the used candidates can be collected only after it returns. No screen is
// needed, since the overrides here ignore that argument.
std::unique_ptr<TPxBitmap> TPxULAPlusQuantizationImage::Convert(const std::atomic<uint8_t> *ACancel,
                                                                TPxDestEngineOptions &AOptions,
                                                                TPxDestProgress *AProgress, TPxData *) {
  std::unique_ptr<TPxBitmap> preview = TPxCellImage::Convert(ACancel, AOptions, AProgress, nullptr);
  FList->RemoveUnused();
  return preview;
}

std::unique_ptr<TPxBitmap> TPxULAPlusQuantizationImage::ConvertGray(const std::atomic<uint8_t> *ACancel,
                                                                    TPxDestEngineOptions &AOptions,
                                                                    TPxDestProgress *AProgress) {
  // The flag is set on the caller's options and stays set after the conversion.
  AOptions.SetUseAsGrayPalette(true);
  return Convert(ACancel, AOptions, AProgress, nullptr);
}

void TPxULAPlusQuantizationImage::BeforeConvert() {
  FitLuminanceToPalette(*Palette);
}

// FList keeps ownership and the caller gets a borrowed pointer. A further conversion would replace
// the list and with it all candidates handed out before.
TPxCellPaletteList *TPxULAPlusQuantizationImage::CreatePaletteList() {
  FList = std::make_unique<TPxULAPlusPreparePaletteList>(*Palette);
  return FList.get();
}

// Deliberately empty: the candidates and their tallies are read after the conversion has ended, so
// the list has to survive it.
void TPxULAPlusQuantizationImage::FreePaletteList(TPxCellPaletteList *) {}

void TPxULAPlusQuantizationImage::EncodeCellAttribute(TPxData *, int32_t, int32_t, TPxCellPalette *) {}

void TPxULAPlusQuantizationImage::PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y,
                                                  TPxCellPalette *ACellPalette, int32_t AColorIndex) {
  const TPxULAPlusColor &color = Candidate(ACellPalette);
  APreview->SetPixel(X, Y, AColorIndex == 0 ? color.Index1 : color.Index2);
}

// Instead of writing a pixel this counts it for the colour that drew it. The tallies later become
// the weights of the colours in the cluster sets.
void TPxULAPlusQuantizationImage::PutScreenPixel(TPxData *, int32_t, int32_t, TPxCellPalette *ACellPalette,
                                                 int32_t AColorIndex) {
  TPxULAPlusColor &color = Candidate(ACellPalette);
  if (AColorIndex == 0)
    ++color.Count1;
  else
    ++color.Count2;
}

void TPxULAPlusQuantizationImage::ReportProgress(TPxDestProgress *AProgress, int32_t ATotal, int32_t ADone) {
  // Stretches the total by half so that this pass ends at two thirds. With 768 cells the total is
  // 1152, and 768 of 1152 leaves the last third to the final conversion.
  AProgress->SetProgress(ATotal * 3 / 2, ADone);
}

std::unique_ptr<TPxBitmap> TPxULAPlusQuantizationImage::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap8>(Width(), Height(), Palette);
}

// ---------------------------------------------------------------------------------------------------------
// Clusters

TPxULAPlusCluster::TPxULAPlusCluster(TPxULAPlusQuantization &AOwner)
    : FOwner(AOwner), FPaper(std::make_unique<TPxPalette256>()), FInk(std::make_unique<TPxPalette256>()) {}

TPxULAPlusCluster::~TPxULAPlusCluster() = default;

// Does not take the candidate out of an earlier cluster; use TPxULAPlusQuantization::Move for one
// that already has an owner, or it would be a member of both.
void TPxULAPlusCluster::Add(TPxULAPlusColor *AColor) {
  FMembers.push_back(AColor);
  AColor->Cluster = this;
}

void TPxULAPlusCluster::Remove(TPxULAPlusColor *AColor) {
  const auto at = std::find(FMembers.begin(), FMembers.end(), AColor);
  if (at != FMembers.end())
    FMembers.erase(at);
  // The back pointer is cleared only while it still names this cluster, so a candidate that has
  // already been given to another keeps its new owner.
  if (AColor->Cluster == this)
    AColor->Cluster = nullptr;
}

void TPxULAPlusCluster::AddWeighted(TPxPalette256 &ASet, const TPxStdRGBColor &AColor, int32_t AWeight) {
  // The address of ASet selects the matching vectors, so only *FPaper or *FInk may be passed. Both
  // vectors run parallel to the palette entries while the set is being built.
  std::vector<TPxLinRGBColor> &lin = &ASet == FPaper.get() ? FPaperLin : FInkLin;
  std::vector<TPxStdRGBColor> &std = &ASet == FPaper.get() ? FPaperStd : FInkStd;
  int index = ASet.IndexOfStdRGB(AColor);
  if (index < 0) {
    index = ASet.AddUniqueStdRGB(AColor);
    // A new entry starts at 0 so that its UseCount is purely the sum of the weights: a colour
    // drawn 5 times by one member and 7 times by another ends at 12.
    ASet.GetPColor(index)->UseCount = 0;
    lin.push_back(ASet.GetLinRGB(index));
    std.push_back(AColor);
  }
  ASet.GetPColor(index)->UseCount += AWeight;
}

// Rebuilds both sets from the members alone, so nothing of the previous round lingers. Pairs go
// first because they fix which side a colour is on; singles can use either side and fill what is
// left. The sets may exceed 8 colours until ReduceSet has run.
void TPxULAPlusCluster::Update() {
  FPaper->Clear();
  FInk->Clear();
  FPaperLin.clear();
  FInkLin.clear();
  FPaperStd.clear();
  FInkStd.clear();
  FPending.clear();
  for (TPxULAPlusColor *member : FMembers) {
    if (member->Single()) {
      FPending.push_back(member);
    } else {
      AddWeighted(*FPaper, member->Std1, member->Count1);
      AddWeighted(*FInk, member->Std2, member->Count2);
    }
  }
  PlaceSingles();
  FReduced = false;
  ReduceSet(*FPaper);
  ReduceSet(*FInk);
  // Has to come last: ReduceSet changes the palettes only, and the distance functions read the
  // vectors that are refreshed here.
  TakeSets();
}

void TPxULAPlusCluster::PlaceSingles() {
  // A colour the pairs brought already joins its set (the heavier one when both hold it).
  for (size_t i = FPending.size(); i-- > 0;) {
    // The loop runs backwards so that erasing entry i does not shift the entries still to be
    // visited.
    TPxULAPlusColor *single = FPending[i];
    const int paper = FPaper->IndexOfStdRGB(single->Std1), ink = FInk->IndexOfStdRGB(single->Std1);
    if (paper < 0 && ink < 0)
      continue;
    // With equal weights the ink set wins: a colour used 40 times in both goes to ink, one used 41
    // times as paper and 40 as ink goes to paper.
    const bool toPaper = paper >= 0 && (ink < 0 || std::as_const(*FPaper).GetPColor(paper)->UseCount >
                                                       std::as_const(*FInk).GetPColor(ink)->UseCount);
    AddWeighted(toPaper ? *FPaper : *FInk, single->Std1, single->Count1);
    FPending.erase(FPending.begin() + static_cast<ptrdiff_t>(i));
  }
  // While a set has room: the single farthest from both sets, into the set that suits it.
  while (!FPending.empty() && (PaperCount() < SetSize || InkCount() < SetSize)) {
    size_t best = 0;
    double bestSum = -1;
    for (size_t i = 0; i < FPending.size(); ++i) {
      // Taking the farthest colour first gives the outliers the free slots, while colours close to
      // a set can be approximated later. With both sets empty every sum is 0, which still beats
      // the initial -1, so the first single is taken.
      const double sum = SumDistance(FPaperLin, FPending[i]->Lin1) + SumDistance(FInkLin, FPending[i]->Lin1);
      if (sum > bestSum) {
        best = i;
        bestSum = sum;
      }
    }
    TPxULAPlusColor *single = FPending[best];
    // The empty cases come first because MinDistance rejects an empty set. Equally large sets give
    // the colour to the nearer one (ink on a tie), otherwise the smaller set gets it, and if one
    // set is full the other does. With 8 papers and 3 inks it becomes an ink.
    bool toPaper;
    if (PaperCount() == 0)
      toPaper = true;
    else if (InkCount() == 0)
      toPaper = false;
    else if (PaperCount() == InkCount())
      toPaper = MinDistance(FInkLin, single->Lin1) > MinDistance(FPaperLin, single->Lin1);
    else if (PaperCount() < SetSize && InkCount() < SetSize)
      toPaper = PaperCount() < InkCount();
    else
      toPaper = PaperCount() < SetSize;
    AddWeighted(toPaper ? *FPaper : *FInk, single->Std1, single->Count1);
    FPending.erase(FPending.begin() + static_cast<ptrdiff_t>(best));
  }
  // Both sets full: the nearest single joins its nearer set (reduced to 8 colours afterwards).
  while (!FPending.empty()) {
    // Both sets hold at least 8 colours here, so MinDistance cannot fail. Each colour added counts
    // for the singles that follow, and with equal distances paper wins because it is tested first
    // with a strict comparison.
    size_t best = 0;
    bool toPaper = true;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < FPending.size(); ++i) {
      const double paper = MinDistance(FPaperLin, FPending[i]->Lin1);
      if (paper < bestDistance) {
        best = i;
        toPaper = true;
        bestDistance = paper;
      }
      const double ink = MinDistance(FInkLin, FPending[i]->Lin1);
      if (ink < bestDistance) {
        best = i;
        toPaper = false;
        bestDistance = ink;
      }
    }
    AddWeighted(toPaper ? *FPaper : *FInk, FPending[best]->Std1, FPending[best]->Count1);
    FPending.erase(FPending.begin() + static_cast<ptrdiff_t>(best));
  }
}

void TPxULAPlusCluster::ReduceSet(TPxPalette256 &ASet) {
  // Up to 8 colours are kept exactly as they are.
  if (ASet.GetCount() <= SetSize)
    return;
  // Update clears the flag before reducing either set, so it ends up true when at least one of the
  // two was too large.
  FReduced = true;
  // Created on the first need and then kept. Each cluster has its own quantiser and its own copy
  // of the full palette, so clusters updated in parallel do not share these working objects.
  if (!FQuantization) {
    FQuantization = std::make_unique<TPxQuantization>();
    FColorSpace = std::make_unique<TPxPalette256>();
    FColorSpace->Assign(&FOwner.FullPalette());
    FNoFixedColors = std::make_unique<TPxPalette256>();
  }
  FQuantization->QuantizePalette(FOwner.Cancel(), SetSize, false, ASet, FNoFixedColors.get(), FColorSpace.get(),
                                 NoColors);
}

void TPxULAPlusCluster::TakeSets() {
  const auto take = [](TPxPalette256 &ASet, std::vector<TPxLinRGBColor> &ALin, std::vector<TPxStdRGBColor> &AStd) {
    ASet.PrepareCaches();
    ALin.clear();
    AStd.clear();
    for (int i = 0; i < ASet.GetCount(); ++i) {
      ALin.push_back(ASet.GetLinRGB(i));
      AStd.push_back(ASet.GetStdRGB(i));
    }
  };
  take(*FPaper, FPaperLin, FPaperStd);
  take(*FInk, FInkLin, FInkStd);
}

// Returns the member the current sets reproduce worst, or null without a member of the wanted
// kind. Even a distance of 0 yields a member, which is why WorstPair and WorstSingle check for an
// exact match. The distance is left in Score, where Rebalance compares the clusters; this
// overwrites the value used for seeding.
TPxULAPlusColor *TPxULAPlusCluster::Worst(bool ASingles) {
  TPxULAPlusColor *worst = nullptr;
  double largest = 0;
  for (TPxULAPlusColor *member : FMembers) {
    if (member->Single() != ASingles)
      continue;
    const double distance = DistanceToCluster(*member);
    if (!worst || distance > largest) {
      worst = member;
      largest = distance;
    }
  }
  if (!worst)
    return nullptr;
  worst->Score = largest;
  return worst;
}

TPxULAPlusColor *TPxULAPlusCluster::WorstPair() {
  TPxULAPlusColor *worst = Worst(false);
  // When the worst pair is held exactly, its distance is 0 and no other pair of the cluster is
  // further off, so there is nothing to gain by moving one.
  if (worst && PaperHolds(worst->Std1) && InkHolds(worst->Std2))
    return nullptr;
  return worst;
}

TPxULAPlusColor *TPxULAPlusCluster::WorstSingle() {
  TPxULAPlusColor *worst = Worst(true);
  // Either side will do for a single, since a cell of one colour can be drawn with paper or with
  // ink.
  if (worst && (PaperHolds(worst->Std1) || InkHolds(worst->Std1)))
    return nullptr;
  return worst;
}

// Sums the pixels the members draw in this colour on either side. A single has the same colour in
// Std1 and Std2, so its second side is skipped: a pair using the colour for 30 pixels and a single
// with 12 give 42.
int64_t TPxULAPlusCluster::WeightOf(const TPxStdRGBColor &AColor) const {
  int64_t weight = 0;
  for (const TPxULAPlusColor *member : FMembers) {
    if (member->Std1 == AColor)
      weight += member->Count1;
    if (!member->Single() && member->Std2 == AColor)
      weight += member->Count2;
  }
  return weight;
}

bool TPxULAPlusCluster::PaperHolds(const TPxStdRGBColor &AColor) const {
  return Holds(FPaperStd, AColor);
}

bool TPxULAPlusCluster::InkHolds(const TPxStdRGBColor &AColor) const {
  return Holds(FInkStd, AColor);
}

double TPxULAPlusCluster::MinPaperDistance(const TPxLinRGBColor &AColor) const {
  return MinDistance(FPaperLin, AColor);
}

double TPxULAPlusCluster::MinInkDistance(const TPxLinRGBColor &AColor) const {
  return MinDistance(FInkLin, AColor);
}

// The error of drawing the candidate with this cluster. A pair adds its paper and ink errors, for
// example 0.02 + 0.05 = 0.07, while a single takes the smaller of the two. An empty set counts as
// 0 because it can still take the colour, so a wholly empty cluster is at distance 0 from
// everything.
double TPxULAPlusCluster::DistanceToCluster(const TPxULAPlusColor &AColor) const {
  const double paper = FPaperLin.empty() ? 0.0 : MinDistance(FPaperLin, AColor.Lin1);
  if (AColor.Single())
    return std::min(paper, FInkLin.empty() ? 0.0 : MinDistance(FInkLin, AColor.Lin1));
  return paper + (FInkLin.empty() ? 0.0 : MinDistance(FInkLin, AColor.Lin2));
}

// ---------------------------------------------------------------------------------------------------------
// Clustering

TPxULAPlusQuantization::TPxULAPlusQuantization(TPxCancel ACancel, const TPxPalette256 &AFull,
                                               std::vector<TPxULAPlusColor *> AColors)
    : FCancel(ACancel), FFull(AFull), FColors(std::move(AColors)) {
  // The candidates are borrowed and have to outlive this object. Links from an earlier run are
  // cleared, since Seed and PlaceSingles take a null Cluster to mean unassigned.
  for (TPxULAPlusColor *color : FColors) {
    color->Cluster = nullptr;
    color->NearestCluster = nullptr;
  }
}

TPxULAPlusQuantization::~TPxULAPlusQuantization() = default;

// A null flag means the run cannot be cancelled. Otherwise EAbort leaves the clustering between
// two steps, before AWorking has been touched.
void TPxULAPlusQuantization::CheckCancel() const {
  if (FCancel && FCancel->load(std::memory_order_relaxed) != 0)
    throw EAbort();
}

void TPxULAPlusQuantization::Run(TPxPalette256 &AWorking) {
  FClusters.clear();
  for (int32_t k = 0; k < ClusterCount; ++k)
    FClusters.push_back(std::make_unique<TPxULAPlusCluster>(*this));
  // Dealing uses i / 8 as the cluster number, so MaxDealtCandidates must not exceed 32: candidate
  // 7 goes to cluster 0, 8 to cluster 1 and 31 to cluster 3. Eight candidates bring at most 8
  // papers and 8 inks, so this path keeps every colour exactly.
  if (ColorCount() > MaxDealtCandidates) {
    Seed();
    Refine();
  } else {
    // Few enough to share the CLUTs as they come, eight candidates to each.
    for (int32_t i = 0; i < ColorCount(); ++i)
      FClusters[static_cast<size_t>(i / SetSize)]->Add(FColors[static_cast<size_t>(i)]);
    UpdateClusters();
  }
  // Fills unused slots. Without it the following sets would slide forward and no longer sit where
  // their CLUT expects them.
  TPxColor placeholder;
  placeholder.Reset();
  placeholder.InitRGB(0, 0, 0);
  placeholder.Excluded = true;
  AWorking.Clear();
  for (const auto &cluster : FClusters)
    for (TPxPalette256 *set : {&cluster->PaperSet(), &cluster->InkSet()}) {
      // Sorting stays within one set, so colours change their slot but never their CLUT or side.
      // Cluster 2, for example, fills papers 32..39 and inks 40..47.
      set->SortByLuminance(0);
      for (int32_t i = 0; i < SetSize; ++i) {
        if (i < set->GetCount())
          AWorking.AddStdRGB(set->GetStdRGB(i));
        else
          AWorking.AddColor(placeholder);
      }
    }
  if (AWorking.GetCount() != WorkingColors)
    RaiseInternalError();
}

// Scores each candidate by its distance to the one least like it, comparing paper with paper and
// ink with ink. Every candidate is compared with all others, so the work grows with the square of
// their number.
void TPxULAPlusQuantization::CalcMaxDistanceRange(int32_t AFirst, int32_t ALast) {
  for (int32_t i = AFirst; i <= ALast; ++i) {
    TPxULAPlusColor &color = *FColors[static_cast<size_t>(i)];
    double largest = 0;
    for (const TPxULAPlusColor *other : FColors)
      largest = std::max(largest, Distance(color.Lin1, other->Lin1) + Distance(color.Lin2, other->Lin2));
    color.Score = largest;
  }
}

void TPxULAPlusQuantization::UpdateNearestClusterRange(int32_t AFirst, int32_t ALast) {
  for (int32_t i = AFirst; i <= ALast; ++i) {
    TPxULAPlusColor &color = *FColors[static_cast<size_t>(i)];
    // A skipped single keeps whatever NearestCluster it had; MoveToNearestClusters has to be
    // called with the same ASingles so that it skips it too.
    if (color.Single() && !FSinglesMove)
      continue;
    TPxULAPlusCluster *nearest = nullptr;
    double best = 0;
    for (const auto &cluster : FClusters) {
      // An empty cluster would be at distance 0 and draw every candidate to itself. It gets
      // members through Rebalance or PlaceSingles instead.
      if (cluster->PaperCount() == 0 && cluster->InkCount() == 0)
        continue;
      const double distance = cluster->DistanceToCluster(color);
      if (!nearest || distance < best) {
        nearest = cluster.get();
        best = distance;
      }
    }
    color.NearestCluster = nearest;
  }
}

// Starts each cluster with one of the most outlying pairs, taking the highest remaining Score each
// time. A pair already given away has its Cluster set and is passed over. With fewer than four
// pairs the later clusters stay empty.
void TPxULAPlusQuantization::Seed() {
  RunRanges<TPxULAPlusQuantizationCaclColorMaxDistanceJob>(
      *this, ColorCount(), [this](int32_t AFirst, int32_t ALast) { CalcMaxDistanceRange(AFirst, ALast); });
  for (const auto &cluster : FClusters) {
    TPxULAPlusColor *seed = nullptr;
    for (TPxULAPlusColor *color : FColors)
      if (!color->Single() && !color->Cluster && (!seed || color->Score > seed->Score))
        seed = color;
    if (seed)
      cluster->Add(seed);
  }
}

void TPxULAPlusQuantization::UpdateClusters() {
  RunRanges<TPxULAPlusQuantizationUpdateClusterMiddleJob>(*this, ClusterCount, [this](int32_t AFirst, int32_t ALast) {
    for (int32_t k = AFirst; k <= ALast; ++k)
      FClusters[static_cast<size_t>(k)]->Update();
  });
}

void TPxULAPlusQuantization::UpdateNearestClusters(bool ASingles) {
  // Set before the ranges start, because the jobs read it and have no parameter of their own for
  // it.
  FSinglesMove = ASingles;
  RunRanges<TPxULAPlusQuantizationUpdateColorNearestClusterJob>(
      *this, ColorCount(), [this](int32_t AFirst, int32_t ALast) { UpdateNearestClusterRange(AFirst, ALast); });
}

void TPxULAPlusQuantization::Move(TPxULAPlusColor *AColor, TPxULAPlusCluster *ATo) {
  // Removal comes first because Add overwrites the Cluster pointer through which the old owner is
  // found.
  if (AColor->Cluster)
    AColor->Cluster->Remove(AColor);
  ATo->Add(AColor);
}

// Runs on the calling thread, since a move changes two member lists. The sets are left as they
// were until the next UpdateClusters; the returned count tells Refine whether one is needed.
int32_t TPxULAPlusQuantization::MoveToNearestClusters(bool ASingles) {
  int32_t moves = 0;
  for (TPxULAPlusColor *color : FColors) {
    if (color->Single() && !ASingles)
      continue;
    if (color->NearestCluster && color->NearestCluster != color->Cluster) {
      Move(color, color->NearestCluster);
      ++moves;
    }
  }
  return moves;
}

// Moves at most one candidate: the worst reproduced one among the clusters without room goes to
// the nearest cluster that has room. Returns false when no cluster has room or no crowded cluster
// has a badly served candidate.
bool TPxULAPlusQuantization::Rebalance(bool ASingles) {
  const auto hasRoom = [ASingles](const TPxULAPlusCluster &ACluster) {
    return ASingles ? ACluster.RoomForSingle() : ACluster.RoomForPair();
  };
  if (std::none_of(FClusters.begin(), FClusters.end(), [&](const auto &c) { return hasRoom(*c); }))
    return false;
  TPxULAPlusColor *worst = nullptr;
  for (const auto &cluster : FClusters) {
    if (hasRoom(*cluster))
      continue;
    TPxULAPlusColor *candidate = ASingles ? cluster->WorstSingle() : cluster->WorstPair();
    if (candidate && (!worst || candidate->Score > worst->Score))
      worst = candidate;
  }
  if (!worst)
    return false;
  // The test at the top guarantees a cluster with room, so a target is found. An empty cluster
  // with room is at distance 0 and therefore a preferred target.
  TPxULAPlusCluster *target = nullptr;
  double best = 0;
  for (const auto &cluster : FClusters) {
    if (!hasRoom(*cluster))
      continue;
    const double distance = cluster->DistanceToCluster(*worst);
    if (!target || distance < best) {
      target = cluster.get();
      best = distance;
    }
  }
  Move(worst, target);
  return true;
}

// Gives every unassigned single a cluster in three passes, from the best reason to the weakest.
// The sets are not rebuilt in between, so a single placed here shows up in WeightOf at once but
// not yet in PaperHolds or InkHolds.
void TPxULAPlusQuantization::PlaceSingles() {
  std::vector<TPxULAPlusColor *> singles;
  for (TPxULAPlusColor *color : FColors)
    if (color->Single() && !color->Cluster)
      singles.push_back(color);
  // A cluster whose sets hold the colour already.
  for (size_t i = singles.size(); i-- > 0;)
    for (const auto &cluster : FClusters)
      if (cluster->PaperHolds(singles[i]->Std1) || cluster->InkHolds(singles[i]->Std1)) {
        cluster->Add(singles[i]);
        singles.erase(singles.begin() + static_cast<ptrdiff_t>(i));
        // The entry is gone from the list, so index i must not be used for the remaining clusters.
        break;
      }
  // The cluster whose members draw most with the colour.
  for (size_t i = singles.size(); i-- > 0;) {
    TPxULAPlusCluster *heaviest = nullptr;
    int64_t weight = 0;
    for (const auto &cluster : FClusters) {
      // A member can use the colour although the sets lack it, because reducing a set to 8 may
      // have dropped it. A weight of 0 chooses no cluster and leaves the single to the last pass.
      const int64_t w = cluster->WeightOf(singles[i]->Std1);
      if (w > weight) {
        heaviest = cluster.get();
        weight = w;
      }
    }
    if (heaviest) {
      heaviest->Add(singles[i]);
      singles.erase(singles.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  // The nearest cluster; an empty one is at distance 0.
  for (size_t i = singles.size(); i-- > 0;) {
    TPxULAPlusCluster *nearest = nullptr;
    double best = 0;
    for (const auto &cluster : FClusters) {
      const double distance = cluster->DistanceToCluster(*singles[i]);
      if (!nearest || distance < best) {
        nearest = cluster.get();
        best = distance;
      }
    }
    nearest->Add(singles[i]);
  }
}

void TPxULAPlusQuantization::Refine() {
  // Pairs first: singles wait until the pairs have settled.
  for (int32_t iteration = 1;; ++iteration) {
    CheckCancel();
    UpdateClusters();
    // Leaves after the update, not after a move, so the sets PlaceSingles looks at match the
    // members.
    if (iteration == MaxIterations)
      break;
    CheckCancel();
    UpdateNearestClusters(false);
    CheckCancel();
    int32_t moves = MoveToNearestClusters(false);
    // The rebalancing move counts as well: it changes the members, so the sets need another round
    // before the pairs can be called settled.
    if (Rebalance(false))
      ++moves;
    if (moves == 0)
      break;
  }
  PlaceSingles();
  // Then every candidate.
  for (int32_t iteration = 0; iteration < MaxIterations; ++iteration) {
    CheckCancel();
    UpdateClusters();
    CheckCancel();
    UpdateNearestClusters(true);
    CheckCancel();
    int32_t moves = MoveToNearestClusters(true);
    if (Rebalance(false))
      ++moves;
    // Singles are spread to clusters with room only once nothing else moved, so they do not take
    // slots while pairs are still changing places.
    if (moves == 0 && Rebalance(true))
      ++moves;
    if (moves == 0)
      break;
  }
}

// ---------------------------------------------------------------------------------------------------------
// The quantising path

void PrepareQuantizationPalette(TPxCancel ACancel, TPxImage &AImage, TPxPalette256 &AFull,
                                TPxDestEngineOptions &AOptions) {
  // The palette preparation every writer shares, with the 64 colours of the four CLUTs as the limit.
  TPxDestEngineClass::QuantizePalette(ACancel, AImage, AFull, WorkingColors, AOptions);
}

void BuildQuantizedPalette(TPxCancel ACancel, const TBitmap32 &ASource, TPxULAPlusImage &AImage, TPxPalette256 &AFull,
                           TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress, int32_t ALightnessFix,
                           int32_t ASaturationFix) {
  // Comes before the counting pass because the number of candidates grows with the square of the
  // palette: 64 colours already make 64 + 2016 = 2080.
  PrepareQuantizationPalette(ACancel, AImage, AFull, AOptions);

  // Built from the source again but with the cell height of AImage, so that the pairs are counted
  // on the same cell grid the final conversion uses.
  TPxULAPlusQuantizationImage counting(8, AImage.CellHeight(), ASource);
  counting.ApplyLightnessSaturation(ALightnessFix, ASaturationFix);
  // The fixes are now part of the counting picture's pixels, so the options are set to 0. They
  // stay 0 for the caller, which is why the values arrive as separate parameters.
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
  if (AOptions.PaletteType() == ptV11Gray) {
    counting.MakeGray();
    counting.ConvertGray(ACancel, AOptions, AProgress);
  } else {
    counting.Convert(ACancel, AOptions, AProgress, nullptr);
  }

  // The quantisation holds pointers into the candidate list that counting owns, so counting has to
  // stay alive until Run has returned. The result replaces the contents of the options' palette.
  TPxULAPlusQuantization quantization(ACancel, AFull, counting.Candidates()->Used());
  quantization.Run(AOptions.GetPalette());
}
