// The writer of the platform "ZX Spectrum Spectra": eight modes of 256 x 192 pixels with attribute cells
// 8 pixels wide ("256x192 (8x1)" .. "(8x8)") or 4 pixels wide ("256x192 (4x1)" .. "(4x8)"), each in the
// palette types "15 colors (single byte)", "15 colors (double byte)", "64 colors (single byte)" (8-pixel
// cells only) and "64 colors (double byte)", written as the Spectra ".bin" file (PxPlatformZxSpectrumSpectra.h).
// The engines are registered through RegisterPlatformZxSpectrumSpectra.
#pragma once

#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxDoubleCellImage.h"
#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxSavePlatformZxSpectrumCommonImage.h"

#include <cstdint>
#include <memory>

class TPxDestEngineList;
class TPxPalette256;

// ---------------------------------------------------------------------------------------------------------
// Options

// Cells 8 x 8: "64 colors (double byte)", "Сolor", error diffusion 90 %.  The working palette is black and
// white in "Black/white", else the Spectra palette of the type (16 or 64 colours, in "Gray" three or four
// greys); not rebuilt while an update is open.
class TPxZxSpectrumSpectra8x8EngineOptions : public TPxZxSpectrumEngineOptions {
public:
  using TPxZxSpectrumEngineOptions::TPxZxSpectrumEngineOptions;

protected:
  void DoUpdatePalette() override;
  void Create() override;
};

class TPxZxSpectrumSpectra8x4EngineOptions : public TPxZxSpectrumSpectra8x8EngineOptions {
public:
  using TPxZxSpectrumSpectra8x8EngineOptions::TPxZxSpectrumSpectra8x8EngineOptions;
  int32_t GetCellHeight() const override;
};

// Cells 8 x 2, Jarvis, Judice and Ninke.
class TPxZxSpectrumSpectra8x2EngineOptions : public TPxZxSpectrumSpectra8x8EngineOptions {
public:
  using TPxZxSpectrumSpectra8x8EngineOptions::TPxZxSpectrumSpectra8x8EngineOptions;
  int32_t GetCellHeight() const override;

protected:
  void Create() override;
};

// Cells 8 x 1, Jarvis, Judice and Ninke without the block limits.
class TPxZxSpectrumSpectra8x1EngineOptions : public TPxZxSpectrumSpectra8x8EngineOptions {
public:
  using TPxZxSpectrumSpectra8x8EngineOptions::TPxZxSpectrumSpectra8x8EngineOptions;
  int32_t GetCellHeight() const override;

protected:
  void Create() override;
};

// Cells 4 x 8: the 8 x 8 defaults with "15 colors (double byte)".
class TPxZxSpectrumSpectra4x8EngineOptions : public TPxZxSpectrumSpectra8x8EngineOptions {
public:
  using TPxZxSpectrumSpectra8x8EngineOptions::TPxZxSpectrumSpectra8x8EngineOptions;
  int32_t GetCellWidth() const override;

protected:
  void Create() override;
};

class TPxZxSpectrumSpectra4x4EngineOptions : public TPxZxSpectrumSpectra4x8EngineOptions {
public:
  using TPxZxSpectrumSpectra4x8EngineOptions::TPxZxSpectrumSpectra4x8EngineOptions;
  int32_t GetCellHeight() const override;
};

// Cells 4 x 2, Jarvis, Judice and Ninke.
class TPxZxSpectrumSpectra4x2EngineOptions : public TPxZxSpectrumSpectra4x8EngineOptions {
public:
  using TPxZxSpectrumSpectra4x8EngineOptions::TPxZxSpectrumSpectra4x8EngineOptions;
  int32_t GetCellHeight() const override;

protected:
  void Create() override;
};

// Cells 4 x 1, Jarvis, Judice and Ninke without the block limits.
class TPxZxSpectrumSpectra4x1EngineOptions : public TPxZxSpectrumSpectra4x8EngineOptions {
public:
  using TPxZxSpectrumSpectra4x8EngineOptions::TPxZxSpectrumSpectra4x8EngineOptions;
  int32_t GetCellHeight() const override;

protected:
  void Create() override;
};

