/*
 * Converts a picture into one of six screen layouts, written as a "krs" stream, and returns a
 * preview bitmap beside it. Convert builds a working image from the source and calls the mode's
 * ConvertImage, which prepares the palettes held by the options, lays a screen object over a new
 * stream and has the image's conversion fill it. The screens know bit depth, mirroring and frame
 * layout, while the engines choose the colours. The working and fixed palettes are shared state
 * that the steps read and overwrite in turn, so their order matters. The EGA modes settle their
 * colours last and complete the header after the pixels.
 */
#include "PxSavePlatformElektronikaKR04.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformElektronikaKR04.h"
#include "PxQuantization.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <memory>

// ---------------------------------------------------------------------------------------------------------
// Screens

TPxElektronikaKR04Screen::TPxElektronikaKR04Screen(uint8_t *AMemory, uint8_t AFlags, int32_t ABorder, int32_t AWidth,
                                                   int32_t AHeight)
    : TPxBitmapData(AWidth, AHeight, AMemory + Kr04HeaderSize), FHeader(AMemory),
      FTwoBits((AFlags & Kr04FlagTwoBits) != 0), FTwoFrames((AFlags & Kr04FlagTwoFrames) != 0),
      FFrameColors(FTwoBits ? 4 : 2) {
  FBytesPerLine = static_cast<int32_t>(Kr04BytesPerLine(AWidth, FTwoBits));
  // The row size has to be set first, and the product is formed in 64 bits.
  FFrameSize = int64_t{FBytesPerLine} * AHeight;
  // Width and height go into the header as 16-bit values, so both have to be at most 65535.
  InitKr04Header(AMemory, AFlags, ABorder, static_cast<uint16_t>(AWidth), static_cast<uint16_t>(AHeight));
}

int64_t TPxElektronikaKR04Screen::GetFileSize(uint8_t AFlags, int32_t AWidth, int32_t AHeight) {
  return Kr04FileSize(AFlags, AWidth, AHeight);
}

int32_t TPxElektronikaKR04Screen::GetFramePixel(const uint8_t *AFrame, int32_t x, int32_t y) const {
  // y counts rows within one frame; the caller picks the frame through its start address.
  const uint8_t *line = AFrame + static_cast<int64_t>(y) * FBytesPerLine;
  return FTwoBits ? GetKr04Pixel2(line, x) : GetKr04Pixel1(line, x);
}

void TPxElektronikaKR04Screen::SetFramePixel(uint8_t *AFrame, int32_t x, int32_t y, int32_t color) {
  uint8_t *line = AFrame + static_cast<int64_t>(y) * FBytesPerLine;
  if (FTwoBits)
    SetKr04Pixel2(line, x, color);
  else
    SetKr04Pixel1(line, x, color);
}

int32_t TPxElektronikaKR04Screen::GetPixel(int32_t x, int32_t y) const {
  // Mirroring happens once, before a frame is chosen, so both frames use the same column. SetPixel
  // mirrors in the same way, which makes the two methods meet at the same place.
  x = MirrorX(x);
  if (!FTwoFrames)
    return GetFramePixel(FBits, x, y);
  // This undoes the split made in SetPixel: with four frame colours, 2 in frame A and 3 in frame B
  // read back as 2 * 4 + 3 = 11. A count changed after the pixels were written would change the
  // values read here.
  return GetFramePixel(FBits, x, y) * FFrameColors + GetFramePixel(FBits + FFrameSize, x, y);
}

void TPxElektronikaKR04Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  if (!FTwoFrames) {
    SetFramePixel(FBits, x, y, color);
    return;
  }
  // Frame B starts FFrameSize bytes after frame A. With four frame colours, 11 stores 2 in A and 3
  // in B. The value must be below the square of FFrameColors, or the quotient is no longer a frame
  // colour.
  SetFramePixel(FBits, x, y, color / FFrameColors);
  SetFramePixel(FBits + FFrameSize, x, y, color % FFrameColors);
}

