#include "PxDoubleCellImage.h"

#include "PxBitmaps.h"
#include "PxCellPalette.h"
#include "PxCellSearch.h"
#include "PxData.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxProgress.h"
#include "PxThreadJob.h"
#include "SysUtils.h"

#include <exception>

namespace {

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
  if (AIndex < 0 || AIndex >= PaletteListsCount())
    RaiseListIndexError(AIndex);
  return *FPaletteLists[static_cast<size_t>(AIndex)];
}

std::unique_ptr<TPxBitmap> TPxDoubleCellImage::Convert(const std::atomic<uint8_t> *ACancel,
                                                       TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress,
                                                       TPxData *AScreen) {
  const int32_t total = CellColumns() * CellRows();
  int32_t finished = 0;
  const TConversionScope conversion = StartConversion(ACancel, AOptions, AProgress, TPxCellMethod::V1);

  // The lists exist only during the conversion, whatever happens.
  struct TCleanUp {
    TPxDoubleCellImage &Image;
    ~TCleanUp() {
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
    FListCandidates.push_back(std::make_unique<pxcell::TCandidates>(*list));
    if (FListCandidates.back()->FirstUsable() < 0)
      throw Exception("The cell palette list holds no usable cell palette");
  }

  std::unique_ptr<TPxBitmap> preview = CreatePreviewBitmap();
  SetMirror(false);
  for (int32_t r = 0; r < CellRows(); ++r) {
    BeginCellRow(r, preview.get(), AScreen);
    for (int32_t c = 0; c < CellColumns(); ++c) {
      CheckAbort(CancelFlag);
      CellX = c;
      const TRect rect = ScanCellRect(c, r, Mirror());
      if (c % 2 == 0) {
        // The pair's second cell; empty when this is the row's last cell.
        TRect second{rect.Right, rect.Top, rect.Right, rect.Bottom};
        if (c + 1 < CellColumns())
          second = ScanCellRect(c + 1, r, Mirror());
        if (FPaletteLists.size() == 1)
          SetPaletteList(FPaletteLists[0].get(), FListCandidates[0].get());
        else
          ChoosePaletteList(rect, second);
      }
      TPxCellPalette *cellPalette = nullptr;
      TPxLinRGBColor range{0, 0, 0};
      ChooseCellPalette(c, r, rect, cellPalette, range);
      DitherCell(preview.get(), AScreen, c, r, rect, cellPalette, range);
      ++finished;
      if (Progress)
        Progress->SetProgress(total, finished);
    }
    if (SerpentineScanning)
      SetMirror(!Mirror());
  }
  return preview;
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

void TPxDoubleCellImage::ChoosePaletteListBy(const TRect &ARect1, const TRect &ARect2, bool AParallel,
                                             TPxCellHelper &AHelper) {
  SetPaletteList(nullptr);
  int32_t chosen = -1;
  double best = 0;
  for (size_t i = 0; i < FPaletteLists.size(); ++i) {
    // The least score of a cell, 0 when the list has no usable candidate.
    auto least = [&](const TRect &ARect) {
      pxcell::TResult r = SearchCell(ARect, *FListCandidates[i], AParallel, AHelper);
      return r.Index >= 0 ? r.Score : 0.0;
    };
    double sum = least(ARect1) + (ARect2.IsEmpty() ? 0.0 : least(ARect2));
    if (chosen < 0 || sum < best) {
      chosen = static_cast<int32_t>(i);
      best = sum;
    }
    if (AParallel)
      CheckAbort(CancelFlag);
  }
  if (chosen >= 0)
    SetPaletteList(FPaletteLists[static_cast<size_t>(chosen)].get(),
                   FListCandidates[static_cast<size_t>(chosen)].get());
}
