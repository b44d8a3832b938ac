// The interlaced modes of the platform "ZX Spectrum": two standard screens in one ".lce" file that the
// machine shows on alternate frames, so that the picture has 384 lines (even lines in the first screen, odd
// lines in the second).
// - "256x384x4 Interlaced v1" converts a 256 x 384 picture with attribute cells 8 pixels wide and 16 picture
//   lines high; both screens share the attributes.
// - "256x384x4 Interlaced v2" converts a 256 x 192 picture: each picture line becomes a pair of screen lines
//   (one per frame) and each 8 x 8 cell gets its own paper and ink per frame.  It is the two-frame cell
//   conversion with the frames interleaved in space, a flicker style, and a frame order chosen against the
//   neighbouring cells.
// The engines are registered through RegisterPlatformZxSpectrum.
#pragma once

#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxSavePlatformZxSpectrumCommonGiga.h"

class TPxDestEngineClass;

// The ".lce" file: screen 0 (bitmap and attributes) then screen 1.
constexpr int32_t ZxInterlacedFileSize = 2 * ZxScreenSize;

// ---------------------------------------------------------------------------------------------------------
// Options

// "256x384x4 Interlaced v1": 256 x 384 native pixels shown at "2:1", cells 8 x 16, "Сolor" on the linear
// colour model, error diffusion 90 %.
class TPxZxSpectrumInterlacedEngineOptions : public TPxZxSpectrumEngineOptions {
public:
  using TPxZxSpectrumEngineOptions::TPxZxSpectrumEngineOptions;
  TPxSize64 GetNativeSize() const override;
  int32_t GetCellHeight() const override;

protected:
  void DoUpdatePalette() override;
  void Create() override;
};

// "256x384x4 Interlaced v2": 256 x 192, cells 8 x 8, "Сolor" on the linear colour model, mixes "Linear", no
// limit on flickering, error diffusion 90 %.  The result palette is the 16 model colours.
class TPxZxSpectrumGigaInterlacedEngineOptions : public TPxZxSpectrumEngineOptions {
public:
  using TPxZxSpectrumEngineOptions::TPxZxSpectrumEngineOptions;

protected:
  void DoUpdatePalette() override;
  void Create() override;
};

// ---------------------------------------------------------------------------------------------------------
// Screens

// A 256 x 384 plane over the 13824 ".lce" bytes, all set to 71 (bright, black paper, white ink) by the
// constructor.  Pixel (x, y) is bit 7 - x mod 8 of byte 6912 * (y mod 2) + ZX address of line y div 2 +
// x div 8.  SetAttr writes the attribute of cell row 0..23 into both screens; GetAttr reads screen 0.
class TPxZxSpectrumInterlacedScreen : public TPxCellScreen {
public:
  explicit TPxZxSpectrumInterlacedScreen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;

protected:
  // The attribute byte of cell row ARow (0..23) of screen AScreen; the column mirrors with the picture.
  uint8_t &AttributeByte(int32_t AScreen, int32_t cellX, int32_t ARow) const;
};