namespace {

// ---------------------------------------------------------------------------------------------------------
// Options

constexpr uint32_t Bit(uint32_t AIndex) {
  // The index must be below 32 to fit the mask: AspectBW gives 32 and AspectColor gives 32768.
  return 1u << AIndex;
}
constexpr int32_t Kr04Height = 224;
constexpr uint8_t AspectBW = 5;     // "0.7375:1"
constexpr uint8_t AspectColor = 15; // "1.475:1"

// Free size up to the native one.  Larger sizes (a whole picture handed over by a tool) are cut to it, as
// the settings panel cuts typed ones.
class TPxElektronikaKR04EngineOptions : public TPxDestEngineOptions {
public:
  TPxElektronikaKR04EngineOptions(TCreateKey AKey, int32_t AWidth) : TPxDestEngineOptions(AKey), FWidth(AWidth) {}
  TPxSize64 GetNativeSize() const override { return PxMakeSize(FWidth, Kr04Height); }
  TPxSize64 GetMaxSize() const override { return GetNativeSize(); }
  // Only the upper bound is cut here, so 320 becomes 240 in the colour modes; smaller values go on
  // to the base class as they are.
  void SetWidth(int32_t AValue) override { TPxDestEngineOptions::SetWidth(std::min(AValue, FWidth)); }
  void SetHeight(int32_t AValue) override { TPxDestEngineOptions::SetHeight(std::min(AValue, Kr04Height)); }

private:
  int32_t FWidth;
};

class TPxElektronikaKR04BWEngineOptions final : public TPxElektronikaKR04EngineOptions {
public:
  explicit TPxElektronikaKR04BWEngineOptions(TCreateKey AKey) : TPxElektronikaKR04EngineOptions(AKey, 480) {}

protected:
  void Create() override {
    // The base class sets up first, so that the values set after it are the ones that stand.
    TPxElektronikaKR04EngineOptions::Create();
    SetPixelAspect(AspectBW);
    SetErrorDiffusion(90);
  }
};

class TPxElektronikaKR04BRGBEngineOptions : public TPxElektronikaKR04EngineOptions {
public:
  explicit TPxElektronikaKR04BRGBEngineOptions(TCreateKey AKey) : TPxElektronikaKR04EngineOptions(AKey, 240) {}

protected:
  void Create() override {
    TPxElektronikaKR04EngineOptions::Create();
    SetPixelAspect(AspectColor);
    SetPaletteMode(TPxPaletteMode::Color);
    SetErrorDiffusion(80);
  }
};

class TPxElektronikaKR04BRGBGigaEngineOptions final : public TPxElektronikaKR04BRGBEngineOptions {
public:
  using TPxElektronikaKR04BRGBEngineOptions::TPxElektronikaKR04BRGBEngineOptions;

protected:
  // The list depends on the flickering limit. The conversion fills the working palette again by
  // itself, because StartBrgb puts the four plain colours there first.
  void DoUpdatePalette() override { FillKr04BrgbMixPalette(MaxFlickering(), GetPalette()); }
};

// The master palette holds the 64 EGA colours, which the fixed-palette choice and the editor offer.
class TPxElektronikaKR04EGAEngineOptions : public TPxElektronikaKR04EngineOptions {
public:
  explicit TPxElektronikaKR04EGAEngineOptions(TCreateKey AKey) : TPxElektronikaKR04EngineOptions(AKey, 240) {}

protected:
  void DoUpdatePalette() override { GetMasterPalette256().FillCube64RGB(); }
  void Create() override {
    TPxElektronikaKR04EngineOptions::Create();
    SetPixelAspect(AspectColor);
    SetPaletteType(ptColored);
    SetPaletteMode(TPxPaletteMode::ColorBright);
    SetErrorDiffusion(80);
  }
};

// The working palette shows the four greys' mixes in "Gray" and is made by the conversion otherwise.
class TPxElektronikaKR04EGAGigaEngineOptions final : public TPxElektronikaKR04EGAEngineOptions {
public:
  using TPxElektronikaKR04EGAEngineOptions::TPxElektronikaKR04EGAEngineOptions;

protected:
  // The parent fills the master palette; this adds the working one, cleared first so that no
  // colours of an earlier mode remain. In the three colour modes it stays empty here, since their
  // colours depend on the picture. BlackWhite is not offered with two frames and ends in the
  // error.
  void DoUpdatePalette() override {
    TPxElektronikaKR04EGAEngineOptions::DoUpdatePalette();
    TPxPalette256 &work = GetPalette();
    work.Clear();
    switch (PaletteMode()) {
    case TPxPaletteMode::Gray: {
      // The greys need a palette of their own, because work receives the mixes while its source is
      // still being read.
      auto grays = std::make_unique<TPxPalette256>();
      FillKr04GrayPalette(*grays);
      work.BuildMixPalette(grays.get(), MaxFlickering(), 0);
      break;
    }
    case TPxPaletteMode::ColorBright:
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom: break;
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
  }
};

// ---------------------------------------------------------------------------------------------------------
// Panels

void AddColorPosition(IPxPanelBuilder &ABuilder) {
  ABuilder.AddDimensionControls(true);
  ABuilder.AddPositionControls(Bit(PxSquarePixelAspect) | Bit(AspectColor));
}

void DeclareBWUI(IPxPanelBuilder &ABuilder) {
  ABuilder.AddDimensionControls(true);
  ABuilder.AddPositionControls(Bit(AspectBW) | Bit(PxSquarePixelAspect));
  ABuilder.AddDitheringControls(false, false);
}

void DeclareBRGBUI(IPxPanelBuilder &ABuilder) {
  AddColorPosition(ABuilder);
  ABuilder.AddPaletteSeparator();
  // These are the two modes that the one-frame BRGB conversion has cases for; another one offered
  // here would end in its error branch.
  ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                  PxPaletteModeBit(TPxPaletteMode::Color));
  ABuilder.AddDitheringControls(false, false);
}

void DeclareBRGBGigaUI(IPxPanelBuilder &ABuilder) {
  AddColorPosition(ABuilder);
  ABuilder.AddPaletteSeparator();
  // Gray stands here in place of BlackWhite, matching the cases of the two-frame BRGB conversion.
  ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
  ABuilder.AddResultPalette(4, 4, true);
  ABuilder.AddMaxFlickeringControls();
  ABuilder.AddDitheringControls(false, false);
}

void DeclareEGAUI(IPxPanelBuilder &ABuilder, bool AGigascreen) {
  AddColorPosition(ABuilder);
  ABuilder.AddPaletteSeparator();
  uint32_t modes = PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::ColorBright) |
                   PxPaletteModeBit(TPxPaletteMode::Color) | PxPaletteModeBit(TPxPaletteMode::Custom);
  // The two-frame conversion has no case for BlackWhite and raises an error on it.
  if (!AGigascreen)
    modes |= PxPaletteModeBit(TPxPaletteMode::BlackWhite);
  ABuilder.AddPaletteModeControls(modes);
  // Two frames of four colours pair up in 4 * 4 = 16 ways, while one frame shows just its four
  // colours.
  ABuilder.AddResultPalette(4, AGigascreen ? 4 : 1, true);
  ABuilder.AddFixedPaletteControls(16, 1);
  if (AGigascreen)
    ABuilder.AddMaxFlickeringControls();
  ABuilder.AddDitheringControls(false, false);
}

