/*
 * Converts a picture cell by cell where each two neighbouring cells of a row draw their palettes
 * from one shared candidate list. Convert creates and checks the lists, then lets ConvertCellRows
 * walk the cells in scan order, choosing a list at each pair's first cell before the cells are
 * matched and dithered. With several lists and processors, jobs search the pairs ahead of that
 * walk, and their result is used only if the pair's pixels still match what was searched. Lists
 * and candidates are kept in two vectors that must stay in the same order, since one index selects
 * from both.
 */
#include "PxDoubleCellImage.h"

#include "PxBitmaps.h"
#include "PxCellPalette.h"
#include "PxCellSearch.h"
#include "PxCellSearchAhead.h"
#include "PxData.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxProgress.h"
#include "PxThreadJob.h"
#include "ScopeExit.h"
#include "SysUtils.h"

#include <algorithm>
#include <exception>

namespace {

// A null flag means the conversion cannot be cancelled. Relaxed loading is enough because only the
// flag's own value matters here; no other data is read on the strength of it.
void CheckAbort(const std::atomic<uint8_t> *ACancel) {
  if (ACancel && ACancel->load(std::memory_order_relaxed) != 0)
    throw EAbort();
}

} // namespace

TPxDoubleCellImage::TPxDoubleCellImage(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap)
    : TPxCellImage(ACellWidth, ACellHeight, ABitmap) {}

TPxDoubleCellImage::~TPxDoubleCellImage() = default;

TPxCellPaletteList *TPxDoubleCellImage::CreatePaletteList() {
  RaiseInternalError();
}

TPxCellPaletteList &TPxDoubleCellImage::GetPaletteList(int32_t AIndex) const {
  // FPaletteLists is filled only while Convert runs, so before and after a conversion every index
  // raises the error.
  if (AIndex < 0 || AIndex >= PaletteListsCount())
    RaiseListIndexError(AIndex);
  return *FPaletteLists[static_cast<size_t>(AIndex)];
}

std::unique_ptr<TPxBitmap> TPxDoubleCellImage::Convert(const std::atomic<uint8_t> *ACancel,
                                                       TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress,
                                                       TPxData *AScreen) {
  // Unlike Convert's start, AOptions keep their fixes and BeforeConvert does not run.
  const TConversionScope conversion = StartConversion(
      ACancel, AOptions, AProgress, {.Fixes = TStartFixes::Kept, .BeforeConvert = TStartBeforeConvert::Never});

  // The lists exist only during the conversion, whatever happens.
  struct TCleanUp {
    // The guard is declared after the conversion scope and so is destroyed before it: the lists go
    // while that scope still exists, also when an exception leaves Convert.
    TPxDoubleCellImage &Image;
    ~TCleanUp() {
      // The current list is unset first so that the image never refers to a destroyed one. The
      // candidates go next, before the lists they were built from.
      Image.SetPaletteList(nullptr);
      Image.FListCandidates.clear();
      Image.FPaletteLists.clear();
    }
  } cleanUp{*this};
  const int32_t count = PaletteListCount();
  for (int32_t i = 0; i < count; ++i)
    FPaletteLists.push_back(CreatePaletteListByIndex(i));
  // A pair needs a list, and every list a usable candidate, or cells would stay without palette.
  if (FPaletteLists.empty())
    throw Exception("The cell palette list is empty");
  for (const auto &list : FPaletteLists) {
    if (!list)
      throw Exception("The cell palette list is empty");
    // Candidates are appended in list order, which keeps FListCandidates[i] belonging to
    // FPaletteLists[i].
    FListCandidates.push_back(std::make_unique<pxcell::TCandidates>(*list));
    if (FListCandidates.back()->FirstUsable() < 0)
      throw Exception("The cell palette list holds no usable cell palette");
  }

  std::unique_ptr<TPxBitmap> preview = CreatePreviewBitmap();
  // Row 0 must start unmirrored: ConvertCellRows flips the direction after each row, and the
  // loading of pairs below relies on odd rows being the mirrored ones.
  SetMirror(false);
  const int32_t jobs = ListAheadJobs();
  if (jobs == 0) {
    ConvertCellRows(preview.get(), AScreen, nullptr);
    return preview;
  }
  // The pairs' lists are chosen ahead of the chain: a pair's choice reads only its two cells' pixels, which
  // no earlier cell changes (shares into later cells are parked in the carried error until the cell is
  // reached), so it does not wait for the cells before it.
  const pxcell::TTrialSettings settings = pxcell::TTrialSettings::From(*TrialOptions, CancelFlag);
  const int32_t pairs = PairsPerRow(), cellPixels = CellWidth() * CellHeight();
  // Counts the pixel comparisons of one pair over all lists. Two lists of 64 candidates with 8x8
  // cells give 2 * (2 * 64 * 64) = 16384.
  int64_t pairWork = 0;
  for (const auto &candidates : FListCandidates)
    pairWork += 2 * static_cast<int64_t>(candidates->Count()) * cellPixels;
  const int32_t pairTotal = pairs * CellRows();
  const int32_t window = TSearchAhead::WindowFor(2 * static_cast<size_t>(cellPixels), jobs, pairTotal);
  TSearchAhead ahead(
      settings.Grey, pairTotal, window, TSearchAhead::RefillFor(pairWork, window), static_cast<size_t>(cellPixels),
      [&](int32_t APair, TSearchAhead::TSlot &ASlot) {
        // Undoes the numbering r * PairsPerRow() + c / 2 that ConvertCellRows passes on: with 16
        // pairs per row, pair 35 is row 2, column 6.
        const int32_t row = APair / pairs, column = 2 * (APair % pairs);
        // The direction comes from the row number and not from Mirror(), which tells only the
        // direction of the row the chain is in, while pairs are loaded before the chain gets to
        // them.
        const bool mirror = SerpentineScanning && (row & 1) != 0;
        const TRect first = ScanCellRect(column, row, mirror);
        ASlot.Input[0].Load(PixelData(), Width(), mirror, first, settings.Grey);
        ASlot.Input[1].Load(PixelData(), Width(), mirror, SecondOfPair(column, row, mirror, first), settings.Grey);
      },
      [&](TSearchAhead::TSlot &ASlot, TPxCellHelper &AHelper, int32_t &AHint) {
        // The hint is the index of the last successful search and is handed on to the next one,
        // from cell to cell and from list to list. A search without a result leaves it as it was.
        ASlot.Result.Index = ChooseListBy(!ASlot.Input[1].Orig.empty(), [&](size_t AList, int32_t ACell) {
          const pxcell::TResult r = pxcell::Search(settings, ASlot.Input[ACell], *FListCandidates[AList], AHint,
                                                   AHelper.Bounds(), AHelper.Trial());
          if (r.Index >= 0)
            AHint = r.Index;
          return r.Index >= 0 ? r.Score : 0.0;
        });
      });
  // The first window of pairs is loaded before any job is started, so the jobs find work at once.
  for (int32_t p = 0; p < ahead.Window; ++p)
    ahead.Load(p);
  TPxJobList list;
  for (int32_t j = 0; j < jobs; ++j)
    list.Add<TPxCellImageSearchAheadJob>(*this, ahead);
  list.RunBeside(
      [&] {
        // Runs when the rows are done and also when they end with an exception such as EAbort, so
        // the jobs are told to stop either way.
        const TScopeExit stop([&ahead] { ahead.Stop(); });
        ConvertCellRows(preview.get(), AScreen, &ahead);
      },
      CancelFlag);
  return preview;
}

