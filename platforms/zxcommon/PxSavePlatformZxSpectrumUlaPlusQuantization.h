// The ULAplus palette quantisation: chooses the 64 colours of the four CLUTs so that the colour pairs
// that the picture's cells need most share a CLUT, one as paper and one as ink.  A counting pass lets
// every single colour and every pair of the picture's (at most 64) colours compete in every cell and
// counts the pixels each one draws; the candidates that drew anything are then clustered into four CLUTs
// of at most 8 paper and 8 ink colours.
//
// Threads: BuildQuantizedPalette runs on the caller's thread; with more than one processor the distances,
// nearest clusters and cluster updates run on the job pool (each cluster owns its quantiser and colour
// space copy, each candidate is written by one job only), so 1, 2 or 8 processors give the same palette.
#pragma once

#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxDestEngines.h"
#include "PxOptionTypes.h"

#include <memory>
#include <vector>

class TPxDestProgress;
class TPxQuantization;
class TPxULAPlusCluster;
class TPxULAPlusImage;
class TPxULAPlusQuantization;

// One candidate: the single colour i (held twice) or the pair i < j of the counting pass's palette; the
// first colour is the paper side, the second the ink side.
class TPxULAPlusColor : public TPxCellPaperIncPalette {
public:
  TPxULAPlusColor(TPxPalette256 &APalette, int32_t AFirst, int32_t ASecond);

  bool Single() const { return SingleColor; }

  // Pixels the counting pass drew with the first and with the second colour.
  int32_t Count1 = 0;
  int32_t Count2 = 0;
  TPxStdRGBColor Std1{}, Std2{};
  TPxLinRGBColor Lin1{}, Lin2{};
  // The cluster it belongs to, and the one the last search found nearest (nullptr: none).
  TPxULAPlusCluster *Cluster = nullptr;
  TPxULAPlusCluster *NearestCluster = nullptr;
  // The largest distance to any candidate (seeding), or the distance to its cluster (rebalancing).
  double Score = 0;
};

// The candidates of a palette of n colours: the n singles (i, i), then the pairs (i, j), i < j, i then j
// ascending: n + n(n - 1) / 2 (2080 for 64 colours).
class TPxULAPlusPreparePaletteList : public TPxCellPaletteList {
public:
  explicit TPxULAPlusPreparePaletteList(TPxPalette256 &APalette);

  // Forgets every candidate that drew no pixel; Used() keeps the others in list order.  The list keeps
  // owning them all.
  void RemoveUnused();
  const std::vector<TPxULAPlusColor *> &Used() const { return FUsed; }

private:
  std::vector<TPxULAPlusColor *> FUsed;
};

// The counting pass: a cell conversion over the candidates of the working palette that counts, instead of
// writing a screen, the pixels each candidate draws.  Its preview shows the pass and is not kept.
class TPxULAPlusQuantizationImage : public TPxCellImage {
public:
  using TPxCellImage::TPxCellImage;
  ~TPxULAPlusQuantizationImage() override;

  // The cell conversion, then RemoveUnused; AScreen is not written.
  std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress *AProgress, TPxData *AScreen) override;
  // Sets the options' UseAsGrayPalette first.
  std::unique_ptr<TPxBitmap> ConvertGray(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                         TPxDestProgress *AProgress);
  // The candidates of the last conversion (nullptr before one).
  TPxULAPlusPreparePaletteList *Candidates() const { return FList.get(); }

  void BeforeConvert() override;
  TPxCellPaletteList *CreatePaletteList() override;
  // The list stays with the image.
  void FreePaletteList(TPxCellPaletteList *AList) override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override;
  // Counts the pixel for the candidate's first (AColorIndex 0) or second colour.
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override;
  // The pass fills the first two thirds: (total x 3 div 2, done).
  void ReportProgress(TPxDestProgress *AProgress, int32_t ATotal, int32_t ADone) override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;

private:
  std::unique_ptr<TPxULAPlusPreparePaletteList> FList;
};

