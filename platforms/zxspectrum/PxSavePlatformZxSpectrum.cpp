#include "PxSavePlatformZxSpectrum.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxSavePlatformZxSpectrumCommonImage.h"
#include "PxSavePlatformZxSpectrumGiga.h"
#include "PxStreams.h"

// ---------------------------------------------------------------------------------------------------------
// Options

void TPxZxSpectrumColorEngineOptions::Create() {
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

void TPxZxSpectrumColorEngineOptions::UpdatePalette() {
  if (PaletteMode() == TPxPaletteMode::Gray)
    BuildZxModelPaletteGray();
  else
    BuildZxModelPalette();
}

int32_t TPxZxSpectrumMultiColor2EngineOptions::GetCellHeight() const {
  return 2;
}

// ---------------------------------------------------------------------------------------------------------
// Black-and-white screen

TPxZxSpectrumBWScreen::TPxZxSpectrumBWScreen(uint8_t *AMemory) : TPxCellScreen(256, 192, AMemory) {
  FBytesPerLine = 32;
}

uint8_t *TPxZxSpectrumBWScreen::GetScanline(int32_t AIndex) const {
  return FBits + ZxLineAddress(AIndex);
}

int32_t TPxZxSpectrumBWScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return (FBits[ZxLineAddress(y) + (x >> 3)] & (0x80 >> (x & 7))) ? 0 : 1;
}

void TPxZxSpectrumBWScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &byte = FBits[ZxLineAddress(y) + (x >> 3)];
  const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (color != 0)
    byte &= static_cast<uint8_t>(~mask);
  else
    byte |= mask;
}

int32_t TPxZxSpectrumBWScreen::GetAttr(int32_t, int32_t) const {
  return 0;
}

void TPxZxSpectrumBWScreen::SetAttr(int32_t, int32_t, int32_t) {}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

constexpr uint32_t ModeBit(TPxPaletteMode AMode) {
  return 1u << static_cast<uint32_t>(AMode);
}

// An 8x2 multicolour screen: the bitmap and 96 rows of 32 attributes.
constexpr int64_t ZxMultiColor2Size = 9216;

// "256x192x4": ".scr" of 6912 bytes, or the 6144-byte bitmap alone in black and white.
class TPxZxSpectrumEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return ZxSpectrumPlatformName; }
  std::string_view ModeName() const override { return "256x192x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxZxSpectrumColorEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddZxPaletteControls(ModeBit(TPxPaletteMode::BlackWhite) | ModeBit(TPxPaletteMode::Gray) |
                                  ModeBit(TPxPaletteMode::Color));
    ABuilder.AddColorUsageControls(true);
    ABuilder.AddDitheringControls(false, true);
  }
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    UpdateZxSpectrumColorUsageState(AControls, AOptions);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    AStreams = std::make_unique<TPxStreamList>();
    if (AOptions.PaletteMode() == TPxPaletteMode::BlackWhite) {
      TPxImage image(ASource);
      TPxZxSpectrumBWScreen screen(AStreams->Add("scr", ZxBitmapSize).Memory());
      if (image.Width() != screen.Width() || image.Height() != screen.Height())
        RaiseInternalError();
      return image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    }
    TPxZxSpectrumColorScreen screen(AStreams->Add("scr", ZxScreenSize).Memory());
    return ConvertZxAttributeScreen(ACancel, ASource, AOptions, &AProgress, screen);
  }
};

// "256x192x4 Multicolor 8x2": ".ifl", the bitmap and one attribute per two pixel lines.
class TPxZxSpectrumMultiColor2Engine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return ZxSpectrumPlatformName; }
  std::string_view ModeName() const override { return "256x192x4 Multicolor 8x2"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxZxSpectrumMultiColor2EngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    DeclareZxSpectrumMultiColorUI(ABuilder);
  }
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    UpdateZxSpectrumColorUsageState(AControls, AOptions);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    AStreams = std::make_unique<TPxStreamList>();
    TPxZxSpectrumColorScreen screen(AStreams->Add("ifl", ZxMultiColor2Size).Memory());
    return ConvertZxAttributeScreen(ACancel, ASource, AOptions, &AProgress, screen);
  }
};

const TPxZxSpectrumEngine ZxSpectrumEngine;
const TPxZxSpectrumMultiColor1Engine ZxSpectrumMultiColor1Engine;
const TPxZxSpectrumMultiColor2Engine ZxSpectrumMultiColor2Engine;

} // namespace

void RegisterPlatformZxSpectrum(TPxDestEngineList &AList) {
  // The platform's list order; the interlaced modes (after "256x192x4") and the tricolor mode (last) join it
  // in their places.
  AList.AddEngine(ZxSpectrumEngine);
  AList.AddEngine(ZxSpectrumMultiColor1Engine);
  AList.AddEngine(ZxSpectrumMultiColor2Engine);
  AList.AddEngine(ZxSpectrumBWGigascreenEngine());
  AList.AddEngine(ZxSpectrumGigascreenEngine());
  AList.AddEngine(ZxSpectrumMultiGigascreen4Engine());
  AList.AddEngine(ZxSpectrumMultiGigascreen2Engine());
  AList.AddEngine(ZxSpectrumMultiGigascreen1Engine());
}
