// The writer of the platform "ZX Spectrum": the options and screens of the standard "256x192x4" mode, of
// the 8x2 multicolour mode and of the tricolor mode.  The engines themselves are registered through
// RegisterPlatformZxSpectrum.
#pragma once

#include "PxSavePlatformZxSpectrumCommon.h"

// "256x192x4": "Сolor" on the linear colour model, error diffusion 90 %.
class TPxZxSpectrumColorEngineOptions : public TPxZxSpectrumEngineOptions {
public:
  using TPxZxSpectrumEngineOptions::TPxZxSpectrumEngineOptions;

protected:
  // The grey model palette in palette mode "Gray", the colour model otherwise (black and white in
  // "Black/white").
  void DoUpdatePalette() override;
  void Create() override;
};

// "256x192x4 Multicolor 8x2": the 8x1 defaults with attribute cells 8 x 2.
class TPxZxSpectrumMultiColor2EngineOptions : public TPxZxSpectrumMultiColor1EngineOptions {
public:
  using TPxZxSpectrumMultiColor1EngineOptions::TPxZxSpectrumMultiColor1EngineOptions;
  int32_t GetCellHeight() const override;
};

// "256x192x3 Tricolor": every pixel one of the eight bright colours, dithered on its own (cells 1 x 1),
// linear colour model, error diffusion 90 %.  The working palette is the bright model colours 8..15: entry k
// is ZX colour 8 + k (bit 0 blue, bit 1 red, bit 2 green).
class TPxZxSpectrumTricolorEngineOptions : public TPxZxSpectrumEngineOptions {
public:
  using TPxZxSpectrumEngineOptions::TPxZxSpectrumEngineOptions;
  int32_t GetCellWidth() const override;
  int32_t GetCellHeight() const override;

protected:
  void DoUpdatePalette() override;
  void Create() override;
};

// The ".rgb" planes: three 6144-byte bitmaps in ZX line order, red (set for palette index bit 1), green
// (bit 2) and blue (bit 0), which the machine shows on successive frames.  GetPixel returns blue + 2 x red +
// 4 x green.
class TPxZxSpectrumTricolorScreen : public TPxScreen4 {
public:
  explicit TPxZxSpectrumTricolorScreen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// The ".rgb" file: the three planes.
constexpr int32_t ZxTricolorFileSize = 3 * ZxBitmapSize;

class IPxPanelBuilder;
class TPxDestEngineList;

// The panel of "256x192x4" and "256x384x4 Interlaced v1": position; the ZX palette with "Black/white",
// "Gray" and "Сolor"; colour usage with "Dark only but force set bright bit"; dithering with the cell
// method and without block limits.
void DeclareZxSpectrumColorUI(IPxPanelBuilder &ABuilder);

// Registers the modes of the platform "ZX Spectrum" in their list order.
void RegisterPlatformZxSpectrum(TPxDestEngineList &AList);
