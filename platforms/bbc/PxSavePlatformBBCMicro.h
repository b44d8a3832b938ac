// The writer of the platform "BBC Micro": graphics modes 0, 1, 2, 4 and 5 saved as raw screen memory
// (".bb0" .. ".bb5", PxPlatformBBCMicro.h), with the modes' fixed palettes; the palette options are not
// consulted.  The engines are registered through RegisterPlatformBBCMicro.
#pragma once

#include "PxData.h"
#include "PxDestEngineOptions.h"
#include "PxPaletteType.h"
#include "PxPlatformBBCMicro.h"

class TPxDestEngineList;

// Fixed size: the mode's width x 256, palette type Auto, the mode's native pixel aspect.  One class per
// mode: AModeIndex indexes BbcMicroModes.
template <int AModeIndex> class TPxBBCMicroEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  static const TPxBbcMicroMode &Mode() { return BbcMicroModes[AModeIndex]; }
  TPxSize64 GetNativeSize() const override { return PxMakeSize(Mode().Width, BbcMicroHeight); }

protected:
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPaletteType(ptAuto);
    SetPixelAspect(Mode().PixelAspect);
  }
};

// One mode's screen memory over the file's bytes (FileSize bytes the caller owns).  x is mirrored under
// the mirror flag; GetPixel answers 0.
class TPxBBCMicroScreen : public TPxBitmapData {
public:
  TPxBBCMicroScreen(const TPxBbcMicroMode &AMode, uint8_t *ABits);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

private:
  const TPxBbcMicroMode &FMode;
};

// Registers "0 640x256x1", "1 320x256x2", "2 160x256x4", "4 320x256x1", "5 160x256x2".
void RegisterPlatformBBCMicro(TPxDestEngineList &AList);
