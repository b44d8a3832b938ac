// The writer of the platform "ZX Spectrum": the options and screens of the standard "256x192x4" mode and
// of the 8x2 multicolour mode.  The engines themselves are registered through RegisterZxSpectrumEngines.
#pragma once

#include "PxSavePlatformZxSpectrumCommon.h"

// "256x192x4": "Сolor" on the linear colour model, error diffusion 90 %.
class TPxZxSpectrumColorEngineOptions : public TPxZxSpectrumEngineOptions {
public:
  using TPxZxSpectrumEngineOptions::TPxZxSpectrumEngineOptions;
  // The grey model palette in palette mode "Gray", the colour model otherwise (black and white in
  // "Black/white").
  void UpdatePalette() override;

protected:
  void Create() override;
};

// "256x192x4 Multicolor 8x2": the 8x1 defaults with attribute cells 8 x 2.
class TPxZxSpectrumMultiColor2EngineOptions : public TPxZxSpectrumMultiColor1EngineOptions {
public:
  using TPxZxSpectrumMultiColor1EngineOptions::TPxZxSpectrumMultiColor1EngineOptions;
  int32_t GetCellHeight() const override;
};

// The black-and-white ".scr": the 6144-byte ZX bitmap alone, a set bit being a dark pixel (ink under the
// usual black-on-white attributes).  SetPixel clears the bit for a non-zero (light) value; GetPixel returns
// 1 for a clear bit; there are no attributes.
class TPxZxSpectrumBWScreen : public TPxCellScreen {
public:
  explicit TPxZxSpectrumBWScreen(uint8_t *AMemory);
  uint8_t *GetScanline(int32_t AIndex) const override;
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

class TPxDestEngineList;

// Registers the modes of the platform "ZX Spectrum" in their list order.
void RegisterPlatformZxSpectrum(TPxDestEngineList &AList);