// ---------------------------------------------------------------------------------------------------------
// Conversions

constexpr std::string_view Kr04PlatformName = "Elektronika KR-04";

// The ".krs" stream of a screen of class TScreen for the picture, and the screen over it.
template <class TScreen> TScreen AddScreen(TPxStreamList &AStreams, const TBitmap32 &ASource, int32_t ABorder) {
  // The size follows the picture and not the native size, so a smaller picture gives a smaller
  // stream.
  const int64_t size = TScreen::GetFileSize(ASource.Width(), ASource.Height());
  // The screen borrows the stream's memory, so the stream list has to outlive it. It does: the
  // screen is a local of ConvertImage, and Convert holds the list beyond that call.
  return TScreen(AStreams.Add("krs", size).Memory(), ABorder, ASource.Width(), ASource.Height());
}

// The colour modes apply the options' lightness and saturation fix to the picture once.
void ApplyFixes(TPxImage &AImage, TPxDestEngineOptions &AOptions) {
  // The values are zeroed afterwards so that a conversion given the same options does not apply
  // them a second time. This changes the caller's options.
  AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
}

// 1 (white) when the border colour is at least half as bright as white, else 0 (black).
int32_t MonoBorder(const TPxDestEngineOptions &AOptions) {
  // The luminance is linear, so an sRGB grey of 128, about 0.22 in linear light, still gives
  // black.
  return LuminanceOfLinRGB(AOptions.GetBorderLinRGB()) >= 0.5 ? 1 : 0;
}

