// Internal to the cell conversions: the candidate search of attribute cells on flat arrays.
//
// A trial dithers one cell with one candidate in a scratch area of (cell width + 2) x (cell height + 2)
// values and scores it as TPxBaseCellImage::ScoreCellPalette does on TPxColor records: the same double
// operations in the same order, so the same bits (the tests compare both on random cells).  The records'
// setters are modelled where they matter: in grey mode a pixel's luminance is its red channel until an
// error share changes its value (TPxColor::SetLuminance keeps it so), and the luminance formula after.
//
// Pruning.  A trial's score is its running cell error plus the error it pushes across the border, all
// terms non-negative, summed in a fixed order; rounding is monotone, so the running sum never exceeds the
// final score.  A trial therefore stops as soon as its running sum shows that it cannot beat the best
// candidate known so far: when the sum exceeds that score, or equals it and the candidate comes later in
// the list (the earlier candidate wins ties).  Scores that other threads found are shared as a plain
// minimum, against which only a strictly greater sum stops a trial.  The winner is never stopped, so the
// result is the one a full serial scan finds, in whatever order candidates are tried.
#pragma once

#include "PxColor.h"
#include "PxDitherKernels.h"
#include "PxSimd.h"
#include "Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TPxCellPaletteList;
class TPxDestEngineOptions;

namespace pxcell {

// One colour of a candidate: linear value and luminance, as the cell palette's cached getters give them.
struct TEntry {
  double R, G, B, Lum;
};

// The candidates of a list, flattened: every entry of every cell palette in one array.  Read-only after
// construction, so any number of threads may search it.
class TCandidates {
public:
  explicit TCandidates(const TPxCellPaletteList &AList);

  const TPxCellPaletteList &List() const { return *FList; }
  int32_t Count() const { return static_cast<int32_t>(FUsable.size()); }
  // The first candidate whose Usable flag is set, -1 when none is.
  int32_t FirstUsable() const { return FFirstUsable; }
  bool Usable(int32_t AIndex) const { return FUsable[static_cast<size_t>(AIndex)] != 0; }
  int32_t EntryCount(int32_t AIndex) const { return FFirst[AIndex + 1] - FFirst[AIndex]; }
  const TEntry *Entries(int32_t AIndex) const { return FEntries.data() + FFirst[AIndex]; }
  // The distinct linear colours of all entries (bit for bit) and, per entry, its number among them.
  int32_t ColorCount() const { return static_cast<int32_t>(FColors.size()); }
  const TPxLinRGBColor &Color(int32_t AColor) const { return FColors[static_cast<size_t>(AColor)]; }
  const int32_t *ColorIds(int32_t AIndex) const { return FColorIds.data() + FFirst[AIndex]; }
  // Per candidate two colour numbers: its two colours, its one colour twice, or -1 twice for other counts.
  const int32_t *PairColorIds() const { return FPairIds.data(); }
  const uint8_t *UsableFlags() const { return FUsable.data(); }
  // Channel AChannel (0 red, 1 green, 2 blue) of the distinct colours, zeros after the last up to a multiple of 4.
  const double *ColorChannel(int32_t AChannel) const { return FChannels[static_cast<size_t>(AChannel)].data(); }
  // Whether every candidate has one or two colours.
  bool AllPairs() const { return FAllPairs; }
  // Whether every candidate has one to four colours.
  bool AllQuads() const { return FAllQuads; }
  // Whether every channel of every entry is a finite number of magnitude at most 2^400 (see TTrial::ScoreGroup
  // and SearchStart).
  bool Moderate() const { return FModerate; }
  // Per candidate four colour numbers: its colours' numbers, the last repeated up to four, or -1 four times
  // for other counts.
  const int32_t *QuadColorIds() const { return FQuadIds.data(); }
  // Per candidate of one or two colours a <= b (its pair's numbers in either order) a * S + b, S being the
  // colour count rounded up to 4; -1 for other counts.
  const int32_t *PairSlots() const { return FPairSlots.data(); }

private:
  const TPxCellPaletteList *FList;
  std::vector<int32_t> FFirst; // Count + 1 offsets into FEntries
  std::vector<uint8_t> FUsable;
  std::vector<TEntry> FEntries;
  std::vector<int32_t> FColorIds;
  std::vector<int32_t> FPairIds;
  std::vector<int32_t> FPairSlots;
  std::vector<int32_t> FQuadIds;
  std::vector<TPxLinRGBColor> FColors;
  std::vector<double> FChannels[3];
  int32_t FFirstUsable = -1;
  bool FAllPairs = true;
  bool FAllQuads = true;
  bool FModerate = true;
};

// The settings a trial takes from the conversion's trial options.
struct TTrialSettings {
  // Never nullptr.
  const std::atomic<uint8_t> *Cancel;
  // 0..8: the kernel of the dithering method; 9: the ordered 2 x 2 offsets (no kernel).
  int32_t Mode;
  bool Grey;
  // ErrorDiffusion / 100.
  double Factor;