// ---------------------------------------------------------------------------------------------------------
// Screen

// The colour screen of one Spectra mode over the memory of its file (SpectraDataSize bytes at least): the
// bitmap in ZX line order (a non-zero value sets the bit) and the attribute planes of the mode byte.  The
// cell rows are those of SpectraCellRows; under the mirror flag x is 255 - x and a cell column 31 - c or
// 63 - c.  The engines never read attributes back: GetAttr answers 0.  SetAttr takes one value per cell:
//   8-pixel cells  16 colours, one byte: the ZX attribute byte, stored as it is
//                  16 colours, two bytes: paper << 4 | ink; each colour c as (c & 7) | 0x40 for c > 7,
//                  the ink in the first plane, the paper in the second
//                  64 colours: paper << 8 | ink; one byte: ink | 0x40 when the paper is not 0; two
//                  bytes: the ink in the first plane, the paper in the second
//   4-pixel cells  16 colours, one byte: the colour in bits 0-2, bright in bit 6: the colour goes into
//                  the cell's half of the byte (left cell bits 3-5, right 0-2; bit 7 and the other half
//                  kept), bit 6 is set or cleared
//                  16 colours, two bytes: ink << 8 | paper, inks in the first plane and papers in the
//                  second, each packed as above with the colour's bit 3 as bit 6
//                  64 colours: the colour (bits 0-5), the right cell's in the first plane, the left's in
//                  the second
// A mode of 4-pixel cells with 64 colours and one byte (which no writer mode makes) is refused with
// "Internal error".
class TPxZxSpectrumSpectraColorScreen : public TPxZxSpectrumColorScreen {
public:
  TPxZxSpectrumSpectraColorScreen(uint8_t *AMemory, uint8_t AMode);
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;

private:
  enum class TPacking : uint8_t { Zx, Ink15Paper15, Ink64Paper42, Ink64Paper64, Half15, Halves15, Half64 };
  uint8_t FMode;
  TPacking FPacking;
};

// ---------------------------------------------------------------------------------------------------------
// Candidate lists: two-colour cells (TPxCellPaperIncPalette, first index where the pixel bit is 0, second
// where it is 1) over the working palette, in a fixed order.  ASuppressSingle (cell method other than V1)
// leaves out the one-colour cells where a list says so.

// 64 colours, one byte: (0, 0), (42, 42), (0, i) for i = 1..63, (42, j) for j = 1..63 but 42; the
// one-colour cells always.
class TPxZxSpectrumSpectra64ColorS1PaletteList : public TPxCellPaletteList {
public:
  TPxZxSpectrumSpectra64ColorS1PaletteList(TPxPalette256 &APalette, bool ASuppressSingle);
};

// (0, 0), (42, 42) unless suppressed; (0, 21), (0, 42), (0, 63), (42, 0), (42, 21), (42, 63).
class TPxZxSpectrumSpectra64GrayS1PaletteList : public TPxCellPaletteList {
public:
  TPxZxSpectrumSpectra64GrayS1PaletteList(TPxPalette256 &APalette, bool ASuppressSingle);
};

// 64 colours, two bytes: (i, i) for i = 0..63 unless suppressed; (i, j) for every i < j (2016).
class TPxZxSpectrumSpectra64ColorS2PaletteList : public TPxCellPaletteList {
public:
  TPxZxSpectrumSpectra64ColorS2PaletteList(TPxPalette256 &APalette, bool ASuppressSingle);
};

// (0, 0), (21, 21), (42, 42), (63, 63) unless suppressed; every pair of them.
class TPxZxSpectrumSpectra64GrayS2PaletteList : public TPxCellPaletteList {
public:
  TPxZxSpectrumSpectra64GrayS2PaletteList(TPxPalette256 &APalette, bool ASuppressSingle);
};

