// The writer of the platform "ZX Spectrum Next": mode "256x192x8", one byte per pixel with a palette of up
// to 256 colours of the machine's 9-bit colour space (3 bits per channel).  It writes ".nxi" (the 512-byte
// palette, then the pixels) and, with the 8-bit palette type, also ".sl2" (the pixels alone).
#pragma once

#include "PxDestEngineOptions.h"

#include <cstdint>

class TPxDestEngineList;
class TPxPalette256;

// 256 x 192, palette type ptRGB333, palette mode "Сolor".  UpdatePalette fills the working palette by type
// and mode:
// - ptRGB332: black and white in "Black/white", the four greys of levels 0, 3, 5, 7 in "Gray", else the
//   256-colour 8-bit palette;
// - ptRGB333 (any other type): black and white, the eight greys of levels 0..7, else nothing (the
//   conversion quantises).
// With ptRGB333 the master palette (what the custom palette editor offers) is the 512 colours; with
// ptRGB332 there is none.
class TPxZxSpectrumNextEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void DoUpdatePalette() override;
  void Create() override;
};

// Clears APalette and fills the 8-bit palette: entry R x 32 + G x 4 + B2 (R and G 0..7, B2 0..3) is the
// colour of 3-bit levels R, G and ZxNextBlue2Levels[B2].
void FillZxNext8BitPalette(TPxPalette256 &APalette);

// Registers "256x192x8" of the platform "ZX Spectrum Next".
void RegisterPlatformZxSpectrumNext(TPxDestEngineList &AList);