  // From options whose serpentine scanning is off (the trial options).  ACancel may be nullptr.
  static TTrialSettings From(const TPxDestEngineOptions &AOptions, const std::atomic<uint8_t> *ACancel);
};

// One cell's pixels as a trial starts from them: the linear values of the cell's rectangle, read through
// the image's mirror flag, row by row in scan order.
class TCellInput {
public:
  // From an image's pixel records (their linear values must be cached: nothing is written).
  void Load(TPxColorValue *APixels, int32_t AImageWidth, bool AMirror, const TRect &ARect, bool AGrey);
  // From a copy of an image's linear values in memory order.
  void Load(const TPxLinRGBColor *APixels, int32_t AImageWidth, bool AMirror, const TRect &ARect, bool AGrey);
  // The same rectangle and bit for bit the same values.
  bool SameAs(const TCellInput &AOther) const;

  TRect Rect;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Grey = false;
  std::vector<TPxLinRGBColor> Orig;
  // Grey mode: each pixel's luminance, which the trial's grey conversion makes its value.
  std::vector<double> Gray;
  // Whether every channel of Orig is a finite number of magnitude at most 2^400 (see TTrial::ScoreGroup and
  // SearchStart).
  bool Moderate = true;

private:
  void Prepare(const TRect &ARect, bool AGrey);
};

// Lower bounds of the candidates' scores for one cell, to skip trials that cannot win.  A trial gives
// every pixel one of the candidate's colours, so its cell error is at least the sum over the pixels of the
// least squared distance between the pixel and any of the candidate's colours (the same products, so each
// term is at most the trial's); the border error only adds.  The bound is summed in another order than
// the trial's error, which changes a sum of n non-negative terms by less than n units in the last place
// either way; Exceeds therefore shrinks the bound by 4 (n + 2) units in the last place first, which makes
// "the bound exceeds S" imply "the score exceeds S" for every S.  The same bound holds for the per-cell
// score of cell method V2.
class TLowerBounds {
public:
  // The bounds of the usable candidates (of all with AUsableOnly false) for AInput's pixels, 0 for the
  // others, and the first of them with the least bound.  A bound that is seen to exceed ALimit (a score
  // some candidate has; NaN: none) is not summed further: what was summed already excludes the candidate.
  void Compute(const TCellInput &AInput, const TCandidates &ACandidates, double ALimit, bool AUsableOnly = true);
  // Whether Compute sums every bound in full whatever the limit: cells of at most 8 pixels, and cells whose
  // candidates all have one or two colours, few enough for a table of their distances to the pixels.
  static bool InFull(const TCellInput &AInput, const TCandidates &ACandidates) {
    const size_t n = AInput.Orig.size();
    return n <= 8 || (ACandidates.AllPairs() && ACandidates.ColorCount() > 0 &&
                      static_cast<size_t>(ACandidates.ColorCount()) * n <= 16384);
  }
  // Bounds summed in ranges, on any threads, for lists whose candidates all have one or two colours:
  // PreparePairs makes the table of the distances of every distinct colour to AInput's pixels and room for
  // every bound (false, nothing made, for other lists or a table of more than 16,384 distances); then
  // SumPairRange sums the bounds of candidates AFirst..ALast, in full (0 for unusable ones).  Ranges that
  // do not overlap may be summed at once on different threads.  Least and LeastExcept do not serve then.
  bool PreparePairs(const TCellInput &AInput, const TCandidates &ACandidates);
  void SumPairRange(const TCandidates &ACandidates, int32_t AFirst, int32_t ALast);
  // True when candidate ACand surely scores more than AScore.
  bool Exceeds(int32_t ACand, double AScore) const {
    return ACand >= 0 && FBound[static_cast<size_t>(ACand)] * FFactor > AScore;
  }
  // The candidates AFirst..ALast (bounded ones) that Exceeds does not rule out against AScore, in index
  // order, into AOut, which has room for ALast - AFirst + 2 of them; returns their count.
  int32_t NotExceeding(int32_t AFirst, int32_t ALast, double AScore, int32_t *AOut) const;
  // The candidate with the least bound, -1 when there is none.
  int32_t Least() const { return FLeast; }
  // The usable candidates with the four least bounds that are numbers (AIndex 0..3), least first, equal
  // bounds in index order; -1 where there are fewer, or after a Compute that bounded unusable ones too.
  int32_t LeastAt(int AIndex) const { return FTopKnown ? FTop[AIndex] : -1; }
  // The first usable candidate with the least bound that is a number after AFirst (the first usable one;
  // computed with AUsableOnly), other than AOther1 and AOther2; -1 when there is none.
  int32_t LeastExcept(const TCandidates &ACandidates, int32_t AFirst, int32_t AOther1, int32_t AOther2) const;
  // The bound of candidate ACand as summed (0 for candidates not bounded), for ordering trials.
  double Bound(int32_t ACand) const { return FBound[static_cast<size_t>(ACand)]; }

private:
  // AInput's pixels by channel into FR, FG and FB, zero-padded to AN4 values.
  void SplitChannels(const TCellInput &AInput, size_t AN, size_t AN4);