// One CLUT being built: the members (candidates) and the paper and ink sets made from them, each entry's
// use counter its weight (pixels).
class TPxULAPlusCluster {
public:
  explicit TPxULAPlusCluster(TPxULAPlusQuantization &AOwner);
  ~TPxULAPlusCluster();
  TPxULAPlusCluster(const TPxULAPlusCluster &) = delete;
  TPxULAPlusCluster &operator=(const TPxULAPlusCluster &) = delete;

  // Membership; the candidate's Cluster follows.
  void Add(TPxULAPlusColor *AColor);
  void Remove(TPxULAPlusColor *AColor);
  int32_t MemberCount() const { return static_cast<int32_t>(FMembers.size()); }
  TPxULAPlusColor *GetPalette(int32_t AIndex) const { return FMembers[static_cast<size_t>(AIndex)]; }

  // Rebuilds both sets from the members: pairs first, then the singles; a set of more than 8 colours is
  // quantised to 8 (snapped to the full palette).  Touches nothing outside the cluster.
  void Update();

  // The member pair (or single) farthest from the cluster, its distance stored as its Score; nullptr when
  // there is none or it already sits in the sets.
  TPxULAPlusColor *WorstPair();
  TPxULAPlusColor *WorstSingle();
  // The pixels the members draw with colour AColor.
  int64_t WeightOf(const TPxStdRGBColor &AColor) const;

  TPxPalette256 &PaperSet() const { return *FPaper; }
  TPxPalette256 &InkSet() const { return *FInk; }
  int32_t PaperCount() const { return static_cast<int32_t>(FPaperLin.size()); }
  int32_t InkCount() const { return static_cast<int32_t>(FInkLin.size()); }
  bool RoomForPair() const { return PaperCount() < 8 && InkCount() < 8; }
  bool RoomForSingle() const { return PaperCount() < 8 || InkCount() < 8; }
  // Whether the last Update had to quantise a set down to 8 colours (members may then miss their colours).
  bool Reduced() const { return FReduced; }
  bool PaperHolds(const TPxStdRGBColor &AColor) const;
  bool InkHolds(const TPxStdRGBColor &AColor) const;

  // Squared linear distances from the sets as of the last Update: the nearest paper or ink colour
  // (EOSError 87 for an empty set), and the summed distance to every colour of a set (0 when empty).
  double MinPaperDistance(const TPxLinRGBColor &AColor) const;
  double MinInkDistance(const TPxLinRGBColor &AColor) const;
  double DistanceToCluster(const TPxULAPlusColor &AColor) const;

  // The singles still waiting during an Update (none outside it).
  int32_t SingleColorCount() const { return static_cast<int32_t>(FPending.size()); }
  TPxULAPlusColor *GetSingleColor(int32_t AIndex) const { return FPending[static_cast<size_t>(AIndex)]; }

private:
  // The member single (or pair) farthest from the sets, its distance stored as its Score.
  TPxULAPlusColor *Worst(bool ASingles);
  // Adds AColor to ASet with AWeight pixels (the entry's counter grows by it).
  void AddWeighted(TPxPalette256 &ASet, const TPxStdRGBColor &AColor, int32_t AWeight);
  void PlaceSingles();
  void ReduceSet(TPxPalette256 &ASet);
  void TakeSets();

  TPxULAPlusQuantization &FOwner;
  std::unique_ptr<TPxPalette256> FPaper, FInk;
  std::vector<TPxULAPlusColor *> FMembers;
  std::vector<TPxULAPlusColor *> FPending;
  // The quantiser of oversized sets, its colour space (a copy of the full palette, so that clusters
  // updated at once share nothing) and its empty fixed colours; made on first need.
  std::unique_ptr<TPxQuantization> FQuantization;
  std::unique_ptr<TPxPalette256> FColorSpace;
  std::unique_ptr<TPxPalette256> FNoFixedColors;
  // The sets' colours, read by the distance searches (also from jobs).
  std::vector<TPxLinRGBColor> FPaperLin, FInkLin;
  std::vector<TPxStdRGBColor> FPaperStd, FInkStd;
  bool FReduced = false;
};

