/*
 * Reduces a picture to the console's colours and returns it as a preview, leaving the stream list
 * untouched because there is no native file. Convert first checks the mode, then applies the
 * lightness and saturation fixes to its own TPxImage, and only then picks one of three
 * conversions. It changes the options on the way: both fixes become 0, and the grey mode also sets
 * the grey flag and refills their palette.
 */
#include "PxSavePlatformPico8.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformPico8.h"
#include "SysUtils.h"
#include "TBitmap32.h"

TPxSize64 TPxPico8EngineOptions::GetNativeSize() const {
  return PxMakeSize(128, 128);
}

void TPxPico8EngineOptions::Create() {
  TPxDestFixedSizeEngineOptions::Create();
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

namespace {

constexpr uint32_t ModeBit(TPxPaletteMode AMode) {
  return 1u << static_cast<uint32_t>(AMode);
}

// Console colour 7, the light colour of "Black/white".
constexpr int32_t Pico8White = 7;

class TPxPico8Engine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "Pico-8"; }
  std::string_view ModeName() const override { return "128x128x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxPico8EngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(ModeBit(TPxPaletteMode::BlackWhite) | ModeBit(TPxPaletteMode::Gray) |
                                    ModeBit(TPxPaletteMode::Color));
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    const TPxPaletteMode mode = AOptions.PaletteMode();
    // The check comes before the options are touched, so a refused mode leaves them as they were.
    // 87 is the Windows code for an invalid parameter.
    if (mode != TPxPaletteMode::BlackWhite && mode != TPxPaletteMode::Gray && mode != TPxPaletteMode::Color)
      throw EOSError(87);
    auto colors = std::make_unique<TPxPalette256>();
    FillPico8Palette(*colors);
    TPxImage image(ASource);
    // The fixes are applied here once; the conversions below would apply them again.
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    switch (mode) {
    case TPxPaletteMode::BlackWhite:
      return image.ConvertToTwoColors(ACancel, AOptions, nullptr, colors.get(), 0, Pico8White);
    case TPxPaletteMode::Gray: {
      // The greys, matched by luminance, shown as their console colours.
      AOptions.SetUseAsGrayPalette(true);
      // Index i here stands for console colour Pico8Grays[i]: index 2 is colour 6, 0xC2C3C7. The
      // two palettes therefore number the same grey differently.
      TPxPalette256 &grays = AOptions.GetPalette();
      FillPico8Grays(grays);
      return image.ConvertToPalette(ACancel, AOptions, nullptr, &grays, colors.get());
    }
    // Only the colour mode gets here, as the check at the top refused all modes but three.
    default: return image.ConvertToPalette(ACancel, AOptions, nullptr, colors.get(), nullptr);
    }
  }
};

const TPxPico8Engine Pico8Engine;

} // namespace

void RegisterPlatformPico8(TPxDestEngineList &AList) {
  AList.AddEngine(Pico8Engine);
}
