/*
 * Offers the CGA, EGA and VGA screen modes as engines that turn a source picture into a preview
 * bitmap and leave the stream list untouched. Options come first: their Create sets the defaults,
 * and DoUpdatePalette refills the working or master palette to suit. DeclareUI describes the panel
 * and Convert reads the options back. CGA 320x200 converts to a fixed palette, trying three of
 * them under Auto, the 640x200 mode converts to two colours, and the EGA and VGA modes share one
 * template around ConvertSixteenColorPreview. The engines are constants; what varies lives in the
 * options object.
 */
#include "PxSavePlatformIBM.h"

#include "PxBitmaps.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformIBM.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxCGAEngineOptions::GetNativeSize() const {
  return PxMakeSize(320, 200);
}

void TPxCGAEngineOptions::DoUpdatePalette() {
  // Cleared for Auto too, so no colours of an earlier type survive the switch.
  GetPalette().Clear();
  if (PaletteType() != ptAuto)
    FillCgaPalette(GetPalette(), PaletteType(), BorderColorIndex());
}

void TPxCGAEngineOptions::Create() {
  TPxDestEngineOptions::Create();
  SetPixelAspect(8); // "1:1.2"
  SetPaletteType(ptAuto);
  SetErrorDiffusion(90);
}

namespace {

// The defaults of every IBM mode but CGA 320 x 200: a native size and pixel aspect, 90 % error diffusion,
// and for EGA and VGA palette mode "Сolor" with at most AMaxColors colours; the master palette is the
// EGA cube (AMaster 64), the VGA 6-6-6 colour space (262144) or none (0).
template <int32_t AWidth, int32_t AHeight, uint8_t AAspect, int32_t AMaxColors, int32_t AMaster>
class TPxIBMEngineOptions final : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(AWidth, AHeight); }

protected:
  void DoUpdatePalette() override {
    if (AMaster == 0)
      return;
    // The 64-colour cube is refilled in place at every update, while the VGA space is replaced
    // only when the current master has another count. Its 6 + 6 + 6 bits give 2^18 = 262144
    // entries, so a master already of that size stays.
    if (AMaster == 64) {
      TPxPalette256 &master = GetMasterPalette256();
      master.Clear();
      master.FillCube64RGB();
    } else if (GetMasterPalette().GetCount() != AMaster)
      SetMasterPalette(TPxPaletteRGB::CreateBits(6, 6, 6, false));
  }
  void Create() override {
    TPxDestEngineOptions::Create();
    SetPixelAspect(AAspect);
    SetErrorDiffusion(90);
    // A colour limit of 0 marks the mode that goes by palette type; the others go by palette mode
    // and start at their limit of 16 or 256.
    if (AMaxColors == 0)
      SetPaletteType(ptAuto);
    else {
      SetPaletteMode(TPxPaletteMode::Color);
      SetMaxColorCount(AMaxColors);
    }
  }
};

using TPxCGAMonoEngineOptions = TPxIBMEngineOptions<640, 200, 0, 0, 0>;
using TPxEGA320x200EngineOptions = TPxIBMEngineOptions<320, 200, 8, 16, 64>;
using TPxEGA640x200EngineOptions = TPxIBMEngineOptions<640, 200, 0, 16, 64>;
using TPxEGA640x350EngineOptions = TPxIBMEngineOptions<640, 350, 4, 16, 64>;
using TPxVGA320x200EngineOptions = TPxIBMEngineOptions<320, 200, 8, 256, 262144>;
using TPxVGA640x480EngineOptions = TPxIBMEngineOptions<640, 480, 10, 16, 262144>;

// Turns pixel-aspect indices into the bit mask the panel builder takes, so {8, 10} gives 256 +
// 1024 = 1280. An index must lie in 0..31 to fit the 32-bit mask; a repeated one changes nothing.
constexpr uint32_t AspectBits(std::initializer_list<int> AIndices) {
  uint32_t mask = 0;
  for (int i : AIndices)
    mask |= 1u << i;
  return mask;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

class TPxIBMEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "IBM"; }
};