  std::vector<double> FBound;
  double FFactor = 0;
  int32_t FLeast = -1;
  // Where FTopKnown: the four usable candidates with the least bounds that are numbers, least first, equal
  // bounds in index order, -1 where there are fewer.
  int32_t FTop[4] = {-1, -1, -1, -1};
  bool FTopKnown = false;
  // Scratch: the pixels by channel, and per distinct colour the distances to every pixel.
  std::vector<double> FR, FG, FB, FTable, FRowData;
  size_t FTableStride = 0; // PreparePairs' table: values per colour
  // Cells of 8 pixels: the distances of each pixel to every colour, and the bounds of the pairs of colours.
  std::vector<double> FDist, FPairSums;
  std::vector<const double *> FRows;
};

// The best candidate known so far.  Index -1 with a NaN score: none, nothing can be stopped.
struct TBound {
  double Score;
  int32_t Index;
  // A minimum that other threads publish, or nullptr.
  const std::atomic<double> *Shared;
};

struct TResult {
  // -1 when no candidate was taken.
  int32_t Index = -1;
  double Score = 0;
  TPxLinRGBColor Range{0, 0, 0};
};

// The scratch area of one thread.
class TTrial {
public:
  // Room for cells of up to ACellWidth x ACellHeight pixels.
  TTrial(int32_t ACellWidth, int32_t ACellHeight);

  // Dithers AInput with candidate ACand and scores it (cell error plus border error); ARange is the
  // range of the colours the trial chose.  Returns false, writing neither, when the trial was stopped
  // because it cannot beat ABound.  Raises EAbort when the cancel byte is set.
  bool Score(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates, int32_t ACand,
             const TBound &ABound, double &AScore, TPxLinRGBColor &ARange);
  // The most colours of a candidate that ScoreGroup takes.
  static constexpr int32_t MaxGroupColors = 4;
  // Whether ScoreGroup takes candidate ACand: the colour model (not grey) with a diffusion kernel (methods
  // 1..8) and one to four colours.  Inline, as GroupSize: the searches ask for every candidate.
  static bool CanGroup(const TTrialSettings &ASettings, const TCandidates &ACandidates, int32_t ACand) {
    const int32_t n = ACandidates.EntryCount(ACand);
    return !ASettings.Grey && ASettings.Mode >= 1 && ASettings.Mode < PxKernelCount && n >= 1 && n <= MaxGroupColors;
  }
  // Whether CanGroup holds and ACand has one or two colours (the group trial's cheapest form).
  static bool CanPair(const TTrialSettings &ASettings, const TCandidates &ACandidates, int32_t ACand) {
    return CanGroup(ASettings, ACandidates, ACand) && ACandidates.EntryCount(ACand) <= 2;
  }
  // The lanes of the group trials at ALevel: 4 from AVX2 on, 2 in SSE2 registers, 1 on the plain path.
  static int32_t LanesAt(TPxSimdLevel ALevel) {
    return ALevel >= TPxSimdLevel::slAVX2 ? 4 : ALevel >= TPxSimdLevel::slSSE2 ? 2 : 1;
  }
  // The most candidates ScoreGroup tries at once at the level of the vector code (dispatch point spCellGroups),
  // LanesAt it; 1 on the plain path, where ScoreGroup is the plain trial.
  static int32_t GroupSize() { return LanesAt(PxSimdLevelAt(TPxSimdPoint::spCellGroups)); }
  // ACount (1..GroupSize()) trials at once, each as Score answers it with ABound: AScored[h] false where
  // Score would return false, else the score and range of ACand[h].  Every candidate must pass CanGroup
  // ("Internal error").  Kernels whose divisor is a power of two try a cell or candidates that are not
  // Moderate one by one with Score.
  void ScoreGroup(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                  const int32_t *ACand, int32_t ACount, const TBound &ABound, bool *AScored, double *AScore,
                  TPxLinRGBColor *ARange);

