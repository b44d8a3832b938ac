// The two-frame modes of the platform "ZX Spectrum": "256x192x4 B/W Giga" (".lcm", black and white mixed
// into three levels), "256x192x4 Giga" (".img" and ".mg8") and "256x192x4 MultiGiga 8x4", "8x2" and "8x1"
// (".mg4", ".mg2", ".mg1", attribute cells 8 pixels wide and 4, 2 or 1 lines high).  The machine alternates
// the two screens every frame, so a pixel shows the mix of two colours.  The options, screens and the
// panel declaration are here for the family's other two-frame writers; the engines are registered through
// RegisterPlatformZxSpectrum.
#pragma once

#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxSavePlatformZxSpectrumCommonGiga.h"

class IPxPanelBuilder;
class TPxDestEngineClass;

// ---------------------------------------------------------------------------------------------------------
// Options

// "256x192x4 B/W Giga": the linear colour model's settings, error diffusion 90 %.
class TPxZxSpectrumBWGigascreenEngineOptions : public TPxZxSpectrumEngineOptions {
public:
  using TPxZxSpectrumEngineOptions::TPxZxSpectrumEngineOptions;

protected:
  void Create() override;
};

// The colour two-frame modes: "Сolor" on the linear colour model, mixes calculated "Linear", no limit on
// flickering, error diffusion 90 %; the working palette is the pair palette with each mix listed once,
// rebuilt whenever UpdatePalette is called, inside an update bracket too.
class TPxZxSpectrumGigascreenEngineOptions : public TPxZxSpectrumEngineOptions {
public:
  using TPxZxSpectrumEngineOptions::TPxZxSpectrumEngineOptions;

protected:
  void DoUpdatePalette() override;
  bool RebuildsInsideUpdate() const override { return true; }
  void Create() override;
};

class TPxZxSpectrumMultiGigascreen4EngineOptions : public TPxZxSpectrumGigascreenEngineOptions {
public:
  using TPxZxSpectrumGigascreenEngineOptions::TPxZxSpectrumGigascreenEngineOptions;
  int32_t GetCellHeight() const override;
};

class TPxZxSpectrumMultiGigascreen2EngineOptions : public TPxZxSpectrumGigascreenEngineOptions {
public:
  using TPxZxSpectrumGigascreenEngineOptions::TPxZxSpectrumGigascreenEngineOptions;
  int32_t GetCellHeight() const override;
};

// 8 x 1 cells, dither method 2.
class TPxZxSpectrumMultiGigascreen1EngineOptions : public TPxZxSpectrumGigascreenEngineOptions {
public:
  using TPxZxSpectrumGigascreenEngineOptions::TPxZxSpectrumGigascreenEngineOptions;
  int32_t GetCellHeight() const override;

protected:
  void Create() override;
};

// ---------------------------------------------------------------------------------------------------------
// Screens

// The ".lcm" planes: two bitmaps of 6144 bytes in ZX line order, a clear bit being a lit pixel.  SetPixel
// takes 2 * A + B (the value the black-and-white two-frame conversion hands its screen): B goes to the
// first bitmap and A to the second.  GetPixel returns 0.
class TPxZxSpectrumBWGigascreenScreen : public TPxScreen2 {
public:
  explicit TPxZxSpectrumBWGigascreenScreen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// A multi-gigascreen file of cells 8 x h (h = 8, 4, 2; 1 for the ".mg1" subclass): the "MGH" header, the bitmaps of
// both frames, then the 192 / h attribute rows of frame 0 and of frame 1 (PxPlatformZxSpectrum.h).  The constructor
// writes the header; its border byte is the dark pure colour (pair entries 0, 17, ..., 119 of APairPalette) nearest to
// ABorderColor ($00RRGGBB).
class TPxZxSpectrumMultiGigascreenScreen : public TPxZxSpectrumGigascreenScreen {
public:
  TPxZxSpectrumMultiGigascreenScreen(uint8_t *AMemory, int32_t ACellHeight, TPxPalette256 &APairPalette,
                                     uint32_t ABorderColor);

