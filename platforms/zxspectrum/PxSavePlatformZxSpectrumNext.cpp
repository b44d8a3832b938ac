/*
 * Converts a 256 x 192 picture into one palette index per byte and stores it behind a table of
 * 3-bit colour levels. The options class prepares the working palette for the chosen type and
 * mode; Convert then fills that palette again or replaces it, because the indices it writes must
 * match the palette saved with them. The pixels go straight into the "nxi" stream through a screen
 * object, and the palette block in front of them is written last, once the working palette is
 * final. All colours come from one shared table of 512 level triples.
 */
#include "PxSavePlatformZxSpectrumNext.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformZxSpectrum.h"
#include "PxScreens.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------------------
// Options and palettes

namespace {

// The 3-bit levels of the machine, red slowest: colour (r, g, b) is entry (r * 8 + g) * 8 + b.
TPxPaletteRGB &NextLevels() {
  // Built on the first call and then shared by the palette fillers and the palette writer.
  static const std::unique_ptr<TPxPaletteRGB> levels = TPxPaletteRGB::CreateFromType(ptRGB333, false);
  return *levels;
}

// Levels must be 0..7, since the index is not checked: (7, 3, 0) gives (7 * 8 + 3) * 8 + 0 = 472.
void AddNextColor(TPxPalette256 &APalette, int32_t R, int32_t G, int32_t B) {
  APalette.AddLinRGB(NextLevels().GetLinRGB((R * 8 + G) * 8 + B));
}

// The greys of the given levels on every channel.
void FillNextGrays(TPxPalette256 &APalette, std::initializer_list<int32_t> ALevels) {
  // The palette ends up with exactly one entry per listed level, in list order, so {0, 3, 5, 7}
  // gives four entries.
  APalette.Clear();
  for (int32_t level : ALevels)
    AddNextColor(APalette, level, level, level);
}

} // namespace

void FillZxNext8BitPalette(TPxPalette256 &APalette) {
  APalette.Clear();
  // The nesting order fixes the index: red is outermost and the 2-bit blue innermost, so r = 7, g
  // = 7, b2 = 3 lands on entry 255. Pixel bytes are used directly as these indices, so reordering
  // the loops would change what they mean.
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t g = 0; g < 8; ++g)
      for (int32_t b2 = 0; b2 < 4; ++b2)
        AddNextColor(APalette, r, g, ZxNextBlue2Levels[b2]);
}

TPxSize64 TPxZxSpectrumNextEngineOptions::GetNativeSize() const {
  return PxMakeSize(256, 192);
}

void TPxZxSpectrumNextEngineOptions::Create() {
  // The base class runs first, so the palette type and mode set below are the ones that stand.
  TPxDestFixedSizeEngineOptions::Create();
  SetPaletteType(ptRGB333);
  SetPaletteMode(TPxPaletteMode::Color);
}

void TPxZxSpectrumNextEngineOptions::DoUpdatePalette() {
  TPxPalette256 &palette = GetPalette();
  palette.Clear();
  const bool rgb332 = PaletteType() == ptRGB332;
  switch (PaletteMode()) {
  case TPxPaletteMode::BlackWhite: palette.SetBlackWhite(); break;
  case TPxPaletteMode::Gray:
    if (rgb332)
      FillNextGrays(palette, {0, 3, 5, 7});
    else
      FillNextGrays(palette, {0, 1, 2, 3, 4, 5, 6, 7});
    break;
  default:
    // Custom mode also arrives here. With the 9-bit type the palette stays empty until Convert
    // quantises the picture.
    if (rgb332)
      FillZxNext8BitPalette(palette);
    break;
  }
  SetMasterPalette(rgb332 ? nullptr : TPxPaletteRGB::CreateBits(3, 3, 3, false));
}

// ---------------------------------------------------------------------------------------------------------
// Engine

namespace {

// One mask serves both the mode controls and the check in Convert, so a mode added here also needs
// a branch there.
constexpr uint32_t NextModes = PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::Gray) |
                               PxPaletteModeBit(TPxPaletteMode::Color) | PxPaletteModeBit(TPxPaletteMode::Custom);

// The palette block of ".nxi": each working-palette colour (at most 256) as its 3-bit levels; the
// entries after the palette's last stay 0.
void WriteNextPalette(TPxPalette256 &APalette, uint8_t *ABlock) {
  std::memset(ABlock, 0, ZxNextPaletteSize);
  // An entry takes two bytes, so 256 entries fill the 512-byte block (the last uses bytes 510 and
  // 511); going further would overwrite the pixels that follow it.
  const int32_t count = std::min(APalette.GetCount(), 256);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t r, g, b;
    NextLevels().StdRGBToLevels(APalette.GetStdRGB(i), r, g, b);
    ZxNextPaletteEntry(r, g, b, ABlock[2 * i], ABlock[2 * i + 1]);
  }
}

class TPxZxSpectrumNextNxiEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "ZX Spectrum Next"; }
  std::string_view ModeName() const override { return "256x192x8"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxZxSpectrumNextEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo({ptRGB332, ptRGB333}, AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(NextModes);
    ABuilder.AddResultPalette(16, 16, true);
    ABuilder.AddFixedPaletteControls(16, 1);
    ABuilder.AddDitheringControls(false, false);
  }
  // The custom palette picks among the 512 colours, for the 9-bit palette only.
  bool CanEditCustomPalette(const TPxDestEngineOptions &AOptions) const override {
    return AOptions.PaletteType() == ptRGB333 && AOptions.PaletteMode() == TPxPaletteMode::Custom;
  }
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override {
    AOptions.ListMasterPalette(APalette);
    // 512 colours in 32 columns make 16 rows.
    AColumns = 32;
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const auto mode = static_cast<uint32_t>(AOptions.PaletteMode());
    // The range test must come first, because shifting a 32-bit value by 32 or more is undefined.
    if (mode >= 32 || (NextModes & (1u << mode)) == 0)
      throw EOSError(ERROR_INVALID_PARAMETER);
    const bool rgb332 = AOptions.PaletteType() == ptRGB332;
    auto streams = std::make_unique<TPxStreamList>();
    // This pointer is used after the next Add, so the list must keep streams it has already handed
    // out at the same address.
    TPxStream *sl2 = rgb332 ? &streams->Add("sl2", ZxNextPixelsSize) : nullptr;
    TPxStream &nxi = streams->Add("nxi", ZxNextNxiSize);
    TPxImage image(ASource);
    // The screen does no bounds checks.
    if (image.Width() != 256 || image.Height() != 192)
      RaiseInternalError();
    // The corrections are applied to the picture once and then zeroed in the options, so later
    // steps that read the options do not apply them again. The caller's options are changed by
    // this.
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    // The screen writes directly into the stream, just past the palette block, so the conversions
    // below need no copy for "nxi".
    TPxScreen8 screen(256, 192, nxi.Memory() + ZxNextPaletteSize);
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    std::unique_ptr<TPxBitmap> preview;
    if (rgb332) {
      // Every index is an RRRGGGBB colour of the 8-bit palette.
      FillZxNext8BitPalette(work);
      switch (AOptions.PaletteMode()) {
      case TPxPaletteMode::BlackWhite:
        // Entries 0 and 255 are the two ends of the 8-bit palette: all level indices at their
        // lowest and at their highest.
        preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &work, 0, 255);
        break;
      case TPxPaletteMode::Gray:
        AOptions.SetUseAsGrayPalette(true);
        FillNextGrays(fixed, {0, 3, 5, 7});
        // The four greys are the colours to choose from, while the written indices refer to the
        // full 256-colour palette that is saved.
        preview = image.ConvertToPalette(ACancel, AOptions, &screen, &fixed, &work);
        break;
      default: preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr); break;
      }
      // This has to follow the conversion, which is what fills the pixel area being copied.
      std::memcpy(sl2->Memory(), nxi.Memory() + ZxNextPaletteSize, ZxNextPixelsSize);
    } else {
      const std::unique_ptr<TPxPaletteRGB> levels =
          TPxPaletteRGB::CreateBits(3, 3, 3, AOptions.PaletteMode() == TPxPaletteMode::Gray);
      int32_t dark = 0, light = 0;
      switch (AOptions.PaletteMode()) {
      case TPxPaletteMode::BlackWhite:
        work.SetBlackWhite();
        // Black and white join the fixed palette, and dark and light receive their indices there,
        // which need not be 0 and 1. The pixels then refer to the fixed palette, so it becomes the
        // working palette afterwards.
        fixed.MergeColorPair(&work, 256, dark, light);
        preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, dark, light);
        work.Assign(&fixed);
        break;
      case TPxPaletteMode::Gray: {
        AOptions.SetUseAsGrayPalette(true);
        TPxPalette256 &grays = *levels->GrayPalette();
        grays.PrepareCaches();
        // When the greys do not fit, the picture takes the darkest and the lightest: their indices are
        // written, not bits 0 and 1 (which would name other entries).
        if (PrepareGrayPalette(ACancel, image, grays, 256, AOptions, dark, light))
          preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, &fixed);
        else
          preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, dark, light);
        // In both outcomes the pixels index the fixed palette, so that is the one to save.
        work.Assign(&fixed);
        break;
      }
      default:
        // Quantising comes first, since the luminance fit and the conversion both depend on the
        // colours it leaves in the working palette.
        QuantizePalette(ACancel, image, *levels, 256, AOptions);
        image.FitLuminanceToPalette(work);
        preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
        break;
      }
    }
    // Every branch has by now left in the working palette the colours its pixel indices refer to;
    // writing the block any earlier could save a different palette.
    WriteNextPalette(work, nxi.Memory());
    // The streams are handed over only here, so an exception thrown earlier leaves the caller's
    // pointer as it was.
    AStreams = std::move(streams);
    return preview;
  }
};

// Static storage keeps the engine alive for the whole run, beyond the registration call below.
const TPxZxSpectrumNextNxiEngine ZxSpectrumNextNxiEngine;

} // namespace

void RegisterPlatformZxSpectrumNext(TPxDestEngineList &AList) {
  AList.AddEngine(ZxSpectrumNextNxiEngine);
}
