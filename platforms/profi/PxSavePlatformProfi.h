// The writer of the platform "Profi": the mode "512x240x4", written as a ".grf" picture (PxPlatformProfi.h)
// of any size up to the options' limit.  With the palette type "15 colors" the picture uses the 16 ZX
// colours (black and white alone give a monochrome file); with "16 from 256 colors" it uses up to 16 of the
// Profi's 256 colours, which the header carries.  Cells are 8 x 1 pixels with an ink and a paper colour.
// Registered through RegisterPlatformProfi.
#pragma once

#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxScreens.h"

#include <cstdint>
#include <memory>

class TPxDestEngineList;
class TPxPalette256;

// 512 x 240 by default, any size; pixel aspect "3:4", "Сolor".
class TPxProfiEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// Cells 8 x 1; "16 from 256 colors", Jarvis, Judice and Ninke at 90 % without block limits.  The working
// palette is the 16 ZX colours of the linear model for "15 colors" (black and white in "Black/white") and
// empty for "16 from 256 colors", whose 256 colours become the master palette (empty otherwise).
class TPxProfiColorEngineOptions : public TPxProfiEngineOptions {
public:
  using TPxProfiEngineOptions::TPxProfiEngineOptions;
  int32_t GetCellWidth() const override;

protected:
  // Not while an update is open.
  void DoUpdatePalette() override;
  void Create() override;
};

// The colour picture over the bytes after the header (2 x columns bytes a line, columns = (width + 7) / 8).
// Pixel x of line y is bit 7 - x mod 8 of byte y * bytes per line + (x / 8) * 2, set only for the value 1;
// the attribute of cell column c is the byte after it.  The mirror flag reverses x (width - 1 - x) and
// the cell column (columns - 1 - c).
class TPxProfiColorScreen : public TPxCellScreen {
public:
  TPxProfiColorScreen(int32_t AWidth, int32_t AHeight, uint8_t *ABits);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;

private:
  int32_t FColumns;
};

// The attribute byte of paper APaper and ink AInk (0..15).
uint8_t ProfiAttribute(int32_t APaper, int32_t AInk);

// Candidate lists: the one-colour cells (i, i) come first and only with cell method V1 (AWithSingle).
// Grey: (0, 0), (7, 7), (15, 15), then (0, 7), (0, 15), (7, 15).
class TPxProfi16GrayPaletteList : public TPxCellPaletteList {
public:
  TPxProfi16GrayPaletteList(TPxPalette256 &APalette, bool AWithSingle);
};

// Colour: (i, i) for 0..7 and 9..15 (8 is black again), then every pair (i, j), i < j, i not 8, whose two
// colours no earlier candidate holds.
class TPxProfi16ColorPaletteList : public TPxCellPaletteList {
public:
  TPxProfi16ColorPaletteList(TPxPalette256 &APalette, bool AWithSingle);
};

// (i, i) for every entry of APalette, then every pair (i, j), i < j; a palette of one colour always gets
// its (0, 0), so that the list is never empty.  With AMaster each index is that of the entry's colour in
// AMaster (and the cell's colours its entries; "Internal error" for a colour it lacks).
class TPxProfi256ColorPaletteList : public TPxCellPaletteList {
public:
  TPxProfi256ColorPaletteList(TPxPalette256 &APalette, TPxPalette256 *AMaster, bool AWithSingle);
};

// The cell images: the attribute of paper = first index, ink = second index; colour number 1 is the ink
// (a set bit); a 4-bit preview.
class TPxProfiColorImage : public TPxCellImage {
public:
  using TPxCellImage::TPxCellImage;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override;
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override;
};

// "15 colors": the grey list when the options' grey flag is set, else the colour list; the preview over
// the working palette.
class TPxProfi16ColorImage : public TPxProfiColorImage {
public:
  using TPxProfiColorImage::TPxProfiColorImage;
  TPxCellPaletteList *CreatePaletteList() override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
};

// "16 from 256 colors": with the grey flag the list and the preview index the fixed palette, else the
// working palette.
class TPxProfi256ColorImage : public TPxProfiColorImage {
public:
  using TPxProfiColorImage::TPxProfiColorImage;
  TPxCellPaletteList *CreatePaletteList() override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
};

// Registers "512x240x4".
void RegisterPlatformProfi(TPxDestEngineList &AList);
