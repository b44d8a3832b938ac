/*
 * Converts a picture to ZX Spectrum screen files held in memory and lists the platform's engines.
 * An engine creates the options of its mode, declares their panel and, in Convert, adds a stream
 * of the exact file size to AStreams and lays a screen object over its memory. The converter sets
 * pixels through that screen, so the stream holds the finished file when Convert returns. Cell
 * sizes and palettes come from the options, which must therefore belong to the same mode as the
 * engine.
 */
#include "PxSavePlatformZxSpectrum.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxSavePlatformZxSpectrumCommonImage.h"
#include "PxSavePlatformZxSpectrumGiga.h"
#include "PxSavePlatformZxSpectrumInterlaced.h"
#include "PxStreams.h"

// ---------------------------------------------------------------------------------------------------------
// Options

void TPxZxSpectrumColorEngineOptions::Create() {
  // The base class goes first, so that the values set below win over its defaults.
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

// "Black/white" takes the second branch as well; only "Gray" is told apart here.
void TPxZxSpectrumColorEngineOptions::DoUpdatePalette() {
  if (PaletteMode() == TPxPaletteMode::Gray)
    BuildZxModelPaletteGray();
  else
    BuildZxModelPalette();
}

// Tied to ZxMultiColor2Size: 192 / 2 = 96 attribute rows of 32 bytes make 3072, which with the
// 6144 bitmap bytes gives 9216. A change here needs a change there.
int32_t TPxZxSpectrumMultiColor2EngineOptions::GetCellHeight() const {
  return 2;
}

int32_t TPxZxSpectrumTricolorEngineOptions::GetCellWidth() const {
  return 1;
}

int32_t TPxZxSpectrumTricolorEngineOptions::GetCellHeight() const {
  return 1;
}

// The palette mode is not consulted: this mode has the bright colours only.
void TPxZxSpectrumTricolorEngineOptions::DoUpdatePalette() {
  BuildZxModelBrightPalette();
}

void TPxZxSpectrumTricolorEngineOptions::Create() {
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptColoredLinear);
  SetErrorDiffusion(90);
}

// ---------------------------------------------------------------------------------------------------------
// Tricolor planes

namespace {

// The plane of each bit of a bright palette index: red for bit 1, green for bit 2, blue for bit 0.
constexpr int32_t TricolorPlaneOfBit[3] = {2, 0, 1};

} // namespace

// AMemory must hold all three planes, 18432 bytes, and outlive the screen, which writes straight
// into it.
TPxZxSpectrumTricolorScreen::TPxZxSpectrumTricolorScreen(uint8_t *AMemory) : TPxScreen4(256, 192, AMemory) {
  // A line of one plane is 256 one-bit pixels, thus 32 bytes, whatever line length the four-bit
  // base class has set.
  FBytesPerLine = 32;
}

// Gathers one bit from the same place in each plane. For x = 10 (not mirrored) that is byte 1 of
// the line under mask 0x20; if it is set in planes 0 and 1 only, red and green, the result is 2 +
// 4 = 6.
int32_t TPxZxSpectrumTricolorScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  const int32_t at = ZxLineAddress(y) + (x >> 3);
  const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
  int32_t color = 0;
  for (int32_t bit = 0; bit < 3; ++bit)
    if (FBits[TricolorPlaneOfBit[bit] * ZxBitmapSize + at] & mask)
      color |= 1 << bit;
  return color;
}