class TPxCGAEngine final : public TPxIBMEngine {
public:
  std::string_view ModeName() const override { return "CGA 320x200x2"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxCGAEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    // Auto, then the six CGA palettes.
    std::vector<TPxPaletteType> types(1 + CgaPaletteTypes.size(), ptAuto);
    std::copy(CgaPaletteTypes.begin(), CgaPaletteTypes.end(), types.begin() + 1);
    ABuilder.AddCustomPaletteCombo(types, AOptions.PaletteType());
    ABuilder.AddCustomControl("TPxCgaBackgroundCombo");
    ABuilder.AddCustomControlValues("BorderColorIndex", 0, static_cast<int32_t>(CgaBackgroundColors.size()) - 1);
    ABuilder.AddResultPalette(4, 1, true);
    ABuilder.AddDitheringControls(false, false);
  }
  bool CanEditCustomPalette(const TPxDestEngineOptions &) const override { return false; }
  // Auto tries the bright palettes 44, 46 and 48 on black and keeps the one of least error (the first on
  // ties); BorderColorIndex is left 0.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    // A reference to the options' own palette, not a copy: each change of type below has to show
    // up in it through DoUpdatePalette.
    TPxPalette256 &working = AOptions.GetPalette();
    TPxImage image(ASource);
    // A fixed type already has its four colours in the working palette, so one conversion is
    // enough and the luminance fit is skipped.
    if (AOptions.PaletteType() != ptAuto)
      return image.ConvertToPalette(ACancel, AOptions, nullptr, &working, nullptr);
    // The fixes go into the shared image once and are then zeroed in the options, because the same
    // options go into each of the three conversions and would otherwise carry the fixes in again.
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    std::unique_ptr<TPxBitmap> kept;
    double keptError = 0;
    TPxPalette256 keptPalette;
    for (TPxPaletteType type : {ptBackGreenRedYellowHigh, ptBackCyanMagentaWhiteHigh, ptBackCyanRedWhiteHigh}) {
      {
        // The inner block destroys the update object before the palette is used, so both settings
        // are complete when FitLuminanceToPalette reads the working palette.
        TPxOptionsUpdate update(AOptions);
        AOptions.SetBorderColorIndex(0);
        AOptions.SetPaletteType(type);
      }
      // Every candidate starts from its own copy of the corrected image, since the fit and the
      // conversion are run on the copy and the error is read from it.
      std::unique_ptr<TPxImage> copy = TPxImage::CreateCopy(image);
      copy->FitLuminanceToPalette(working);
      std::unique_ptr<TPxBitmap> preview = copy->ConvertToPalette(ACancel, AOptions, nullptr, &working, nullptr);
      // An empty kept lets the first candidate in whatever its error. With errors 5, 3 and 3 the
      // second replaces the first and the third does not replace the second, so type 46 wins.
      if (!kept || copy->SquaredError() < keptError) {
        kept = std::move(preview);
        keptError = copy->SquaredError();
        keptPalette.Assign(&working);
      }
    }
    // After the loop working holds the colours of type 48, the last one tried; the winner's
    // colours go back so that the palette matches the returned bitmap.
    working.Assign(&keptPalette);
    return kept;
  }
};

class TPxCGAMonoEngine final : public TPxIBMEngine {
public:
  std::string_view ModeName() const override { return "CGA 640x200x1"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxCGAMonoEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(AspectBits({0, 1, 10}));
    ABuilder.AddDitheringControls(false, false);
  }
  bool CanEditCustomPalette(const TPxDestEngineOptions &) const override { return false; }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    TPxImage image(ASource);
    // The null in the screen's place means that no screen memory is supplied; the Irisha writer
    // passes its screen there.
    return image.ConvertToTwoColors(ACancel, AOptions, nullptr, nullptr, 0, 1);
  }
};