void TPxDoubleCellImage::ConvertCellRows(TPxBitmap *APreview, TPxData *AScreen, TSearchAhead *AAhead) {
  const int32_t total = CellColumns() * CellRows();
  int32_t finished = 0;
  for (int32_t r = 0; r < CellRows(); ++r) {
    BeginCellRow(r, APreview, AScreen);
    for (int32_t c = 0; c < CellColumns(); ++c) {
      CheckAbort(CancelFlag);
      CellX = c;
      const TRect rect = ScanCellRect(c, r, Mirror());
      // Only even scan columns choose a list. The odd column after them keeps it, which is what
      // makes both cells of a pair share one list.
      if (c % 2 == 0) {
        // The pair's second cell; empty when this is the row's last cell.
        const TRect second = SecondOfPair(c, r, Mirror(), rect);
        // With a single list there is nothing to compare. Otherwise a result from the jobs is
        // tried first, and the list is searched for here when there is none or it no longer fits.
        if (FPaletteLists.size() == 1)
          SetPaletteList(FPaletteLists[0].get(), FListCandidates[0].get());
        else if (!AAhead || !TakeListAhead(*AAhead, r * PairsPerRow() + c / 2, rect, second))
          ChoosePaletteList(rect, second);
      }
      TPxCellPalette *cellPalette = nullptr;
      TPxLinRGBColor range{0, 0, 0};
      // Fills cellPalette and range, which DitherCell then needs, so the choice has to come first.
      ChooseCellPalette(c, r, rect, cellPalette, range);
      DitherCell(APreview, AScreen, c, r, rect, cellPalette, range);
      ++finished;
      if (Progress)
        Progress->SetProgress(total, finished);
    }
    if (SerpentineScanning)
      SetMirror(!Mirror());
  }
}

int32_t TPxDoubleCellImage::PairsPerRow() const {
  // Rounds up so that a single last cell counts as a pair: 5 columns make 3 pairs.
  return (CellColumns() + 1) / 2;
}

