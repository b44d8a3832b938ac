// The ULAplus writer (the platform "ZX Spectrum UlaPlus" registers its engines through
// PxSavePlatformZxSpectrumUlaPlusModes.h): the standard ZX screen, or the Timex hi-colour screen,
// followed by a 64-entry ULAplus palette (four CLUTs of 8 paper and 8 ink colours, chosen by attribute
// bits 7-6).  Palette modes "Gray", "Color (17 colors)" and "Custom" lay at most 17 colours out so that
// every pair shares a CLUT; "Color (64 colors, slow)" and every other mode quantise the picture's cell
// pairs into four CLUTs (PxSavePlatformZxSpectrumUlaPlusQuantization.h).  The eLeMeNt ZX writer
// subclasses the engine for its own ULA+ mode.
//
// The working palette of a conversion: block k (0..3) holds the papers at 16k+0..16k+7 and the inks at
// 16k+8..16k+15; a slot without a colour is black with the Excluded flag set (a placeholder).  Blocks may
// be missing at the end (16 or 48 entries).
#pragma once

#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxDestEngines.h"
#include "PxPaletteType.h"
#include "PxSavePlatformZxSpectrumCommon.h"

#include <string_view>

class TPxStreamList;

// ---------------------------------------------------------------------------------------------------------
// Options

// "256x192x8 (8x8)": type "v1.1", palette mode "Color (17 colors)", error diffusion 80 %.
class TPxULAPlusEngineOptions : public TPxZxSpectrumEngineOptions {
public:
  using TPxZxSpectrumEngineOptions::TPxZxSpectrumEngineOptions;

protected:
  // Outside an update: the working palette becomes the exact greys of the type ("Gray" with a colour
  // type) or the full palette of the type; the master palette (from which fixed colours are picked) is
  // the full palette in modes "Gray", "Color (17 colors)" and "Custom", empty otherwise.
  void DoUpdatePalette() override;
  void Create() override;
};

// "256x192x8 (8x1)": cells 8 x 1, no error limits, dither method 2.
class TPxULAPlusTimexEngineOptions : public TPxULAPlusEngineOptions {
public:
  using TPxULAPlusEngineOptions::TPxULAPlusEngineOptions;
  int32_t GetCellHeight() const override;

protected:
  void Create() override;
};

// ---------------------------------------------------------------------------------------------------------
// Screens

// The standard colour screen with an index mapping for two-colour conversions: while the mapping is on,
// SetPixel takes the first index as bit 0 and the second as bit 1 (reversed with swap) and raises
// EOSError 87 for any other value; while it is off values pass unchanged.
class TPxULAPlusScreen : public TPxZxSpectrumColorScreen {
public:
  using TPxZxSpectrumColorScreen::TPxZxSpectrumColorScreen;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  void SetMapping(bool AOn, bool ASwap, int32_t AFirst, int32_t ASecond);

private:
  bool FMapping = false;
  bool FSwap = false;
  int32_t FFirst = 0;
  int32_t FSecond = 0;
};

// The Timex hi-colour layout: one attribute per 8-pixel group and pixel line, at 6144 + the bitmap offset
// of that group (cell height 1).
class TPxULAPlusExtendedScreen : public TPxULAPlusScreen {
public:
  using TPxULAPlusScreen::TPxULAPlusScreen;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// ---------------------------------------------------------------------------------------------------------
// The final cell conversion

// The candidates of a working palette: first every entry once per colour (not excluded, not a colour an
// earlier single holds) as a one-colour cell, paper or ink by its half of the block; then, block by block,
// every present paper entry with every present ink entry.  With AGrayPalette only entries whose colour it
// holds are admitted.
class TPxULAPlusPalette64List : public TPxCellPaletteList {
public:
  explicit TPxULAPlusPalette64List(TPxPalette256 &APalette, TPxPalette256 *AGrayPalette = nullptr);
};

// The attribute image over the working palette.  The picture it is made from is adjusted by the engine
// (lightness and saturation fix, grey) before any palette work.
class TPxULAPlusImage : public TPxCellImage {
public:
  using TPxCellImage::TPxCellImage;

  TPxPaletteType PaletteType = ptV11;
  TPxPaletteMode PaletteMode = TPxPaletteMode::Color17;
  // Set once a counting pass filled the first two thirds of the progress.
  bool AfterCountingPass = false;