// The same plane with an attribute per screen: cell rows 0..23 address screen 0, rows 24..47 screen 1.
class TPxZxSpectrumGigaInterlacedScreen : public TPxZxSpectrumInterlacedScreen {
public:
  using TPxZxSpectrumInterlacedScreen::TPxZxSpectrumInterlacedScreen;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// ---------------------------------------------------------------------------------------------------------
// Frame order of an interlaced two-frame cell

// The luminances an 8 x 8 cell of the interlaced two-frame screen shows, per picture row r (frame 0 on
// screen line 16 cy + 2r, frame 1 on the line below): the sums over its 8 pixels (F0, F1), its leftmost
// (L0, L1) and rightmost (R0, R1) pixels in scan order; T the 8 pixels of its first screen line (frame 0),
// B those of its last (frame 1).
struct TPxZxInterlacedCellFeatures {
  double F0[8] = {}, F1[8] = {};
  double L0[8] = {}, L1[8] = {};
  double R0[8] = {}, R1[8] = {};
  double T[8] = {}, B[8] = {};
};

// The features of scan cell (ACellX, ACellY) as the screen shows it now, read through its mirror flag (so
// the cells of one row compare physically touching edges); APure gives the luminance of ZX colours 0..15.
TPxZxInterlacedCellFeatures ReadZxInterlacedCellFeatures(const TPxZxSpectrumGigaInterlacedScreen &AScreen,
                                                         TPxPalette256 &APure, int32_t ACellX, int32_t ACellY);

// The test against the left neighbour N: 2 (swap the frames of C) when the frames of both cells rise and
// fall together, else 1 (keep); on a tie the touching edges decide, and their tie swaps.
int32_t PxZxInterlacedHorizontalTest(const TPxZxInterlacedCellFeatures &C, const TPxZxInterlacedCellFeatures &N);
// The test against the upper neighbour U: 2 (swap) when the touching rows differ more as they are than
// crossed, 1 (keep) when less; on a tie the touching screen lines' pixels of each column parity decide, and
// their tie is 0 (undecided).
int32_t PxZxInterlacedVerticalTest(const TPxZxInterlacedCellFeatures &C, const TPxZxInterlacedCellFeatures &U);

// ---------------------------------------------------------------------------------------------------------
// The two-frame image of "256x384x4 Interlaced v2"

// Converts a 256 x 192 picture into a TPxZxSpectrumGigaInterlacedScreen (256 x 384) with the options'
// pair palette (BuildZxGigaMixPalette without excluding mirrored pairs, UseAsGrayPalette in "Gray").  Cells
// are written with method V1 whatever the options say.  The flicker style decides the rest:
// - "Lines": cells stay as dithered, then the frame order is chosen against the neighbours;
// - "Chessboard": both frames use the same paper and ink, cells are re-encoded, never swapped;
// - "Mixed": re-encoded, then ordered against the neighbours.
class TPxZxSpectrumGigaInterlacedImage : public TPxZxSpectrumGigascreenImage {
public:
  using TPxZxSpectrumGigascreenImage::TPxZxSpectrumGigascreenImage;

  // Returns a 512 x 384 TPxBitmap4 over the 16 pure colours: screen pixel (x, y) shown at (2x, y) and
  // (2x + 1, y).  "Internal error" when AScreen is not a TPxZxSpectrumGigaInterlacedScreen of twice the
  // picture's height.
  std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress *AProgress, TPxData *AScreen) override;
  // Not in grey, usage 1 or 2: every pixel brighter than pure white (pair entry 119) is scaled down to it.
  void BeforeConvert() override;
  // Two-frame cells of the colour usage; "Chessboard" allows only the same paper and ink in both frames.
  TPxCellPaletteList *CreatePaletteList() override;
  // Writes the cell's attributes (row cy for frame 0, cy + 24 for frame 1), its screen lines and preview
  // lines, re-encodes it and chooses its frame order as the flicker style asks.
  void DitherCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
                  TPxCellPalette *ACellPalette, const TPxLinRGBColor &ARange) override;

protected:
  // A TPxBitmap4 of width x (2 x height) over the pure colours.
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;

private:
  TPxZxSpectrumGigaInterlacedScreen &InterlacedScreen(TPxData *AScreen) const;
  // Re-encodes the cell just dithered, the bits of identical frames spread by true column parity.
  void ReencodeInterlacedCell(TPxZxSpectrumGigaInterlacedScreen &AScreen, int32_t ACellX, int32_t ACellY,
                              const TRect &ARect);
  // Swaps the cell's frames when its neighbours (the cells converted before it) ask for it.
  void OrderCellFrames(TPxZxSpectrumGigaInterlacedScreen &AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect);
  // The preview lines of the cell from its screen lines and attributes.
  void WriteCellPreview(TPxBitmap &APreview, TPxZxSpectrumGigaInterlacedScreen &AScreen, int32_t ACellX, int32_t ACellY,
                        const TRect &ARect);

  TPxFlickerStyle FFlickerStyle = TPxFlickerStyle::Lines;
};

// The engines in their list order: v1, v2.
const TPxDestEngineClass &ZxSpectrumInterlacedEngine();
const TPxDestEngineClass &ZxSpectrumGigaInterlacedEngine();