// The EGA and VGA modes: AVga chooses the 6-6-6 colour space and MaxColorCount over the 64-colour cube and
// 16 colours.
template <class TOptions, bool AVga> class TPxEGAVGAEngine final : public TPxIBMEngine {
public:
  // The mode name is kept as a view, so its text must outlive the engine; the string literals used
  // below do.
  constexpr TPxEGAVGAEngine(std::string_view AModeName, uint32_t AAspectMask, bool ACustom, int32_t AResultRows)
      : FModeName(AModeName), FAspectMask(AAspectMask), FCustom(ACustom), FResultRows(AResultRows) {}
  std::string_view ModeName() const override { return FModeName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TOptions>(); }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(FAspectMask);
    ABuilder.AddPaletteSeparator();
    // The mode bits are ORed into one mask, and Custom joins only for engines built with ACustom,
    // the three EGA modes.
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                    PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color) |
                                    (FCustom ? PxPaletteModeBit(TPxPaletteMode::Custom) : 0));
    // Sixteen columns: 16 rows have room for the 256 colours of VGA 320x200, one row for the 16 of
    // the other modes.
    ABuilder.AddResultPalette(16, FResultRows, true);
    ABuilder.AddFixedPaletteControls(16, 1);
    ABuilder.AddDitheringControls(false, false);
  }
  // The custom palette picks among the 64 EGA colours.
  void FillCustomPalette(const TPxDestEngineOptions &, TPxPalette256 &APalette, int32_t &AColumns) const override {
    APalette.FillCube64RGB();
    AColumns = 0;
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    if constexpr (AVga) {
      // Kept in a local until the conversion returns, as grays is a raw pointer obtained from it.
      std::unique_ptr<TPxPaletteRGB> space =
          TPxPaletteRGB::CreateBits(6, 6, 6, AOptions.PaletteMode() == TPxPaletteMode::Gray);
      TPxPalette *grays = space->GrayPalette();
      return ConvertSixteenColorPreview(ACancel, ASource, AOptions, *space, grays, AOptions.MaxColorCount(), FCustom);
    } else {
      TPxPalette256 cube;
      cube.FillCube64RGB();
      return ConvertSixteenColorPreview(ACancel, ASource, AOptions, cube, nullptr, 16, FCustom);
    }
  }

private:
  std::string_view FModeName;
  uint32_t FAspectMask;
  bool FCustom;
  int32_t FResultRows;
};

const TPxCGAEngine CGAEngine;
const TPxCGAMonoEngine CGAMonoEngine;
// In this engine and the three after it the mask joins the mode's default aspect with index 10;
// here 8 is the default set by TPxEGA320x200EngineOptions.
const TPxEGAVGAEngine<TPxEGA320x200EngineOptions, false> EGA320x200Engine("EGA 320x200x4", AspectBits({8, 10}), true,
                                                                          1);
const TPxEGAVGAEngine<TPxEGA640x200EngineOptions, false> EGA640x200Engine("EGA 640x200x4", AspectBits({0, 10}), true,
                                                                          1);
const TPxEGAVGAEngine<TPxEGA640x350EngineOptions, false> EGA640x350Engine("EGA 640x350x4", AspectBits({4, 10}), true,
                                                                          1);
const TPxEGAVGAEngine<TPxVGA320x200EngineOptions, true> VGA320x200Engine("VGA 320x200x8", AspectBits({8, 10}), false,
                                                                         16);
// Only "1:1": no pixel-aspect choice.  "Custom" is not offered, as the conversion has no custom palette.
const TPxEGAVGAEngine<TPxVGA640x480EngineOptions, true> VGA640x480Engine("VGA 640x480x4", 0, false, 1);

} // namespace

// The engines have static storage, so they outlast this call and need no freeing.
void RegisterPlatformIBM(TPxDestEngineList &AList) {
  AList.AddEngine(CGAEngine);
  AList.AddEngine(CGAMonoEngine);
  AList.AddEngine(EGA320x200Engine);
  AList.AddEngine(EGA640x200Engine);
  AList.AddEngine(EGA640x350Engine);
  AList.AddEngine(VGA320x200Engine);
  AList.AddEngine(VGA640x480Engine);
}
