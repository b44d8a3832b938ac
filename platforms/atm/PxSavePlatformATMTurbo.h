// The writer of the platform "ATM Turbo": "320x200x4", 16 of the 64 colours for preview only, and
// "640x200x4", two of 16 colours per 8 x 1 cell saved as ".grf" (PxPlatformATMTurbo.h).  The engines are
// registered through RegisterPlatformATMTurbo.
#pragma once

#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxScreens.h"

#include <cstdint>
#include <memory>

class TPxDestEngineList;
class TPxPalette256;

// The master palette of both modes: the 64 colours of FillCube64RGB.
class TPxATMEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  // Not while an update is open: the master palette becomes the 64 colours.
  void DoUpdatePalette() override;
  // "Сolor" and 90 % error diffusion.
  void Create() override;
};

// 640 x 200 native, at most 1024 x 255; cells 8 x 1; a width is rounded up to a multiple of 8.
class TPxATMMultiColorEngineOptions : public TPxATMEngineOptions {
public:
  using TPxATMEngineOptions::TPxATMEngineOptions;
  TPxSize64 GetNativeSize() const override;
  TPxSize64 GetMaxSize() const override;
  int32_t GetCellWidth() const override;
  void SetWidth(int32_t AValue) override;

protected:
  // Pixel aspect "1:2", no block limits, Jarvis, Judice and Ninke at 90 %.
  void Create() override;
};

// The pixel plane and the attribute plane of a ".grf" picture of AWidth x AHeight over the bytes after the
// header (3 x PlaneSize bytes the caller owns).  Both planes are column-major: pixel (x, y) is bit
// 7 - x mod 8 of byte (x div 8) x H + y; the attribute of cell (c, r) is byte 2 x PlaneSize + c x H + r.
// The constructor gives every cell the attribute of APaper and AInk.  x and the cell column are mirrored
// under the mirror flag.
class TPxATMMultiColorScreen : public TPxCellScreen {
public:
  TPxATMMultiColorScreen(int32_t AWidth, int32_t AHeight, uint8_t *ABits, int32_t APaper, int32_t AInk);
  int32_t PlaneSize() const { return FPlaneSize; }
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
  // Codes the attribute plane in runs right after the pixel plane (clearing the mirror flag) and returns
  // the length of the pixel plane and the runs.
  int32_t PackAttributes();

private:
  int32_t FColumns;
  int32_t FPlaneSize;
};

// Cells of two of the working palette's colours: (i, i) for every entry unless the cell method is V2,
// then every pair (i, j), i < j.  With AMaster (the grey mode's fixed palette) the entries are the master's
// indices of the working colours.  A palette of one colour keeps its one-colour cell under V2 too.
class TPxATMMultiColorPaletteList : public TPxCellPaletteList {
public:
  TPxATMMultiColorPaletteList(TPxPalette256 &APalette, TPxPalette256 *AMaster, bool AWithSingle);
};

// The cell image: attribute of paper = first index and ink = second index, pixel bit 1 for the second; a
// 4-bit preview over the working palette (the fixed palette in the grey mode).
class TPxATMMultiColorImage : public TPxCellImage {
public:
  using TPxCellImage::TPxCellImage;
  TPxCellPaletteList *CreatePaletteList() override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override;
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
};

// Registers "320x200x4" and "640x200x4".
void RegisterPlatformATMTurbo(TPxDestEngineList &AList);