// Writes all three planes, clearing bits as well as setting them, so the former colour of the
// pixel does not matter. Bits of the colour above bit 2 are dropped: 10 is stored as 2.
void TPxZxSpectrumTricolorScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  // The same mirroring as in GetPixel; were it in one of them only, a pixel would not be read back
  // from where it was written.
  x = MirrorX(x);
  const int32_t at = ZxLineAddress(y) + (x >> 3);
  const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
  for (int32_t bit = 0; bit < 3; ++bit) {
    uint8_t &byte = FBits[TricolorPlaneOfBit[bit] * ZxBitmapSize + at];
    if (color & (1 << bit))
      byte |= mask;
    else
      byte &= static_cast<uint8_t>(~mask);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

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
    DeclareZxSpectrumColorUI(ABuilder);
  }
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    UpdateZxSpectrumColorUsageState(AControls, AOptions);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    AStreams = std::make_unique<TPxStreamList>();
    // Black and white needs no attributes, so its stream is 6144 bytes long instead of 6912,
    // though the extension stays the same.
    if (AOptions.PaletteMode() == TPxPaletteMode::BlackWhite) {
      TPxImage image(ASource);
      TPxZxSpectrumBWScreen screen(AStreams->Add("scr", ZxBitmapSize).Memory());
      // The source must already have the size of the screen: nothing is scaled here, and a
      // mismatch counts as an error of the caller.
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
    // The screen is given nothing but the memory; the two-line cells are known only to AOptions.
    // Options with 8 x 1 cells would need 6144 + 192 * 32 = 12288 bytes, more than this stream
    // has.
    TPxZxSpectrumColorScreen screen(AStreams->Add("ifl", ZxMultiColor2Size).Memory());
    return ConvertZxAttributeScreen(ACancel, ASource, AOptions, &AProgress, screen);
  }
};

// "256x192x3 Tricolor": ".rgb", three planes of the eight bright colours.
class TPxZxSpectrumTricolorEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return ZxSpectrumPlatformName; }
  std::string_view ModeName() const override { return "256x192x3 Tricolor"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxZxSpectrumTricolorEngineOptions>();
  }
  // No palette or colour usage controls: the palette is fixed and there are no attributes to share
  // between pixels.
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddDitheringControls(false, false);
  }
  // Each pixel is matched to the nearest bright colour and its error diffused (the options' lightness and
  // saturation fix applied first, the options keeping their values).
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // Built before the conversion because GetPalette is handed to it below. Its entry numbers 0..7
    // are also the plane bits that SetPixel stores, so another palette or order of entries would
    // put wrong colours in the file.
    AOptions.BuildZxModelBrightPalette();
    TPxImage image(ASource);
    AStreams = std::make_unique<TPxStreamList>();
    TPxZxSpectrumTricolorScreen screen(AStreams->Add("rgb", ZxTricolorFileSize).Memory());
    if (image.Width() != screen.Width() || image.Height() != screen.Height())
      RaiseInternalError();
    return image.ConvertToPalette(ACancel, AOptions, &screen, &AOptions.GetPalette(), nullptr);
  }
};

// The engines defined above have no data members and their methods are const, so one object of
// each serves all conversions; what differs between runs lives in the options and streams.
const TPxZxSpectrumEngine ZxSpectrumEngine;
const TPxZxSpectrumMultiColor1Engine ZxSpectrumMultiColor1Engine;
const TPxZxSpectrumMultiColor2Engine ZxSpectrumMultiColor2Engine;
const TPxZxSpectrumTricolorEngine ZxSpectrumTricolorEngine;

} // namespace

void DeclareZxSpectrumColorUI(IPxPanelBuilder &ABuilder) {
  ABuilder.AddPositionControls(0);
  // The bits combine into the set of modes offered. "Black/white" must be among them for the user
  // to reach the bitmap-only file of the "256x192x4" engine.
  ABuilder.AddZxPaletteControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::Gray) |
                                PxPaletteModeBit(TPxPaletteMode::Color));
  ABuilder.AddColorUsageControls(true);
  ABuilder.AddDitheringControls(false, true);
}

void RegisterPlatformZxSpectrum(TPxDestEngineList &AList) {
  // The platform's list order.
  AList.AddEngine(ZxSpectrumEngine);
  // Engines defined in other source files are reached through functions, those of this file by
  // name. A mode must be added here to appear in the list.
  AList.AddEngine(ZxSpectrumInterlacedEngine());
  AList.AddEngine(ZxSpectrumGigaInterlacedEngine());
  AList.AddEngine(ZxSpectrumMultiColor1Engine);
  AList.AddEngine(ZxSpectrumMultiColor2Engine);
  AList.AddEngine(ZxSpectrumBWGigascreenEngine());
  AList.AddEngine(ZxSpectrumGigascreenEngine());
  AList.AddEngine(ZxSpectrumMultiGigascreen4Engine());
  AList.AddEngine(ZxSpectrumMultiGigascreen2Engine());
  AList.AddEngine(ZxSpectrumMultiGigascreen1Engine());
  AList.AddEngine(ZxSpectrumTricolorEngine);
}