  // Copies both frames of ASource (pixels and the 24 rows of 8 x 8 attributes); clears ASource's mirror
  // flag and this screen's first.
  void CopyFrom(TPxZxSpectrumGigascreenScreen &ASource);

  int32_t CellHeight() const { return FCellHeight; }

private:
  int32_t FCellHeight;
};

// The ".mg1" file: columns 8..23 have one attribute per 8 x 1 cell (cellY is the pixel line 0..191), the
// side columns 0..7 and 24..31 one per 8 x 8 cell (cellY is the cell row 0..23).
class TPxZxSpectrumMultiGigascreen1Screen : public TPxZxSpectrumMultiGigascreenScreen {
public:
  TPxZxSpectrumMultiGigascreen1Screen(uint8_t *AMemory, TPxPalette256 &APairPalette, uint32_t ABorderColor);
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
  int32_t GetAttr2(int32_t cellX, int32_t cellY) const override;
  void SetAttr2(int32_t cellX, int32_t cellY, int32_t attr) override;

private:
  uint8_t &Mg1Attribute(int32_t AFrame, int32_t cellX, int32_t cellY) const;
};

// ---------------------------------------------------------------------------------------------------------
// The mixed-cell image of ".mg1"

// The gigascreen image with its own cell walk: per cell row, the 8 x 8 cells of columns 0..7 (error limits
// on), the 8 x 1 cells of columns 8..23 line by line (limits off), the 8 x 8 cells of columns 24..31 (limits
// on); 3456 progress steps.  Made with cells 8 x 8 over a 256 x 192 picture ("Internal error" otherwise).
// Unlike the other cell conversions it leaves the options' lightness and saturation fix as they are, and
// calls BeforeConvert after the picture was made grey.
class TPxZxSpectrumMultiGigascreen1Image : public TPxZxSpectrumGigascreenImage {
public:
  TPxZxSpectrumMultiGigascreen1Image(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap)
      : TPxZxSpectrumGigascreenImage(ACellWidth, ACellHeight, ABitmap) {
    OwnShareTargets = true;
  }

  std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress *AProgress, TPxData *AScreen) override;
  // By the walk's order: a share waits when it reaches a cell still to come (the current cell being the one
  // at CellX and CellY, CellY counting lines while the current cell is 8 x 1), is added to a pixel of the
  // current cell, and is dropped in a finished cell.
  TPxCellShareTarget ShareTarget(int32_t nx, int32_t ny) const override;

protected:
  // The height (8 or 1) of the cell being converted.
  int32_t CurrentCellHeight = 8;

private:
  class TSideSearch;

  // The walk of every cell row, on the calling thread.
  void WalkCells(TPxBitmap &APreview, TPxCellGigaScreen &AScreen);
  // Chooses and dithers the cell of scan column AColumn at ARow (a cell row, or a line for 8 x 1 cells).
  void ConvertCell(int32_t AColumn, int32_t ARow, const TRect &ARect);

  // The searches of the side cells that other threads run beside the walk, or nullptr.
  TSideSearch *FSideSearch = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Engines and panels

// The panel of the colour two-frame modes: position; the palette group (the three ZX colour models, "Gray"
// and "Сolor", the 16 x 16 result palette, the mix calculation); colour usage without force-bright; max
// flickering; safe mode; dithering without block limits and cell method.
void DeclareZxSpectrumGigascreenUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions);

// The engines in their list order: B/W Giga, Giga, MultiGiga 8x4, 8x2, 8x1.
const TPxDestEngineClass &ZxSpectrumBWGigascreenEngine();
const TPxDestEngineClass &ZxSpectrumGigascreenEngine();
const TPxDestEngineClass &ZxSpectrumMultiGigascreen4Engine();
const TPxDestEngineClass &ZxSpectrumMultiGigascreen2Engine();
const TPxDestEngineClass &ZxSpectrumMultiGigascreen1Engine();