  // Scratch of the searches: the order in which they try candidates.
  std::vector<int32_t> &Order() { return FOrder; }

  TTrial(const TTrial &) = delete;
  TTrial &operator=(const TTrial &) = delete;
  ~TTrial();

private:
  struct TPairScratch;
  void Reserve(size_t AArea);

  std::unique_ptr<TPairScratch> FPair;
  std::vector<TPxLinRGBColor> FRGB;
  std::vector<double> FGray;
  std::vector<uint8_t> FChanged;
  std::vector<uint16_t> FChosen; // entry chosen for each pixel, for the colour range of a full trial
  std::vector<int32_t> FOrder;
};

// Takes candidate i into ABest when ABest has none yet (the first usable candidate), or when it scores
// lower, or equal with a lower index.  The serial scan's rule, for any order of trials.
inline bool Improves(const TResult &ABest, int32_t AIndex, double AScore) {
  return ABest.Index < 0 || AScore < ABest.Score || (AScore == ABest.Score && AIndex < ABest.Index);
}

// Lowers AShared to AValue when AValue is smaller.
void PublishMinimum(std::atomic<double> &AShared, double AValue);

// The start of every search, on the calling thread: candidates likely to win are tried first, so that their
// scores bound the other trials early; the rest of the search skips them.  Where the processor has four lanes
// (TTrial::GroupSize), the bounds are summed in full anyway (TLowerBounds::InFull) and no score can be NaN (a
// Moderate cell and candidates), those are the hint (usually the previous cell's winner) and the least
// bounds, in one group of trials.  Otherwise the first usable candidate leads, as a first candidate scoring
// NaN is final (no later score is lower than NaN): with the hint and the least bounds where those are in one
// group, else with the hint, after which ABounds is computed and the candidate with the least bound tried.
// Best.Index is -1 when the list has no usable candidate.
struct TSearchStart {
  TResult Best;
  // The candidates tried (-1: none), which the rest of the search skips.
  int32_t Tried[4] = {-1, -1, -1, -1};
  // Whether Best is already the winner.
  bool Done() const { return Best.Index < 0 || Best.Score != Best.Score; }
};
TSearchStart SearchStart(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                         int32_t AHint, TLowerBounds &ABounds, TTrial &ATrial);
// The start of a search whose bounds are summed later (TLowerBounds::PreparePairs), without bounds: the
// first usable candidate and the hint (-1: none), in one group of trials where both can be.
TSearchStart SearchStartUnbounded(const TTrialSettings &ASettings, const TCellInput &AInput,
                                  const TCandidates &ACandidates, int32_t AHint, TTrial &ATrial);
// Tries the usable candidates AFirst..ALast that AStart did not try and whose bound does not exceed the
// best score, in list order, and improves ABest.  AShared, when given, is read to stop trials and lowered with
// every full score.
void SearchRange(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                 const TLowerBounds &ABounds, int32_t AFirst, int32_t ALast, const TSearchStart &AStart,
                 std::atomic<double> *AShared, TTrial &ATrial, TResult &ABest);
// SearchRange in two steps.  OrderRange: the usable candidates AFirst..ALast that AStart did not try and
// whose bound does not exceed AScore (a NaN bound excludes nothing), in list order, into ATrial.Order();
// returns their count.  SearchOrder: tries AOrder[0..ACount - 1] in that order, skipping
// those whose bound exceeds the best score by then, and improves ABest (AShared as in SearchRange).  Any
// slices of one order, searched on any threads and taken with Improves, give SearchRange's answer.
int32_t OrderRange(const TCandidates &ACandidates, const TLowerBounds &ABounds, int32_t AFirst, int32_t ALast,
                   const TSearchStart &AStart, double AScore, TTrial &ATrial);
void SearchOrder(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                 const TLowerBounds &ABounds, const int32_t *AOrder, int32_t ACount, std::atomic<double> *AShared,
                 TTrial &ATrial, TResult &ABest);
// The whole search on the calling thread.
TResult Search(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates, int32_t AHint,
               TLowerBounds &ABounds, TTrial &ATrial);

// Cell method V2: the candidate (usable or not) with the least sum over the cell's pixels of the squared
// distance between each pixel and the candidate's entry nearest to it (by luminance in grey mode), the
// first in list order on equal sums; -1 when no sum is a number.  AInput holds the pixels, ALum their
// luminances (grey mode only).  AHint (usually the previous cell's choice; -1 or an index outside the list:
// none) is tried first, so that the bounds of most candidates stop early; only speed depends on it.
int32_t MapChoice(const TCandidates &ACandidates, const TCellInput &AInput, const double *ALum, bool AGrey,
                  TLowerBounds &ABounds, int32_t AHint = -1);

} // namespace pxcell