// 4-pixel cells of 64 colours, black where the bit is 0: (0, i) for i = 0..63, in grey (0, 0), (0, 21),
// (0, 42), (0, 63).
class TPxZxSpectrumSpectraHalf64ColorS2PaletteList : public TPxCellPaletteList {
public:
  explicit TPxZxSpectrumSpectraHalf64ColorS2PaletteList(TPxPalette256 &APalette);
};
class TPxZxSpectrumSpectraHalf64GrayS2PaletteList : public TPxCellPaletteList {
public:
  explicit TPxZxSpectrumSpectraHalf64GrayS2PaletteList(TPxPalette256 &APalette);
};

// 4-pixel cells of 16 colours, one byte: black and one colour of a brightness group (B = 0 dark, 8
// bright): (B, B + k) for k = 0..7; in grey (B, B) and (B, B + 7).
class TPxSpectrumSpectraColor4xNx15x1PaletteList : public TPxCellPaletteList {
public:
  TPxSpectrumSpectraColor4xNx15x1PaletteList(TPxPalette256 &APalette, bool ADark, bool AGray);
};

// 4-pixel cells of 16 colours, two bytes, paper and ink each of its brightness group (0..7 dark, 8..15
// bright).  Same group: (c, c) for its 8 colours, then (k, l) for k < l (28); different groups: every
// paper with every ink (64).  Grey: the pairs of black and white of the two groups.
class TPxSpectrumSpectraColor4xNx15x2PaletteList : public TPxCellPaletteList {
public:
  TPxSpectrumSpectraColor4xNx15x2PaletteList(TPxPalette256 &APalette, bool APaperBright, bool AInkBright, bool AGray);
};

// ---------------------------------------------------------------------------------------------------------
// Cell images.  Preview pixels are working-palette indices; screen pixels the cell's colour index (0 or
// 1) as they are.  The grey conversion is the engine's: UseAsGrayPalette and colour usage 0 in the
// options, then Convert.

// 8-pixel cells, 16 colours, two bytes: any two of the 16 colours; SetAttr value first << 4 | second.
class TPxZxSpectrumSpectraColor15Image : public TPxSpectrumZxColorImage {
public:
  using TPxSpectrumZxColorImage::TPxSpectrumZxColorImage;
  TPxCellPaletteList *CreatePaletteList() override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
};

// 8-pixel cells, 64 colours, one byte: an 8-bit preview; SetAttr value first << 8 | second.
class TPxZxSpectrumSpectraColor64x1Image : public TPxSpectrumZxColorImage {
public:
  using TPxSpectrumZxColorImage::TPxSpectrumZxColorImage;
  TPxCellPaletteList *CreatePaletteList() override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
};

// 8-pixel cells, 64 colours, two bytes.
class TPxZxSpectrumSpectraColor64x2Image : public TPxZxSpectrumSpectraColor64x1Image {
public:
  using TPxZxSpectrumSpectraColor64x1Image::TPxZxSpectrumSpectraColor64x1Image;
  TPxCellPaletteList *CreatePaletteList() override;
};

// 8 x 1 cells with two bytes: 160 cell rows, one line each over the top two thirds and two lines each over
// the bottom third, as the file lays them out.
class TPxZxSpectrumSpectraColor8x1x15x2Image : public TPxZxSpectrumSpectraColor15Image {
public:
  explicit TPxZxSpectrumSpectraColor8x1x15x2Image(const TBitmap32 &ABitmap);
};

class TPxZxSpectrumSpectraColor8x1x64x2Image : public TPxZxSpectrumSpectraColor8x1x15x2Image {
public:
  using TPxZxSpectrumSpectraColor8x1x15x2Image::TPxZxSpectrumSpectraColor8x1x15x2Image;
  TPxCellPaletteList *CreatePaletteList() override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
};