// The last step of the EGA modes: the four colours and the border index into the header.
void WriteEgaPalette(TPxElektronikaKR04Screen &AScreen, TPxPalette256 &AColors, const TPxDestEngineOptions &AOptions) {
  // The check comes before the first write, so a palette that is too long leaves the header as the
  // screen's constructor made it.
  if (AColors.GetCount() > 4)
    RaiseLastOSError(ERROR_INVALID_PARAMETER);
  // The border is an index into these same colours, so it can be found only once the conversion
  // has settled them; until then the EGA screens carry border 0.
  SetKr04Border(AScreen.Header(), AColors.FindNearest(AOptions.GetBorderLinRGB()));
  // With fewer than four colours, the remaining slots are not written here.
  for (int32_t i = 0; i < AColors.GetCount(); ++i) {
    const TPxStdRGBColor c = AColors.GetStdRGB(i);
    SetKr04HeaderColor(AScreen.Header(), i, c.R, c.G, c.B);
  }
}

// Every KR-04 mode: one platform name, options of class TOptions, one ".krs" stream that ConvertImage adds
// for the picture.
template <class TOptions> class TPxElektronikaKR04Engine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return Kr04PlatformName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TOptions>(); }
  // The two palette arguments stay unused: the modes take their palettes from AOptions and also
  // change them there. Conversions that run at the same time therefore need separate options
  // objects.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const final {
    auto streams = std::make_unique<TPxStreamList>();
    // Fixes and luminance fitting change this working image, while ASource stays as it is and
    // supplies the size.
    TPxImage image(ASource);
    std::unique_ptr<TPxBitmap> preview = ConvertImage(ACancel, ASource, image, AOptions, *streams);
    // The streams are handed over only after ConvertImage has returned, so an exception from it
    // leaves the caller's list as it was.
    AStreams = std::move(streams);
    return preview;
  }

protected:
  // An implementation adds its stream to AStreams, has the screen filled and returns the preview.
  // It may alter AImage and the options, including their palettes.
  virtual std::unique_ptr<TPxBitmap> ConvertImage(TPxCancel ACancel, const TBitmap32 &ASource, TPxImage &AImage,
                                                  TPxDestEngineOptions &AOptions, TPxStreamList &AStreams) const = 0;
};

