// The writer of the platform "Specialist": "384x256" (black and white into the ".sps" screen file; "5
// colors" and "8 colors" as a preview only) and "384x256 MX" ("Gray" and "Сolor", preview only).  The
// colour modes convert through attribute cells of 8 x 1 pixels, each showing two palette colours.  The
// engines are registered through RegisterPlatformSpecialist.
#pragma once

#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxScreens.h"

#include <atomic>
#include <cstdint>
#include <memory>

class TPxDestEngineList;
class TPxPalette256;

// 384 x 256, cells 8 x 1; "8 colors" at pixel aspect "0.92:1", Jarvis, Judice and Ninke at 90 % without
// block limits.  The working palette follows the palette mode (FillSpecialistPalette).
class TPxSpecialistEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;
  int32_t GetCellWidth() const override;

protected:
  // Not while an update is open.  A palette mode without a Specialist palette raises EOSError 87.
  void DoUpdatePalette() override;
  void Create() override;
};

// The MX modes: "Сolor" by default.
class TPxSpecialistMXEngineOptions : public TPxSpecialistEngineOptions {
public:
  using TPxSpecialistEngineOptions::TPxSpecialistEngineOptions;

protected:
  void Create() override;
};

// The black-and-white screen over 12288 bytes the caller owns: column-major (PxPlatformSpecialist.h), a
// set bit for a non-zero value; x mirrored under the mirror flag.
class TPxSpecialistBWScreen : public TPxScreen1 {
public:
  explicit TPxSpecialistBWScreen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// The two-colour cells a palette mode allows over its working palette: "Gray" and "Сolor" any pair (with
// cell method V1 also every colour alone first); "5 colors" and "8 colors" black with each colour.  Any
// other mode raises EOSError 87.
class TPxSpecialistColorPaletteList : public TPxCellPaletteList {
public:
  TPxSpecialistColorPaletteList(TPxPaletteMode APaletteMode, TPxPalette256 &APalette, TPxCellMethod ACellMethod);
};

// The colour modes' cell image: a 4-bit preview over the working palette, no native screen.
class TPxSpecialistColorImage : public TPxCellImage {
public:
  using TPxCellImage::TPxCellImage;

  // Takes the palette mode from the options, then converts.
  std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress *AProgress, TPxData *AScreen) override;

  TPxCellPaletteList *CreatePaletteList() override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
  // The working-palette index of the cell's colour.
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override;
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override;

  TPxPaletteMode PaletteMode = TPxPaletteMode::Colors8;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
};

// Registers "384x256" and "384x256 MX".
void RegisterPlatformSpecialist(TPxDestEngineList &AList);
