// The writer of the platform "IBM": the CGA, EGA and VGA screen modes for preview only (their Convert
// returns no files).  The engines are registered through RegisterPlatformIBM.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEgaVgaPreview.h"

#include <memory>

class TBitmap32;
class TPxBitmap;
class TPxDestEngineList;
class TPxPalette;

// CGA 320 x 200: palette type Auto (empty working palette) or 43..48, whose working palette is the
// background of BorderColorIndex and the type's three colours (FillCgaPalette: EOSError 86 for any other
// type).  Pixel aspect "1:1.2", 90 % error diffusion.
class TPxCGAEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void DoUpdatePalette() override;
  void Create() override;
};

// Registers "CGA 320x200x2", "CGA 640x200x1", "EGA 320x200x4", "EGA 640x200x4", "EGA 640x350x4",
// "VGA 320x200x8" and "VGA 640x480x4".
void RegisterPlatformIBM(TPxDestEngineList &AList);