TRect TPxDoubleCellImage::SecondOfPair(int32_t ACellX, int32_t ACellY, bool AMirror, const TRect &AFirst) const {
  if (ACellX + 1 < CellColumns())
    return ScanCellRect(ACellX + 1, ACellY, AMirror);
  return TRect{AFirst.Right, AFirst.Top, AFirst.Right, AFirst.Bottom};
}

int32_t TPxDoubleCellImage::ListAheadJobs() {
  // Convert dereferences TrialOptions once this returns more than 0, so the null test here has to
  // stay.
  if (FPaletteLists.size() < 2 || ProcessorCount() < 2 || PairsPerRow() * CellRows() < 2 || !TrialOptions)
    return 0;
  // A pair's choice searches both cells in every list, the chain searches them in one: about as many jobs
  // as lists keep up with it.
  return std::min(ProcessorCount() - 1, static_cast<int32_t>(FPaletteLists.size()));
}

bool TPxDoubleCellImage::TakeListAhead(TSearchAhead &AAhead, int32_t APair, const TRect &ARect1, const TRect &ARect2) {
  const TSearchAhead::TSlot *slot = AAhead.Take(APair, *Helper);
  if (!slot || slot->Result.Index < 0)
    return false;
  // The present pixels are loaded with the grey setting of the searched ones, as the two could not
  // be compared otherwise.
  const bool grey = slot->Input[0].Grey;
  AAhead.Now[0].Load(PixelData(), Width(), Mirror(), ARect1, grey);
  AAhead.Now[1].Load(PixelData(), Width(), Mirror(), ARect2, grey);
  // A difference in either cell discards the result, and false makes ConvertCellRows choose the
  // list from the present pixels. The jobs thus save time without changing the outcome.
  if (!AAhead.Now[0].SameAs(slot->Input[0]) || !AAhead.Now[1].SameAs(slot->Input[1]))
    return false;
  const auto chosen = static_cast<size_t>(slot->Result.Index);
  SetPaletteList(FPaletteLists[chosen].get(), FListCandidates[chosen].get());
  return true;
}

void TPxDoubleCellImage::ChoosePaletteList(const TRect &ARect1, const TRect &ARect2) {
  if (ProcessorCount() < 2)
    ChoosePaletteListSerial(ARect1, ARect2, *Helper);
  else
    ChoosePaletteListParallel(ARect1, ARect2);
}

void TPxDoubleCellImage::ChoosePaletteListSerial(const TRect &ARect1, const TRect &ARect2, TPxCellHelper &AHelper) {
  ChoosePaletteListBy(ARect1, ARect2, false, AHelper);
}

void TPxDoubleCellImage::ChoosePaletteListParallel(const TRect &ARect1, const TRect &ARect2) {
  ChoosePaletteListBy(ARect1, ARect2, true, *Helper);
}

template <class TLeast> int32_t TPxDoubleCellImage::ChooseListBy(bool ASecond, TLeast ALeast) const {
  int32_t chosen = -1;
  double best = 0;
  for (size_t i = 0; i < FPaletteLists.size(); ++i) {
    // Scores are asked for list by list, cell 0 before cell 1, and callers may rely on that order,
    // as the hint and the cancel check do.
    double sum = ALeast(i, 0);
    sum += ASecond ? ALeast(i, 1) : 0.0;
    // The first list is taken whatever its sum, and a later one must be strictly lower. Sums of 8,
    // 8 and 7 choose list 2; with only the first two, list 0 stays. Without lists the result is
    // -1.
    if (chosen < 0 || sum < best) {
      chosen = static_cast<int32_t>(i);
      best = sum;
    }
  }
  return chosen;
}

void TPxDoubleCellImage::ChoosePaletteListBy(const TRect &ARect1, const TRect &ARect2, bool AParallel,
                                             TPxCellHelper &AHelper) {
  // If a search raises an exception, no list is set afterwards, rather than that of the previous
  // pair.
  SetPaletteList(nullptr);
  // The least score of a cell, 0 when the list has no usable candidate.
  const int32_t chosen = ChooseListBy(!ARect2.IsEmpty(), [&](size_t AList, int32_t ACell) {
    const pxcell::TResult r = SearchCell(ACell == 0 ? ARect1 : ARect2, *FListCandidates[AList], AParallel, AHelper);
    // Tested after the last cell of each list, which is cell 0 when the pair has no second cell.
    // EAbort then leaves before this list's sum is compared.
    if (AParallel && ACell == (ARect2.IsEmpty() ? 0 : 1))
      CheckAbort(CancelFlag);
    return r.Index >= 0 ? r.Score : 0.0;
  });
  if (chosen >= 0)
    SetPaletteList(FPaletteLists[static_cast<size_t>(chosen)].get(),
                   FListCandidates[static_cast<size_t>(chosen)].get());
}
