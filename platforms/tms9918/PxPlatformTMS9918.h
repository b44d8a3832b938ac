// The screens of the TMS9918A video chip (TI-99/4A, MSX, ColecoVision) that every family using the chip
// shares: the Graphics II bitmap mode (a pattern table of 256 x 192 one-bit pixels and a colour table with
// one byte per 8 x 1 pixels: high nibble the colour of 1 bits, low nibble the colour of 0 bits) and the
// multicolour mode (64 x 48 blocks of 4 x 4 pixels, two blocks per byte).  Both tables run cell by cell:
// the 8 x 8 cells row by row, each cell's 8 lines one after the other.
//
// Here lie the table layouts, the screens laid over table bytes, the candidate lists of the 8 x 1 cells
// and the cell image that converts a picture into the two tables.  Colour numbers are the chip's: 0
// transparent, 1 black .. 15 white.
#pragma once

#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxScreens.h"

#include <cstdint>
#include <memory>

class TPxPalette256;

constexpr int32_t TmsWidth = 256;
constexpr int32_t TmsHeight = 192;
constexpr int32_t TmsTableSize = 6144;
constexpr int32_t TmsMulticolorWidth = 64;
constexpr int32_t TmsMulticolorHeight = 48;
constexpr int32_t TmsMulticolorTableSize = 1536;

// Offset in a Graphics II table of the byte of byte column AColumn (0..31) on pixel line y (0..191).
constexpr int32_t TmsGraphics2Byte(int32_t AColumn, int32_t y) noexcept {
  return (y / 8) * 256 + AColumn * 8 + y % 8;
}
// Offset of the byte that holds the nibble of pixel x (even x the high nibble) on line y of a table of
// nibbles laid out as Graphics II bytes: the multicolour blocks, and the 64-pixel-wide picture stored in a
// colour table.
constexpr int32_t TmsNibbleByte(int32_t x, int32_t y) noexcept {
  return (y % 8) + (x / 2) * 8 + (y / 8) * 256;
}

// The pattern table alone, 256 x 192: a dark pixel (value 0) sets the bit, a light pixel (1) clears it,
// so that the machine's black-on-white colours show the picture; reading gives 1 for a clear bit.
class TPxTiBWScreen : public TPxScreen1 {
public:
  explicit TPxTiBWScreen(uint8_t *APattern);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// Pattern and colour tables, 256 x 192 in cells of 8 x 1: value 1 sets the bit; the attribute of cell
// (column, line) is the colour-table byte.  Under the mirror flag x becomes 255 - x and the cell column
// 31 - column.
class TPxTiColorScreen : public TPxCellScreen {
public:
  TPxTiColorScreen(uint8_t *APattern, uint8_t *AColors);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;

private:
  uint8_t *FColors;
};

// A table of nibbles, AHeight lines of 64 pixels: nibble := value + AValueOffset (1: colour numbers 1..15
// for palette indices 0..14 of the 15 colours; 0: the value is the colour number); reading gives 0.  Over
// a colour table (64 x 192, the pattern bytes all 0xF0) or over a multicolour pattern table (64 x 48).
class TPxTi9918A64Screen : public TPxScreen4 {
public:
  TPxTi9918A64Screen(uint8_t *ATable, int32_t AHeight = TmsHeight, int32_t AValueOffset = 1);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

private:
  int32_t FValueOffset;
};

// The multicolour screen of 64 x 48 blocks over its 1536-byte pattern table.
class TPxTi9918A6448Screen : public TPxTi9918A64Screen {
public:
  explicit TPxTi9918A6448Screen(uint8_t *ATable, int32_t AValueOffset = 1)
      : TPxTi9918A64Screen(ATable, TmsMulticolorHeight, AValueOffset) {}
};

// Two multicolour frames shown alternately, over two 1536-byte tables: the value a x 15 + b (a mix of the
// 15 colours) writes nibble a + 1 into the first table and b + 1 into the second; reading gives 0.
class TPxTi9918A6448GigaScreen : public TPxScreen4 {
public:
  TPxTi9918A6448GigaScreen(uint8_t *AFirst, uint8_t *ASecond);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

private:
  uint8_t *FSecond;
};

// The Graphics II candidates over the 16-colour palette (colour number = index): with one-colour cells
// (cell method V1) first (i, i) for 1..15, then every pair (i, j), 1 <= i < j <= 15.  Colour 0 is never
// offered.
class TPxTiColorPaletteList : public TPxCellPaletteList {
public:
  TPxTiColorPaletteList(TPxPalette256 &APalette, bool AWithSingle);
};

// Black, grey and white only: (1, 1), (14, 14), (15, 15) with one-colour cells, then (1, 14), (1, 15),
// (14, 15).
class TPxTiGrayPaletteList : public TPxCellPaletteList {
public:
  TPxTiGrayPaletteList(TPxPalette256 &APalette, bool AWithSingle);
};

// The candidates of a palette of any size (the F18A's registers): (i, i) for every entry with one-colour
// cells, then every pair (i, j), 0 <= i < j < count.  With AFixed every index is replaced by the index of
// the same colour in AFixed ("Internal error" when it lacks one) and the cells are built over AFixed.
class TPxTiColorPaletteListEx : public TPxCellPaletteList {
public:
  TPxTiColorPaletteListEx(TPxPalette256 &APalette, TPxPalette256 *AFixed, bool AWithSingle);
};

// The Graphics II conversion of 8 x 1 cells: the colour byte (second index shl 4) | first index, pixel
// bit 1 for the second colour, a 4-bit preview over the working palette.  With GrayList the candidates
// are black, grey and white only.
class TPxTi9918AImage : public TPxCellImage {
public:
  explicit TPxTi9918AImage(const TBitmap32 &ABitmap) : TPxCellImage(8, 1, ABitmap) {}

  bool GrayList = false;

  TPxCellPaletteList *CreatePaletteList() override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override;
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
  // Writes the colour byte of a cell whose colours have the numbers AFirst (0 bits) and ASecond (1 bits).
  static void PutColorByte(TPxData *AScreen, int32_t ACellX, int32_t ACellY, int32_t AFirst, int32_t ASecond);
};

// Graphics II cells over the colours of a palette of up to 16 (a programmable palette: the F18A's or the
// V9938's registers): the candidates of TPxTiColorPaletteListEx, over the fixed palette with
// UseFixedPalette (a grey working palette whose colours the fixed palette holds), which the preview then
// shows.  PlusOne writes colour numbers index + 1 (registers 1..15 for a palette without colour 0).
class TPxTiColorImageEx : public TPxTi9918AImage {
public:
  using TPxTi9918AImage::TPxTi9918AImage;
  bool UseFixedPalette = false;
  bool PlusOne = false;

  TPxCellPaletteList *CreatePaletteList() override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
};
