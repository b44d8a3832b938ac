/*
 * Converts a picture to ZX Spectrum 8x1 multicolour streams and sets up the settings panel these
 * modes share. Each Convert allocates its stream first and lays a screen object over the stream's
 * memory, so ConvertZxAttributeScreen writes the output bytes in place while it builds the
 * preview. The interlaced engine inherits the platform name and panel code and replaces the
 * options, the mode name and the conversion.
 */
#include "PxSavePlatformZxSpectrumCommonEngines.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPanelBuilder.h"
#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxSavePlatformZxSpectrumCommonImage.h"
#include "PxStreams.h"

namespace {

// An 8x1 multicolour screen: the bitmap and one attribute per pixel line and column.
constexpr int64_t ZxMultiColor1Size = 12288;
// The bitmap takes 256 x 384 / 8 = 12288 bytes and the 8x1 attributes take as many again, 24576 in
// all.
constexpr int64_t ZxMultiColor1InterlacedSize = 2 * ZxMultiColor1Size;

} // namespace

void DeclareZxSpectrumMultiColorUI(IPxPanelBuilder &ABuilder) {
  ABuilder.AddPositionControls(0);
  ABuilder.AddZxPaletteControls(PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
  ABuilder.AddColorUsageControls(true);
  ABuilder.AddDitheringControls(true, true);
}

void UpdateZxSpectrumColorUsageState(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) {
  // The control is looked up first, so a panel built without the combo is left alone.
  if (AControls.HasControl(TPxPanelControl::ColorUsageCombo))
    AControls.SetControlEnabled(TPxPanelControl::ColorUsageCombo, AOptions.PaletteMode() == TPxPaletteMode::Color);
}

std::string_view TPxZxSpectrumMultiColor1Engine::PlatformName() const {
  return ZxSpectrumPlatformName;
}

std::string_view TPxZxSpectrumMultiColor1Engine::ModeName() const {
  return "256x192x4 Multicolor 8x1";
}

std::unique_ptr<TPxDestEngineOptions> TPxZxSpectrumMultiColor1Engine::CreateOptions() const {
  return PxCreateOptions<TPxZxSpectrumMultiColor1EngineOptions>();
}

void TPxZxSpectrumMultiColor1Engine::DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const {
  DeclareZxSpectrumMultiColorUI(ABuilder);
}

void TPxZxSpectrumMultiColor1Engine::UpdateControlStates(IPxPanelControls &AControls,
                                                         const TPxDestEngineOptions &AOptions) const {
  UpdateZxSpectrumColorUsageState(AControls, AOptions);
}

std::unique_ptr<TPxBitmap> TPxZxSpectrumMultiColor1Engine::Convert(TPxCancel ACancel, const TBitmap32 &ASource,
                                                                   TPxPalette256 *, TPxPalette256 *,
                                                                   TPxDestEngineOptions &AOptions,
                                                                   TPxDestProgress &AProgress,
                                                                   std::unique_ptr<TPxStreamList> &AStreams) const {
  // The list is handed to the caller before the conversion runs, so an exception leaves it there
  // with whatever was written so far.
  AStreams = std::make_unique<TPxStreamList>();
  TPxZxSpectrumColorScreen screen(AStreams->Add("mlt", ZxMultiColor1Size).Memory());
  std::unique_ptr<TPxBitmap> preview = ConvertZxAttributeScreen(ACancel, ASource, AOptions, &AProgress, screen);
  screen.SetMirror(false);
  // The second stream is derived from the finished first one, so the copy has to follow the
  // conversion. The first screen still points into its own stream here, so adding a stream must
  // not move the bytes of an earlier one.
  TPxZxSpectrumMulticolor1Screen linear(AStreams->Add("mc", ZxMultiColor1Size).Memory());
  linear.CopyLinear(screen);
  return preview;
}

std::string_view TPxZxSpectrumMultiColor1InterlacedEngine::ModeName() const {
  return "256x192x4 Multicolor 8x1 Interlaced";
}

std::unique_ptr<TPxDestEngineOptions> TPxZxSpectrumMultiColor1InterlacedEngine::CreateOptions() const {
  return PxCreateOptions<TPxZxSpectrumMultiColor1EngineInterlacedOptions>();
}

std::unique_ptr<TPxBitmap> TPxZxSpectrumMultiColor1InterlacedEngine::Convert(
    TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *, TPxDestEngineOptions &AOptions,
    TPxDestProgress &AProgress, std::unique_ptr<TPxStreamList> &AStreams) const {
  // The screen does no bounds checks: a size beyond the two 8x1 screens would write past the stream.
  if (AOptions.GetWidth() > 256 || AOptions.GetHeight() > 384)
    RaiseInternalError();
  AStreams = std::make_unique<TPxStreamList>();
  // A size below the limits passes the check above, but ConvertZxAttributeScreen still requires
  // the picture to match this screen exactly.
  TPxZxSpectrumMultiColor1InterlacedScreen screen(AOptions.GetWidth(), AOptions.GetHeight(),
                                                  AStreams->Add("lce", ZxMultiColor1InterlacedSize).Memory());
  return ConvertZxAttributeScreen(ACancel, ASource, AOptions, &AProgress, screen);
}
