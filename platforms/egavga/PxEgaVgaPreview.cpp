/*
 * Produces a preview bitmap without drawing into any screen: the conversions get nullptr where a
 * screen could go. The brightness and saturation fixes are applied to a private image, then the
 * palette mode selects a two-colour, grey or quantised conversion. The working and fixed palettes
 * belong to the options, so the caller finds the chosen colours there after the call.
 */
#include "PxEgaVgaPreview.h"

#include "PxBitmaps.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "SysUtils.h"
#include "TBitmap32.h"

// ---------------------------------------------------------------------------------------------------------
// The 16- and 256-colour preview

std::unique_ptr<TPxBitmap> ConvertSixteenColorPreview(TPxCancel ACancel, const TBitmap32 &ASource,
                                                      TPxDestEngineOptions &AOptions, TPxPalette &ACandidates,
                                                      TPxPalette *AGrays, int32_t AMaxCount, bool ACustom) {
  TPxImage image(ASource);
  image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
  TPxPalette256 &working = AOptions.GetPalette();
  TPxPalette256 &fixed = AOptions.GetFixedPalette();
  int32_t dark = 0, light = 0;
  std::unique_ptr<TPxBitmap> preview;
  switch (AOptions.PaletteMode()) {
  case TPxPaletteMode::BlackWhite:
    working.SetBlackWhite();
    fixed.MergeColorPair(&working, AMaxCount, dark, light);
    preview = image.ConvertToTwoColors(ACancel, AOptions, nullptr, &fixed, dark, light);
    working.Assign(&fixed);
    break;
  case TPxPaletteMode::Gray: {
    working.Clear();
    TPxPalette *grays = AGrays;
    // Without the caller's greys the working palette plays both parts, source of the greys and
    // palette of the conversion.
    if (grays == nullptr) {
      working.FillGray4();
      grays = &working;
    }
    if (TPxDestEngineClass::PrepareGrayPalette(ACancel, image, *grays, AMaxCount, AOptions, dark, light))
      preview = image.ConvertToPalette(ACancel, AOptions, nullptr, &working, &fixed);
    else
      preview = image.ConvertToTwoColors(ACancel, AOptions, nullptr, &fixed, dark, light);
    // The grey and black-and-white previews are drawn with the fixed palette, so the working
    // palette is made to match it.
    working.Assign(&fixed);
    break;
  }
  case TPxPaletteMode::Custom:
    if (!ACustom)
      throw EOSError(87);
    [[fallthrough]];
  case TPxPaletteMode::Color:
    TPxDestEngineClass::QuantizePalette(ACancel, image, ACandidates, AMaxCount, AOptions);
    image.FitLuminanceToPalette(working);
    preview = image.ConvertToPalette(ACancel, AOptions, nullptr, &working, nullptr);
    break;
  default: throw EOSError(87);
  }
  return preview;
}
