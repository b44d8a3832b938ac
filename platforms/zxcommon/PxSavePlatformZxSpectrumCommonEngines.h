// The multicolour engines the ZX Spectrum family shares: the 8x1 mode (registered by the ZX Spectrum
// writer, subclassed by the Timex and eLeMeNt ZX writers) and the interlaced 8x1 base (registered through
// the Timex writer's subclass), with the settings panel of every multicolour mode.
#pragma once

#include "PxDestEngines.h"

// "256x192x4 Multicolor 8x1": ".mlt" (bitmap in ZX line order, 8x1 attributes) and ".mc" (the same with
// the bitmap lines in natural order), 12288 bytes each.
class TPxZxSpectrumMultiColor1Engine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override;
  std::string_view ModeName() const override;
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override;
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override;
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override;
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *APalette1,
                                     TPxPalette256 *APalette2, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override;
};

// "256x192x4 Multicolor 8x1 Interlaced": a 256 x 384 picture as two 8x1 screens in one ".lce" of 24576
// bytes, even lines first.
class TPxZxSpectrumMultiColor1InterlacedEngine : public TPxZxSpectrumMultiColor1Engine {
public:
  std::string_view ModeName() const override;
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override;
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *APalette1,
                                     TPxPalette256 *APalette2, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override;
};

// The panel of every multicolour mode: position; the ZX palette with "Gray" and "Сolor"; colour usage with
// "Dark only but force set bright bit"; dithering with the block-limit boxes and the cell method.
void DeclareZxSpectrumMultiColorUI(IPxPanelBuilder &ABuilder);
// The colour-usage controls are enabled only while the palette mode is "Сolor".
void UpdateZxSpectrumColorUsageState(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions);

// The platform name of every ZX Spectrum mode.
constexpr std::string_view ZxSpectrumPlatformName = "ZX Spectrum";