// The clustering of the counting pass's candidates into four CLUTs.
class TPxULAPlusQuantization {
public:
  // More candidates than this are seeded and refined; fewer are dealt to the clusters as they come.
  static constexpr int32_t MaxDealtCandidates = 32;
  // Refinement iterations per phase at most.
  static constexpr int32_t MaxIterations = 200;

  // AColors are the candidates that drew pixels (they must outlive the object); AFull the full palette of
  // the type, the target of snapped colours.
  TPxULAPlusQuantization(TPxCancel ACancel, const TPxPalette256 &AFull, std::vector<TPxULAPlusColor *> AColors);
  ~TPxULAPlusQuantization();
  TPxULAPlusQuantization(const TPxULAPlusQuantization &) = delete;
  TPxULAPlusQuantization &operator=(const TPxULAPlusQuantization &) = delete;

  // Clusters the candidates and writes the 64-entry working palette: per CLUT its paper colours by
  // ascending luminance, placeholders, then its ink colours likewise.  EAbort when cancelled.
  void Run(TPxPalette256 &AWorking);

  int32_t ColorCount() const { return static_cast<int32_t>(FColors.size()); }
  TPxULAPlusColor *GetColor(int32_t AIndex) const { return FColors[static_cast<size_t>(AIndex)]; }
  TPxULAPlusCluster &GetCluster(int32_t AIndex) const { return *FClusters[static_cast<size_t>(AIndex)]; }
  const TPxPalette256 &FullPalette() const { return FFull; }
  TPxCancel Cancel() const { return FCancel; }

  // The per-range work of the parallel steps (run serially over every index with one processor).
  void CalcMaxDistanceRange(int32_t AFirst, int32_t ALast);
  void UpdateNearestClusterRange(int32_t AFirst, int32_t ALast);

private:
  void CheckCancel() const;
  void Seed();
  void Refine();
  void UpdateClusters();
  // Nearest clusters of the candidates that may move (pairs only unless ASingles).
  void UpdateNearestClusters(bool ASingles);
  int32_t MoveToNearestClusters(bool ASingles);
  void PlaceSingles();
  // Moves the worst-placed member of a full cluster to a cluster with room; true when one moved.
  bool Rebalance(bool ASingles);
  void Move(TPxULAPlusColor *AColor, TPxULAPlusCluster *ATo);

  TPxCancel FCancel;
  const TPxPalette256 &FFull;
  std::vector<TPxULAPlusColor *> FColors;
  std::vector<std::unique_ptr<TPxULAPlusCluster>> FClusters;
  // Whether each candidate takes part in the current nearest-cluster step.
  bool FSinglesMove = false;
};

// The palette of the counting pass (TPxDestEngineClass::QuantizePalette with at most 64 colours): the
// colours of AImage dithered into AFull (the full palette of the type) after the options' fixed colours,
// when there are at most 64 of them; otherwise (or when they cannot be collected) 64 colours quantised
// from AImage, topped up from the collected ones.  The entries after the fixed colours are sorted by
// luminance.
void PrepareQuantizationPalette(TPxCancel ACancel, TPxImage &AImage, TPxPalette256 &AFull,
                                TPxDestEngineOptions &AOptions);

// The quantising path of the ULAplus engine: the working palette becomes the picture's colours on the full
// palette (at most 64, else quantised to 64, sorted by luminance after the fixed colours), a counting pass
// over ASource adjusted by ALightnessFix and ASaturationFix (and grey for "v1.1 (Gray)") finds the single
// colours and pairs the cells use, and the clustering writes the 64-entry working palette.  AImage is the
// engine's adjusted picture, AFull the full palette of the options' type.
void BuildQuantizedPalette(TPxCancel ACancel, const TBitmap32 &ASource, TPxULAPlusImage &AImage, TPxPalette256 &AFull,
                           TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress, int32_t ALightnessFix,
                           int32_t ASaturationFix);