  // Sets the options' UseAsGrayPalette, then converts: colours match by luminance and, for a colour type,
  // only the type's exact greys are offered.
  std::unique_ptr<TPxBitmap> ConvertGray(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                         TPxDestProgress *AProgress, TPxData *AScreen);
  // Every cell already holds the attribute of the pair; pixels darker than the middle become working
  // entry ADark, the others ALight, written through the screen's mapping (on, ASwap, ADark, ALight).
  std::unique_ptr<TPxBitmap> ConvertTwoColors(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                              TPxULAPlusScreen &AScreen, int32_t ADark, int32_t ALight, bool ASwap);

  // FitLuminanceToPalette with the working palette.
  void BeforeConvert() override;
  TPxCellPaletteList *CreatePaletteList() override;
  // (CLUT shl 6) or (paper shl 3) or ink; a pair spanning two blocks raises EOSError 87.
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
  // The working-palette index of the colour.
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override;
  // 0 for a paper colour, 1 for an ink colour.
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override;
  // After a counting pass (3 x total, done + 2 x total), else as given.
  void ReportProgress(TPxDestProgress *AProgress, int32_t ATotal, int32_t ADone) override;

protected:
  // An 8-bit preview over the working palette.
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
};

// ---------------------------------------------------------------------------------------------------------
// The 17-colour layout and the palette bytes

// Lays the (at most 17) colours c0..c(n-1) of APalette out in blocks of 8: CLUT 0 papers c0..c7, inks
// c1..c8; with n > 9 also CLUT 1 papers c0..c7, inks c9..c16 and CLUT 2 papers c8..c15, inks c9..c16.
// Positions at or beyond n become placeholders.  So every pair ca, cb (a < b) shares a CLUT with ca as
// paper and cb as ink.  16 entries for n <= 9, else 48.  More than 17 colours raise EOSError 87.
void ArrangePalette17(TPxPalette256 &APalette);

// Places colours A (paper) and B (ink) of the 17-colour layout into CLUT 0, 1 or 2, else the other way
// round (ASwap true), and writes that attribute into every cell (32 columns, 192 / ACellHeight rows).
// A and B become the working-palette positions of their own colours.  EOSError 87 when no CLUT fits.
void FillPairAttributes(TPxCellScreen &AScreen, int32_t ACellHeight, int32_t &A, int32_t &B, bool &ASwap);

// The 64 palette bytes at ABytes: for every working entry that is present and not a placeholder, the first
// code of AFull (the full palette of the type) of exactly its colour ("Internal error" when none is).
void WriteUlaPlusPaletteBytes(TPxPalette256 &AWorking, TPxPalette256 &AFull, uint8_t *ABytes);

// ---------------------------------------------------------------------------------------------------------
// Engines

// "256x192x8 (8x8)": ".scr" of 6976 bytes, the standard screen and the palette.
class TPxULAPlusEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override;
  std::string_view ModeName() const override;
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override;
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override;
  // The full palette of the options' type, in a square grid.
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override;
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *APalette1,
                                     TPxPalette256 *APalette2, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override;

  // What the subclasses change: file size, attribute cell height, screen layout, extension.
  virtual int32_t GetScreenFileSize() const;
  virtual int32_t GetAttrCellHeight() const;
  virtual std::unique_ptr<TPxULAPlusScreen> CreateScreen(uint8_t *AFileBytes) const;
  virtual std::string_view GetFileExtension() const;

private:
  // Palette modes 1, 10 and 20: at most 17 colours laid out by ArrangePalette17.
  std::unique_ptr<TPxBitmap> ConvertReduced(TPxCancel ACancel, TPxULAPlusImage &AImage, TPxPalette256 &AFull,
                                            TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                            TPxULAPlusScreen &AScreen) const;
};

// "256x192x8 (8x1)": ".scr" of 12352 bytes, the Timex hi-colour screen and the palette.
class TPxULAPlusTimexEngine : public TPxULAPlusEngine {
public:
  std::string_view ModeName() const override;
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override;
  int32_t GetScreenFileSize() const override;
  int32_t GetAttrCellHeight() const override;
  std::unique_ptr<TPxULAPlusScreen> CreateScreen(uint8_t *AFileBytes) const override;
};