// "480x224x1" and "480x224x2 Gigascreen"; the border is black or white.
template <bool AGigascreen>
class TPxElektronikaKR04BWEngineOf final : public TPxElektronikaKR04Engine<TPxElektronikaKR04BWEngineOptions> {
public:
  std::string_view ModeName() const override { return AGigascreen ? "480x224x2 Gigascreen" : "480x224x1"; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override { DeclareBWUI(ABuilder); }

protected:
  std::unique_ptr<TPxBitmap> ConvertImage(TPxCancel ACancel, const TBitmap32 &ASource, TPxImage &AImage,
                                          TPxDestEngineOptions &AOptions, TPxStreamList &AStreams) const override {
    if (AGigascreen) {
      auto screen = AddScreen<TPxElektronikaKR04BWGigaScreen>(AStreams, ASource, MonoBorder(AOptions));
      // Two one-bit frames give the values 0 to 3: 0 and 3 show the same colour in both frames,
      // while 1 (0 then 1) and 2 (1 then 0) flicker.
      return AImage.ConvertToFlickerMono(ACancel, AOptions, &screen);
    }
    auto screen = AddScreen<TPxElektronikaKR04BWScreen>(AStreams, ASource, MonoBorder(AOptions));
    return AImage.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
  }
};

using TPxElektronikaKR04BWEngine = TPxElektronikaKR04BWEngineOf<false>;
using TPxElektronikaKR04BWGigaEngine = TPxElektronikaKR04BWEngineOf<true>;

// The start of both BRGB modes: the working palette holds the four colours, the border index is the one
// nearest to the options' border colour, the picture takes the fixes.
int32_t StartBrgb(TPxImage &AImage, TPxDestEngineOptions &AOptions) {
  TPxPalette256 &work = AOptions.GetPalette();
  FillKr04BrgbPalette(work);
  // The search has to run while the palette still holds the four plain colours. The two-frame mode
  // replaces them with mixes later, and an index among those would not be a border colour.
  const int32_t border = work.FindNearest(AOptions.GetBorderLinRGB());
  ApplyFixes(AImage, AOptions);
  return border;
}

// "240x224x2 BRGB".
class TPxElektronikaKR04BRGBEngine final : public TPxElektronikaKR04Engine<TPxElektronikaKR04BRGBEngineOptions> {
public:
  std::string_view ModeName() const override { return "240x224x2 BRGB"; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override { DeclareBRGBUI(ABuilder); }

protected:
  std::unique_ptr<TPxBitmap> ConvertImage(TPxCancel ACancel, const TBitmap32 &ASource, TPxImage &AImage,
                                          TPxDestEngineOptions &AOptions, TPxStreamList &AStreams) const override {
    const int32_t border = StartBrgb(AImage, AOptions);
    TPxPalette256 &work = AOptions.GetPalette();
    auto screen = AddScreen<TPxElektronikaKR04BRGBScreen>(AStreams, ASource, border);
    switch (AOptions.PaletteMode()) {
    // Black and green: the brightest of the three colours is the light one.
    case TPxPaletteMode::BlackWhite: return AImage.ConvertToTwoColors(ACancel, AOptions, &screen, &work, 0, 2);
    case TPxPaletteMode::Color:
      // Fitting changes the image, so it has to precede the conversion that reads it.
      AImage.FitLuminanceToPalette(work);
      return AImage.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
  }
};

// "240x224x4 BRGB Gigascreen".
class TPxElektronikaKR04BRGBGigaEngine final
    : public TPxElektronikaKR04Engine<TPxElektronikaKR04BRGBGigaEngineOptions> {
public:
  std::string_view ModeName() const override { return "240x224x4 BRGB Gigascreen"; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override { DeclareBRGBGigaUI(ABuilder); }

protected:
  std::unique_ptr<TPxBitmap> ConvertImage(TPxCancel ACancel, const TBitmap32 &ASource, TPxImage &AImage,
                                          TPxDestEngineOptions &AOptions, TPxStreamList &AStreams) const override {
    const int32_t border = StartBrgb(AImage, AOptions);
    TPxPalette256 &work = AOptions.GetPalette();
    // This overwrites the four colours from StartBrgb, whose border index is already taken. The
    // frame colour count keeps its default of 4, so the screen splits value 14 into 3 for frame A
    // and 2 for frame B.
    FillKr04BrgbMixPalette(AOptions.MaxFlickering(), work);
    auto screen = AddScreen<TPxElektronikaKR04BRGBGigaScreen>(AStreams, ASource, border);
    switch (AOptions.PaletteMode()) {
    // Colours 0 and 2 are the same pair as in the one-frame BlackWhite mode. Colour 2 in both
    // frames is the pixel value 2 * 4 + 2 = 10.
    case TPxPaletteMode::Gray: return AImage.ConvertToFlickerTwoColors(ACancel, AOptions, &screen, work, 0, 2);
    case TPxPaletteMode::Color:
      AImage.FitLuminanceToPalette(work);
      return AImage.ConvertToFlickerPalette(ACancel, AOptions, &screen, work, nullptr);
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
  }
};

// Both EGA modes offer the 64 EGA colours to the custom palette editor, eight to a row.
template <class TOptions> class TPxElektronikaKR04EGAEngineBase : public TPxElektronikaKR04Engine<TOptions> {
public:
  void FillCustomPalette(const TPxDestEngineOptions &, TPxPalette256 &APalette, int32_t &AColumns) const override {
    // The Custom mode takes its candidates from the same call, so the editor's colours and the
    // candidates come in one order.
    APalette.FillCube64RGB();
    AColumns = 8;
  }
};

// "240x224x2 EGA": four of the 64 EGA colours, stored in the header.
class TPxElektronikaKR04EGAEngine final : public TPxElektronikaKR04EGAEngineBase<TPxElektronikaKR04EGAEngineOptions> {
public:
  std::string_view ModeName() const override { return "240x224x2 EGA"; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override { DeclareEGAUI(ABuilder, false); }

protected:
  std::unique_ptr<TPxBitmap> ConvertImage(TPxCancel ACancel, const TBitmap32 &ASource, TPxImage &AImage,
                                          TPxDestEngineOptions &AOptions, TPxStreamList &AStreams) const override {
    // The fixes come before the palette is chosen, so that the colours are picked from the picture
    // as it will be drawn.
    ApplyFixes(AImage, AOptions);
    auto candidates = std::make_unique<TPxPalette256>();
    candidates->FillCube64RGB();
    auto screen = AddScreen<TPxElektronikaKR04EGAScreen>(AStreams, ASource, 0);
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      work.SetBlackWhite();
      int32_t dark, light;
      // The pair is merged into the fixed palette, with 4 as the limit, and dark and light return
      // its indexes there. They need not be 0 and 1, which is why the conversion is given fixed
      // and not work.
      fixed.MergeColorPair(&work, 4, dark, light);
      preview = AImage.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, dark, light);
      // The header is written from work, so it must take over the palette that the pixel indexes
      // refer to. Otherwise it would hold plain black and white in slots 0 and 1, whatever dark
      // and light are.
      work.Assign(&fixed);
      break;
    }
    case TPxPaletteMode::Gray: {
      FillKr04GrayPalette(work);
      int32_t first, second;
      // The result chooses the path: true converts with the whole palette, false draws with two
      // colours, whose indexes in the fixed palette are then in first and second. Both paths end
      // with fixed copied to work for the header.
      if (PrepareGrayPalette(ACancel, AImage, work, 4, AOptions, first, second))
        preview = AImage.ConvertToPalette(ACancel, AOptions, &screen, &work, &fixed);
      else
        preview = AImage.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, first, second);
      work.Assign(&fixed);
      break;
    }
    case TPxPaletteMode::ColorBright:
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom: {
      // ColorBright narrows the candidates to the bright set; Color and Custom keep all 64 filled
      // in above.
      if (AOptions.PaletteMode() == TPxPaletteMode::ColorBright) {
        auto bright = std::make_unique<TPxPalette256>();
        FillKr04BrightPalette(*bright);
        candidates = std::move(bright);
      }
      // The chosen colours, four at most, arrive in the options' working palette, which the next
      // two steps use. Fitting or converting before this would work with old colours.
      QuantizePalette(ACancel, AImage, *candidates, 4, AOptions);
      AImage.FitLuminanceToPalette(work);
      preview = AImage.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
      break;
    }
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
    // Each case leaves its final colours in work, in the order of the pixel indexes, so one call
    // serves them all.
    WriteEgaPalette(screen, work, AOptions);
    return preview;
  }
};

// "240x224x4 EGA Gigascreen": four EGA colours in the header, shown in two alternating frames.
class TPxElektronikaKR04EGAGigaEngine final
    : public TPxElektronikaKR04EGAEngineBase<TPxElektronikaKR04EGAGigaEngineOptions> {
public:
  std::string_view ModeName() const override { return "240x224x4 EGA Gigascreen"; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override { DeclareEGAUI(ABuilder, true); }

protected:
  std::unique_ptr<TPxBitmap> ConvertImage(TPxCancel ACancel, const TBitmap32 &ASource, TPxImage &AImage,
                                          TPxDestEngineOptions &AOptions, TPxStreamList &AStreams) const override {
    ApplyFixes(AImage, AOptions);
    auto screen = AddScreen<TPxElektronikaKR04EGAGigaScreen>(AStreams, ASource, 0);
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    const int32_t flickering = AOptions.MaxFlickering();
    // The frame colours; the working palette ends as their mixes.
    auto colors = std::make_unique<TPxPalette256>();
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::Gray: {
      AOptions.SetUseAsGrayPalette(true);
      FillKr04GrayPalette(work);
      int32_t dark, light;
      // The greys are merged into the fixed palette up to four colours. The result tells whether
      // more than two are in play; if not, dark and light name the two to draw with.
      const bool moreThanTwo = fixed.MergeCellPalette(&work, 4, dark, light);
      // For now colors holds mixes and not frame colours; it is set to the frame colours again
      // before the header is written.
      colors->BuildMixPalette(&work, flickering, 0);
      if (moreThanTwo) {
        AImage.FitLuminanceToPalette(*colors);
        // The screen receives first * (fixed count) + second.
        screen.SetFrameColorCount(fixed.GetCount());
        preview = AImage.ConvertToFlickerPalette(ACancel, AOptions, &screen, *colors, &fixed);
        // work is about to receive the mixes, so its plain greys are copied out first to serve as
        // their source.
        colors->Assign(&work);
        work.BuildMixPalette(colors.get(), flickering, 4);
      } else {
        work.BuildMixPalette(&fixed, flickering, 4);
        // The frame colour count stays at 4 on this path, so the screen reads value 3 as colour 0
        // in frame A and colour 3 in frame B.
        preview = AImage.ConvertToFlickerTwoColors(ACancel, AOptions, &screen, work, dark, light);
        // Only the two colours drawn with remain as the source, so that the working palette ends
        // with the mixes of this pair and not of the whole fixed palette.
        colors->Clear();
        colors->AddColor(*fixed.GetPColor(dark));
        colors->AddColor(*fixed.GetPColor(light));
        work.BuildMixPalette(colors.get(), flickering, 4);
      }
      // The frames hold indexes into the fixed palette, so that is what the header needs. If
      // colors kept the pair from the branch above, dark and light would sit in slots 0 and 1 even
      // when the pixels use, say, 1 and 3.
      colors->Assign(&fixed);
      break;
    }
    case TPxPaletteMode::ColorBright:
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom: {
      auto candidates = std::make_unique<TPxPalette256>();
      if (AOptions.PaletteMode() == TPxPaletteMode::ColorBright)
        FillKr04BrightPalette(*candidates);
      else
        candidates->FillCube64RGB();
      TPxQuantization quantization;
      // Custom differs from Color only in also passing the user's colour set to the quantization;
      // both start from all 64 candidates.
      if (AOptions.PaletteMode() == TPxPaletteMode::Custom)
        quantization.QuantizeImagePairMixWithColorSet(ACancel, AImage, 4, flickering, AOptions.UseAsGrayPalette(),
                                                      *colors, &fixed, candidates.get(), AOptions.CustomColorSet1());
      else
        quantization.QuantizeImagePairMix(ACancel, AImage, 4, flickering, AOptions.UseAsGrayPalette(), *colors, &fixed,
                                          candidates.get());
      // The picture is fitted to the mixes rather than to the frame colours, since the eye sees
      // the two frames blended. So the mixes have to be built before the fitting.
      work.BuildMixPalette(colors.get(), flickering, 0);
      AImage.FitLuminanceToPalette(work);
      // The quantization may settle on fewer than four colours. With two, value 3 has to split
      // into 1 and 1, not into 0 and 3.
      screen.SetFrameColorCount(colors->GetCount());
      preview = AImage.ConvertToFlickerPalette(ACancel, AOptions, &screen, work, nullptr);
      // The pixels are already written, so this rebuild affects only the palette left in the
      // options.
      work.BuildMixPalette(colors.get(), flickering, 4);
      break;
    }
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
    // The header takes the frame colours. The working palette holds their mixes, up to 16 of them,
    // and would fail the limit of four.
    WriteEgaPalette(screen, *colors, AOptions);
    return preview;
  }
};

// One object per mode serves all conversions, since ConvertImage is const and keeps its working
// data in locals, the options and the stream list.
const TPxElektronikaKR04EGAEngine EGAEngine;
const TPxElektronikaKR04EGAGigaEngine EGAGigaEngine;
const TPxElektronikaKR04BRGBEngine BRGBEngine;
const TPxElektronikaKR04BRGBGigaEngine BRGBGigaEngine;
const TPxElektronikaKR04BWEngine BWEngine;
const TPxElektronikaKR04BWGigaEngine BWGigaEngine;

} // namespace

void RegisterPlatformElektronikaKR04(TPxDestEngineList &AList) {
  AList.AddEngine(EGAEngine);
  AList.AddEngine(EGAGigaEngine);
  AList.AddEngine(BRGBEngine);
  AList.AddEngine(BRGBGigaEngine);
  AList.AddEngine(BWEngine);
  AList.AddEngine(BWGigaEngine);
}
