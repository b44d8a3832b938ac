// The writer of the platform "PC8000": the mode "256x192x4", 256 x 192 pixels with two of 16 colours for
// every 8 x 1 pixels, written as the ".vm2" screen file (PxPlatformPC8000.h).  The engine is registered
// through RegisterPlatformPC8000.
#pragma once

#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxScreens.h"

#include <cstdint>
#include <memory>

class TPxDestEngineList;
class TPxPalette256;

// 256 x 192, cells 8 x 1; "Сolor" on the "Linear" model at pixel aspect "1:1", Jarvis, Judice and Ninke at
// 90 % without block limits.  The working palette is FillPc8000Palette of the type and mode.
class TPxPC8000EngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;
  int32_t GetCellWidth() const override;

protected:
  // Not while an update is open; EOSError 87 for a type or mode without a PC8000 palette.
  void DoUpdatePalette() override;
  void Create() override;
};

// The ".vm2" file over 12292 bytes the caller owns: made all zero but for the magic and the attribute 15
// (0 bits black, 1 bits colour 15) everywhere.  Pixels and attributes lie cell by cell; x is mirrored
// (255 - x) and so is the attribute column (31 - column) under the mirror flag.  GetAttr answers 0.
class TPxPC8000Screen : public TPxCellScreen {
public:
  explicit TPxPC8000Screen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  // ACellY is the pixel line (cells are 8 x 1).
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// Two-colour cells of the 16-colour palette; index 0 is never offered.  With cell method V1 the one-colour
// cells come first.
// Colour: (i, i) for 1..15, then every pair (i, j), 1 <= i < j <= 15.
class TPxPC8000ColorPaletteList : public TPxCellPaletteList {
public:
  TPxPC8000ColorPaletteList(TPxPalette256 &APalette, bool AWithSingle);
};

// Grey: (1, 1), (14, 14), (15, 15), then (1, 14), (1, 15), (14, 15).
class TPxPC8000GrayPaletteList : public TPxCellPaletteList {
public:
  TPxPC8000GrayPaletteList(TPxPalette256 &APalette, bool AWithSingle);
};

// The cell image: attribute (first index << 4) | second index, pixel bit 0 for the first colour and 1 for
// the second, a 4-bit preview over the working palette.
class TPxPC8000ColorImage : public TPxCellImage {
public:
  using TPxCellImage::TPxCellImage;

  // The grey list when the options' grey flag is set, else the colour list.
  TPxCellPaletteList *CreatePaletteList() override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override;
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
};

// Registers "256x192x4".
void RegisterPlatformPC8000(TPxDestEngineList &AList);
