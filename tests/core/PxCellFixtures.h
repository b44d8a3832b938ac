// A small attribute-cell platform of our own for the cell conversion tests: 8 x 8 cells (any size can be
// given), two colours per cell out of 16, a one-bit pixel plane followed by one attribute byte per cell
// (paper in the high nibble, ink in the low nibble), and a 4-bit preview in the 16 colours.
#pragma once

#include "PxBitmaps.h"
#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxDoubleCellImage.h"
#include "PxPalette.h"
#include "PxProgress.h"
#include "PxScreens.h"
#include "TBitmap32.h"

#include <functional>
#include <memory>
#include <vector>

namespace pxcelltest {

// 16 distinct colours: the eight corners of the cube at full and at half intensity (black and a dark grey
// in place of the second black).
inline std::unique_ptr<TPxPalette256> Palette16() {
  auto p = std::make_unique<TPxPalette256>();
  for (int bright = 1; bright >= 0; --bright)
    for (int i = 0; i < 8; ++i) {
      uint8_t on = bright ? 255 : 188;
      if (!bright && i == 0)
        p->AddRGB(64, 64, 64);
      else
        p->AddRGB(i & 4 ? on : 0, i & 2 ? on : 0, i & 1 ? on : 0);
    }
  return p;
}

// Single colours as ink (16), then every pair paper < ink (120).
class TTestCellList : public TPxCellPaletteList {
public:
  explicit TTestCellList(TPxPalette256 &APalette) {
    int n = APalette.GetCount();
    for (int i = 0; i < n; ++i)
      Add(std::make_unique<TPxCellPaperIncPalette>(APalette, -1, i, true, 0));
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        Add(std::make_unique<TPxCellPaperIncPalette>(APalette, i, j));
  }
};

// The platform palette index of entry k of a cell palette.
inline int32_t PlatformIndex(const TPxCellPalette *ACell, int32_t k) {
  auto *p = dynamic_cast<const TPxCellPaperIncPalette *>(ACell);
  if (!p)
    return k;
  if (p->SingleColor)
    return p->Index1 >= 0 ? p->Index1 : p->Index2;
  return k == 0 ? p->Index1 : p->Index2;
}

// Pixel bits, then one attribute byte per cell, row by row.
class TTestCellScreen : public TPxCellScreen {
public:
  TTestCellScreen(int32_t AWidth, int32_t AHeight, int32_t ACellWidth, int32_t ACellHeight)
      : TPxCellScreen(AWidth, AHeight, nullptr), FColumns((AWidth + ACellWidth - 1) / ACellWidth),
        FRows((AHeight + ACellHeight - 1) / ACellHeight) {
    Memory.assign(static_cast<size_t>(BytesPerLine() * AHeight + FColumns * FRows), 0);
    FBits = Memory.data();
  }
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override { return Memory[AttrOffset(cellX, cellY)]; }
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override {
    Memory[AttrOffset(cellX, cellY)] = static_cast<uint8_t>(attr);
  }

  std::vector<uint8_t> Memory;

private:
  size_t AttrOffset(int32_t cellX, int32_t cellY) const {
    if (Mirror())
      cellX = FColumns - 1 - cellX;
    return static_cast<size_t>(BytesPerLine() * Height() + cellY * FColumns + cellX);
  }
  int32_t FColumns, FRows;
};

// The platform's hooks over either cell image class.
template <class TBase> class TTestCellHooks : public TBase {
public:
  using TBase::TBase;

  // Test controls.
  std::function<void(int32_t, int32_t)> OnMapCell;
  std::function<void(int32_t)> OnProgress;
  std::function<void(TPxData *, int32_t, int32_t, TPxCellPalette *)> OnEncode;
  // Called with each preview pixel's colour index before it is written.
  std::function<void(int32_t, int32_t, TPxCellPalette *, int32_t)> OnPreviewPixel;
  bool PreviewCreated = false;

  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override {
    PreviewCreated = true;
    return std::make_unique<TPxBitmap4>(this->Width(), this->Height(), this->Palette);
  }
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override {
    if (OnEncode)
      OnEncode(AScreen, ACellX, ACellY, ACellPalette);
    if (!AScreen)
      return;
    auto *p = static_cast<TPxCellPaperIncPalette *>(ACellPalette);
    int paper = p->SingleColor ? (p->PaperInc ? PlatformIndex(p, 0) : 0) : p->Index1;
    int ink = p->SingleColor ? (p->PaperInc ? 0 : PlatformIndex(p, 0)) : p->Index2;
    static_cast<TTestCellScreen *>(AScreen)->SetAttr(ACellX, ACellY, paper << 4 | ink);
  }
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override {
    if (OnPreviewPixel)
      OnPreviewPixel(X, Y, ACellPalette, AColorIndex);
    APreview->SetPixel(X, Y, PlatformIndex(ACellPalette, AColorIndex));
  }
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override {
    if (!AScreen)
      return;
    auto *p = static_cast<TPxCellPaperIncPalette *>(ACellPalette);
    AScreen->SetPixel(X, Y, p->SingleColor ? (p->PaperInc ? 0 : 1) : AColorIndex);
  }
  void MapCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
               TPxCellPalette *ACellPalette) override {
    if (OnMapCell)
      OnMapCell(ACellX, ACellY);
    TBase::MapCell(APreview, AScreen, ACellX, ACellY, ARect, ACellPalette);
  }
  void ReportProgress(TPxDestProgress *AProgress, int32_t ATotal, int32_t ADone) override {
    if (OnProgress)
      OnProgress(ADone);
    TBase::ReportProgress(AProgress, ATotal, ADone);
  }

