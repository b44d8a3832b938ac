// Double-cell conversion: screen modes in which two horizontally adjacent cells form a pair that takes its
// cell palettes from one candidate list, chosen per pair among several lists.
//
// A destination engine of such a mode subclasses TPxDoubleCellImage, gives the number of lists and each
// list, and implements the pixel and attribute hooks of TPxCellImage.  The conversion works like cell
// method V1 (cell by cell, trial search, cell-aware dithering); before the first cell of each pair it
// chooses the pair's list: the one whose best candidates score lowest on both cells together.  Pairs
// follow the scan order, so in a mirrored row they are counted from the physical right edge.
#pragma once

#include "PxCellImage.h"

#include <memory>
#include <vector>

class TPxDoubleCellImage : public TPxCellImage {
public:
  TPxDoubleCellImage(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap);
  ~TPxDoubleCellImage() override;

  // Converts like V1 whatever the cell method.  AOptions' LightnessFix and SaturationFix are applied to the
  // picture and stay in AOptions, and BeforeConvert is not called (StartConversion with the fixes kept and
  // no BeforeConvert).  AProgress may be nullptr.  No list, or a list without a usable candidate, raises an
  // Exception saying so.
  std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress *AProgress, TPxData *AScreen) override;

  // A new candidate list for index AIndex (0 .. PaletteListCount() - 1); the conversion owns it.
  virtual std::unique_ptr<TPxCellPaletteList> CreatePaletteListByIndex(int32_t AIndex) = 0;
  // How many candidate lists the mode has.
  virtual int32_t PaletteListCount() { return 1; }

  // The lists of the running conversion.  EListError for an index outside them.
  TPxCellPaletteList &GetPaletteList(int32_t AIndex) const;
  int32_t PaletteListsCount() const { return static_cast<int32_t>(FPaletteLists.size()); }

  // Sets PaletteList to the list whose least scores for the two cells (their pixels as they are; an empty
  // ARect2 scores 0) add up lowest, the earlier list on equal sums.  Serially with ProcessorCount() < 2,
  // else with the searches on the pool; the same choice either way.
  void ChoosePaletteList(const TRect &ARect1, const TRect &ARect2);
  void ChoosePaletteListSerial(const TRect &ARect1, const TRect &ARect2, TPxCellHelper &AHelper);
  void ChoosePaletteListParallel(const TRect &ARect1, const TRect &ARect2);

  // Not used by this conversion: the lists come from CreatePaletteListByIndex.
  TPxCellPaletteList *CreatePaletteList() override;

private:
  void ChoosePaletteListBy(const TRect &ARect1, const TRect &ARect2, bool AParallel, TPxCellHelper &AHelper);
  // The list whose cells' least scores add up lowest, the earlier on equal sums: ALeast(list, cell) gives
  // the least score of the pair's cell 0 or 1 (1 only with ASecond) in that list, 0 when it has no usable
  // candidate.
  template <class TLeast> int32_t ChooseListBy(bool ASecond, TLeast ALeast) const;
  // The cells in scan order, each pair's list chosen (taken from AAhead when it has searched the pair,
  // nullptr: none), each cell chosen and dithered.
  void ConvertCellRows(TPxBitmap *APreview, TPxData *AScreen, TSearchAhead *AAhead);
  // Pairs in a cell row (the last one may have no second cell).
  int32_t PairsPerRow() const;
  // The second cell of the pair whose first cell is scan column ACellX of row ACellY; an empty rectangle
  // right of AFirst when the row has no cell after it.
  TRect SecondOfPair(int32_t ACellX, int32_t ACellY, bool AMirror, const TRect &AFirst) const;
  // Jobs that choose the pairs' lists ahead of the chain; 0: the chain chooses them itself (one list, one
  // processor, a single pair).
  int32_t ListAheadJobs();
  // The pair's list chosen ahead, set when its cells' pixels are bit for bit those the choice read; false
  // when the chain is to choose it itself.
  bool TakeListAhead(TSearchAhead &AAhead, int32_t APair, const TRect &ARect1, const TRect &ARect2);

  std::vector<std::unique_ptr<TPxCellPaletteList>> FPaletteLists;
  std::vector<std::unique_ptr<pxcell::TCandidates>> FListCandidates;
};