// The pairs of 4-pixel cells of 16 colours: a 4-bit preview over the working palette showing the first
// colour where the bit is 0 and the second where it is 1 (under colour usage 2 the bright form of dark
// colours); the screen takes the bit.
class TPxSpectrumSpectraColor4xNxImage : public TPxDoubleCellImage {
public:
  using TPxDoubleCellImage::TPxDoubleCellImage;
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override;
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;

  TPxColorUsage FColorUsage = TPxColorUsage::DarkAndBright;
};

// 4-pixel cells, 16 colours, one byte: both cells of a byte take their colours from one list, so they
// share the bright bit.  Colour usage (from the options): 0 two lists, dark and bright; 1 and 2 dark; 3
// bright.  SetAttr value (second & 7) | 0x40 when the second colour is bright or the usage is 2.
class TPxSpectrumSpectraColor4xNx15x1Image : public TPxSpectrumSpectraColor4xNxImage {
public:
  using TPxSpectrumSpectraColor4xNxImage::TPxSpectrumSpectraColor4xNxImage;
  std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress *AProgress, TPxData *AScreen) override;
  int32_t PaletteListCount() override;
  std::unique_ptr<TPxCellPaletteList> CreatePaletteListByIndex(int32_t AIndex) override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
};

// 4-pixel cells, 16 colours, two bytes: four lists by the papers' and the inks' brightness (0 both dark,
// 1 bright inks, 2 bright papers, 3 both bright), so both cells of a byte share each bright bit.  SetAttr
// value second << 8 | first.
class TPxSpectrumSpectraColor4xNx15x2Image : public TPxSpectrumSpectraColor4xNxImage {
public:
  using TPxSpectrumSpectraColor4xNxImage::TPxSpectrumSpectraColor4xNxImage;
  int32_t PaletteListCount() override;
  std::unique_ptr<TPxCellPaletteList> CreatePaletteListByIndex(int32_t AIndex) override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
};

// 4 x 1 cells with two bytes: the 160 cell rows of the 8 x 1 image, 64 cells each.
class TPxZxSpectrumSpectraColor4x1x15x2Image : public TPxSpectrumSpectraColor4xNx15x2Image {
public:
  explicit TPxZxSpectrumSpectraColor4x1x15x2Image(const TBitmap32 &ABitmap);
};

// 4 x 1 cells of 64 colours: one Half64 list, an 8-bit preview; SetAttr value first << 8 | second.
class TPxZxSpectrumSpectraColor4x1x64x2Image : public TPxZxSpectrumSpectraColor4x1x15x2Image {
public:
  using TPxZxSpectrumSpectraColor4x1x15x2Image::TPxZxSpectrumSpectraColor4x1x15x2Image;
  int32_t PaletteListCount() override;
  std::unique_ptr<TPxCellPaletteList> CreatePaletteListByIndex(int32_t AIndex) override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
};

// 4 x 8, 4 x 4 and 4 x 2 cells of 64 colours: an ordinary cell image with the Half64 lists; SetAttr value
// the second colour.
class TPxZxSpectrumSpectraColor4xNx64x2Image : public TPxZxSpectrumSpectraColor64x2Image {
public:
  using TPxZxSpectrumSpectraColor64x2Image::TPxZxSpectrumSpectraColor64x2Image;
  TPxCellPaletteList *CreatePaletteList() override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
};

// The cell image of a Spectra palette type and cell size over the 256 x 192 picture ABitmap; "Internal
// error" for a type the cells do not take (any but the four Spectra types, ptColored64x1 with 4-pixel
// cells) or another cell size.
std::unique_ptr<TPxCellImage> CreateSpectraCellImage(TPxPaletteType APaletteType, int32_t ACellWidth,
                                                     int32_t ACellHeight, const TBitmap32 &ABitmap);

// Registers the eight modes: "256x192 (8x1)", "(8x2)", "(8x4)", "(8x8)", "(4x1)", "(4x2)", "(4x4)", "(4x8)".
void RegisterPlatformZxSpectrumSpectra(TPxDestEngineList &AList);