  // Protected state for the tests.
  using TPxBaseCellImage::CancelFlag;
  using TPxBaseCellImage::CellDiffusion;
  using TPxBaseCellImage::CellX;
  using TPxBaseCellImage::CellY;
  using TPxBaseCellImage::Helper;
  using TPxBaseCellImage::HelperPool;
  using TPxBaseCellImage::LimitErrorAtBlockBoundary;
  using TPxBaseCellImage::LimitErrorInsideBlock;
  using TPxBaseCellImage::ScanCellRect;
  using TPxBaseCellImage::SetCellRows;
  using TPxBaseCellImage::TrialOptions;
};

class TTestCellImage : public TTestCellHooks<TPxCellImage> {
public:
  using TTestCellHooks::TTestCellHooks;

  std::function<TPxCellPaletteList *(TPxPalette256 &)> MakeList;
  int FreedLists = 0;

  TPxCellPaletteList *CreatePaletteList() override {
    return MakeList ? MakeList(*Palette) : new TTestCellList(*Palette);
  }
  void FreePaletteList(TPxCellPaletteList *AList) override {
    ++FreedLists;
    TPxCellImage::FreePaletteList(AList);
  }
};

// Lists made by MakeList(palette, index); ListCount of them.
class TTestDoubleCellImage : public TTestCellHooks<TPxDoubleCellImage> {
public:
  using TTestCellHooks::TTestCellHooks;

  std::function<std::unique_ptr<TPxCellPaletteList>(TPxPalette256 &, int32_t)> MakeList;
  int32_t ListCount = 1;

  std::unique_ptr<TPxCellPaletteList> CreatePaletteListByIndex(int32_t AIndex) override {
    return MakeList ? MakeList(*Palette, AIndex) : std::make_unique<TTestCellList>(*Palette);
  }
  int32_t PaletteListCount() override { return ListCount; }
};

// Options of the test platform: the 16 colours as the working palette.
inline std::unique_ptr<TPxDestEngineOptions> CellOptions(TPxCellMethod AMethod, TPxDitherMethod ADither,
                                                         bool ASerpentine = true) {
  auto o = PxCreateOptions<TPxDestEngineOptions>();
  auto p = Palette16();
  o->SetPalette(p.get());
  o->SetCellMethod(AMethod);
  o->SetDitherMethod(ADither);
  o->SetSerpentineScanning(ASerpentine);
  return o;
}

// What one conversion wrote: screen bytes and preview values in plain order.
struct TCellResult {
  std::vector<uint8_t> Screen;
  std::vector<int32_t> Preview;
  friend bool operator==(const TCellResult &, const TCellResult &) = default;
};

template <class TImage = TTestCellImage>
TCellResult ConvertWith(const TBitmap32 &ABitmap, TPxDestEngineOptions &AOptions,
                        const std::function<void(TImage &)> &ASetUp = nullptr, int32_t ACellWidth = 8,
                        int32_t ACellHeight = 8) {
  TImage image(ACellWidth, ACellHeight, ABitmap);
  if (ASetUp)
    ASetUp(image);
  TTestCellScreen screen(ABitmap.Width(), ABitmap.Height(), ACellWidth, ACellHeight);
  auto opts = PxCreateOptions<TPxDestEngineOptions>();
  opts->Assign(AOptions);
  TPxDestProgress progress;
  std::unique_ptr<TPxBitmap> preview = image.Convert(nullptr, *opts, &progress, &screen);
  TCellResult r;
  screen.SetMirror(false);
  r.Screen = screen.Memory;
  preview->SetMirror(false);
  for (int32_t y = 0; y < preview->Height(); ++y)
    for (int32_t x = 0; x < preview->Width(); ++x)
      r.Preview.push_back(preview->GetPixel(x, y));
  return r;
}

} // namespace pxcelltest
