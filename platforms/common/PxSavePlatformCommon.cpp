/*
 * Converts a picture to two colours, to a chosen or reduced palette, or back to the palette it
 * came with. Each engine class pairs an options type with the panel rows it needs and a Convert
 * method; the engines hold no data, so the working state lives in the options passed in. Convert
 * also writes to those options: the palette modes leave the colours used in GetPalette and may
 * reset fixes or dithering. RegisterPlatformCommon adds the three engines to the caller's list.
 */
#include "PxSavePlatformCommon.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPanelBuilder.h"
#include "TBitmap32.h"

namespace {

constexpr std::string_view PlatformCommon = "Common";

class TPxCustomBWEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
};

class TPxCustomPaletteEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;

protected:
  // The master palette offers the fixed colours: the chosen library palette, or every colour of the
  // level palette (the whole level palette, however many colours it has).
  void DoUpdatePalette() override {
    // The clone keeps the master palette separate from the options' own palette, which Convert may
    // overwrite with a reduced one.
    if (PaletteType() == ptColored)
      SetMasterPalette(GetPalette().Clone());
    else
      SetMasterPalette(TPxPaletteRGB::CreateFromType(PaletteType(), UseAsGrayPalette()));
  }
  void Create() override {
    // The base runs first so that nothing it sets can replace the 95.
    TPxDestEngineOptions::Create();
    SetErrorDiffusion(95);
  }
};

class TPxCustomOriginalPaletteEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;

protected:
  void Create() override {
    TPxDestEngineOptions::Create();
    SetErrorDiffusion(95);
  }
};

// Dimension and position rows shared by the three panels.
void DeclareSizeGroups(IPxPanelBuilder &ABuilder) {
  ABuilder.AddDimensionControls(false);
  ABuilder.AddPositionControls(0);
}

class TPxCustomBWEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return PlatformCommon; }
  std::string_view ModeName() const override { return "B/W"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxCustomBWEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    DeclareSizeGroups(ABuilder);
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    return TPxImage::ConvertPictureToTwoColors(ASource, ACancel, AOptions, nullptr, 0, 1);
  }
};

class TPxCustomPaletteEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return PlatformCommon; }
  std::string_view ModeName() const override { return "Palette"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxCustomPaletteEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    DeclareSizeGroups(ABuilder);
    ABuilder.AddPaletteControls();
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    // The picture's fixes are applied once, to the working pixels; the options then carry none.
    const int32_t lightness = AOptions.LightnessFix(), saturation = AOptions.SaturationFix();
    // Both values must be read before this point. The options are not restored, so the caller gets
    // them back with both fixes at 0.
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    // Only the grey ramp needs the working image: mapping to a palette and choosing one read the picture.
    const auto mapTo = [&](TPxPalette *APalette) {
      return TPxImage::ConvertPictureToBitmap(ASource, lightness, saturation, ACancel, AOptions, APalette, nullptr);
    };
    const auto workingImage = [&] {
      auto image = std::make_unique<TPxImage>(ASource);
      image->ApplyLightnessSaturation(lightness, saturation);
      return image;
    };
    const int32_t maxCount = AOptions.MaxColorCount();
    TPxPalette256 &work = AOptions.GetPalette();
    // Choosing a palette and dithering the picture with it read the picture's rows as the working image's
    // would be made: the image itself (32 bytes a pixel) is never made.
    if (AOptions.PaletteType() == ptColored) {
      // With 256 colours and a maximum of 16 the palette is reduced. A maximum below 2, or one not
      // below the palette's size, maps to the palette as it is.
      if (1 < maxCount && maxCount < work.GetCount()) {
        // The choice is made from a copy, because work is the palette the picture is then
        // converted with.
        auto whole = std::make_unique<TPxPalette256>();
        whole->Assign(&work);
        QuantizePicturePalette(ACancel, ASource, lightness, saturation, *whole, maxCount, AOptions);
        // The last conversion gets nullptr in place of the whole palette unless the options ask to
        // keep it.
        if (!AOptions.KeepWholePalette())
          whole.reset();
        return TPxImage::ConvertPictureToBitmap(ASource, lightness, saturation, ACancel, AOptions, &work, whole.get(),
                                                &work);
      }
      return mapTo(&work);
    }
    std::unique_ptr<TPxPaletteRGB> levels =
        TPxPaletteRGB::CreateFromType(AOptions.PaletteType(), AOptions.UseAsGrayPalette());
    // A plain pointer into levels, or to the grey palette inside it; levels owns both and has to
    // live until the conversion ends.
    TPxPalette *palette = levels.get();
    if (AOptions.UseAsGrayPalette() && levels->GrayPalette()) {
      levels->GrayPalette()->PrepareCaches();
      palette = levels->GrayPalette();
    }
    const int32_t count = palette->GetCount();
    // Larger level palettes do not go into work, which is a 256-colour palette; mapping then uses
    // the level palette directly.
    if (count <= 256)
      work.AssignPalette(palette);
    if (maxCount < 2 || maxCount >= count)
      return mapTo(palette);
    // Reached only when a reduction is wanted. Grey needs pixels that can be changed, so this is
    // the one path that pays for a working image.
    if (AOptions.UseAsGrayPalette()) {
      std::unique_ptr<TPxImage> image = workingImage();
      image->MakeGray();
      int32_t dark = 0, light = 0;
      TPxPalette256 &fixed = AOptions.GetFixedPalette();
      std::unique_ptr<TPxBitmap> result;
      // True leads to a mapping with a palette; false leaves two shades, and only then are dark
      // and light used.
      if (PrepareGrayPalette(ACancel, *image, *palette, maxCount, AOptions, dark, light))
        result = image->ConvertToPalette(ACancel, AOptions, nullptr, &work, &fixed);
      else
        result = image->ConvertToTwoColors(ACancel, AOptions, nullptr, &fixed, dark, light);
      // Copies the fixed palette over work, so the options end up with the colours of this result.
      work.Assign(&fixed);
      return result;
    }
    QuantizePicturePalette(ACancel, ASource, lightness, saturation, *palette, maxCount, AOptions);
    return TPxImage::ConvertPictureToBitmap(ASource, lightness, saturation, ACancel, AOptions, &work, nullptr, &work);
  }
};

class TPxCustomOriginalPaletteEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return PlatformCommon; }
  std::string_view ModeName() const override { return "Original palette"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxCustomOriginalPaletteEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    DeclareSizeGroups(ABuilder);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddOriginalColorsCheckBox();
    ABuilder.AddPaletteLabel();
    ABuilder.AddResultPalette(16, 16, false);
    // Convert replaces the options' palette with the picture's own, so edits made here would be
    // lost.
    ABuilder.SetResultPaletteReadOnly(true);
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *APalette1,
                                     TPxPalette256 *APalette2, TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    // Without an original palette there is nothing to map to: the picture is returned in 24 bits,
    // undithered, and the options stay untouched.
    if (!APalette1 || APalette1->GetCount() == 0)
      return std::make_unique<TPxBitmap24>(ASource);
    std::unique_ptr<TPxBitmap> result;
    if (AOptions.UseOnlyOriginalColors() && APalette2 && APalette2->GetCount() > 0) {
      TPxImage image(ASource);
      // First of two passes. It brings the pixels to the colours of APalette2 with the chosen
      // dithering; its returned bitmap is dropped, as only the changed pixels in image matter.
      image.ConvertToBitmap(ACancel, AOptions, APalette2, nullptr);
      std::unique_ptr<TPxImage> copy = TPxImage::CreateCopy(image);
      // The pixels already carry both fixes; the second pass maps them without applying either again.
      AOptions.SetDitherMethod(TPxDitherMethod::None);
      AOptions.SetLightnessFix(0);
      AOptions.SetSaturationFix(0);
      // Expresses those colours in APalette1. Dithering had to be off by now, but not before the
      // first pass, which still needed it.
      result = copy->ConvertToBitmap(ACancel, AOptions, APalette1, nullptr);
    } else {
      // The fixes are passed as 0 because AOptions still carries them; the Palette engine does the
      // opposite, and giving them in both places would apply them twice.
      result = TPxImage::ConvertPictureToBitmap(ASource, 0, 0, ACancel, AOptions, APalette1, nullptr);
    }
    AOptions.GetPalette().Assign(APalette1);
    return result;
  }
};

const TPxCustomBWEngine CustomBWEngine;
const TPxCustomPaletteEngine CustomPaletteEngine;
const TPxCustomOriginalPaletteEngine CustomOriginalPaletteEngine;

} // namespace

// The engines are constants of static storage, so they remain valid for as long as a list may
// refer to them.
void RegisterPlatformCommon(TPxDestEngineList &AList) {
  AList.AddEngine(CustomBWEngine);
  AList.AddEngine(CustomPaletteEngine);
  AList.AddEngine(CustomOriginalPaletteEngine);
}
