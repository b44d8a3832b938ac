/*
 * Turns a picture into one "sxg" stream: a header, a palette of 16-bit words and packed pixel
 * lines. A static table pairs each mode name with a bit depth and an options factory, and
 * registration hands its entries to the engine list. The options rebuild the working and master
 * palettes whenever type or mode changes the choice of colours. Conversion settles the final
 * colours by palette mode, draws index pixels into a local buffer, and leaves the file's palette
 * in the options' working palette. The encoding step reads that palette and buffer, so it has to
 * come last.
 */
#include "PxSavePlatformZxEvolution.h"

#include "PxBitmaps.h"
#include "PxData.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformZxEvolution.h"
#include "PxScreens.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "zorvSwap.h"

#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxZxEvolutionEngineOptions::GetMaxSize() const {
  return PxMakeSize(512, 512);
}

// The base set-up runs first, so that the palette type and mode chosen here have the last word.
void TPxZxEvolutionEngineOptions::Create() {
  TPxDestEngineOptions::Create();
  SetPaletteType(ptEvoEGA);
  SetPaletteMode(TPxPaletteMode::Color);
}

// For ptVideoDAC the working palette stays empty after Clear: 32 levels a channel make 32768
// colours, far more than a 256-entry palette can list.
void TPxZxEvolutionEngineOptions::DoUpdatePalette() {
  TPxPalette256 &palette = GetPalette();
  palette.Clear();
  const TPxPaletteType type = PaletteType();
  if (type != ptVideoDAC) {
    switch (PaletteMode()) {
    case TPxPaletteMode::BlackWhite: palette.SetBlackWhite(); break;
    case TPxPaletteMode::Gray: {
      const std::unique_ptr<TPxPaletteRGB> levels = TPxPaletteRGB::CreateEvoPWM(type, true);
      palette.AddPalette(levels->GrayPalette());
      break;
    }
    default: {
      // A modulated type falls back to its family's base, for example ptEvoEGAPWM2 to ptEvoEGA.
      // Four levels a channel give 4 x 4 x 4 = 64 entries, while 25 levels would give 15625.
      const std::unique_ptr<TPxPaletteRGB> base =
          TPxPaletteRGB::CreateEvoPWM(IsEvoEgaType(type) ? ptEvoEGA : ptPentevo, false);
      for (int32_t i = 0; i < base->GetCount(); ++i)
        palette.AddLinRGB(base->GetLinRGB(i));
      break;
    }
    }
  }
  // Outside the condition above, so that ptVideoDAC gets its master palette too.
  SetMasterPalette(TPxPaletteRGB::CreateEvoPWM(type, false));
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

// The native size is a template argument, so each size has its own creating function without
// captured state, and a plain function pointer in the engine table can name it.
template <int32_t AWidth, int32_t AHeight> class TPxZxEvolutionSizedOptions final : public TPxZxEvolutionEngineOptions {
public:
  using TPxZxEvolutionEngineOptions::TPxZxEvolutionEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(AWidth, AHeight); }
};

constexpr uint32_t EvoModes = PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::Gray) |
                              PxPaletteModeBit(TPxPaletteMode::Color) | PxPaletteModeBit(TPxPaletteMode::Custom);

constexpr uint32_t EvoAspects = (1u << 8) | (1u << 10); // "6:5" and "1:1" of PxPixelAspects

// The two palette types whose 64 base colours the custom palette picks from.
bool HasCustomPalette(TPxPaletteType AType) {
  return AType == ptEvoEGA || AType == ptPentevo;
}

class TPxZxEvolutionEngine final : public TPxDestEngineClass {
public:
  TPxZxEvolutionEngine(std::string_view AMode, int32_t ABits, std::unique_ptr<TPxDestEngineOptions> (*ACreateOptions)())
      : FMode(AMode), FBits(ABits), FCreateOptions(ACreateOptions) {}

  std::string_view PlatformName() const override { return "ZX Evolution"; }
  std::string_view ModeName() const override { return FMode; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return FCreateOptions(); }

  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(EvoAspects);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo({ptEvoEGA, ptEvoEGAPWM1, ptEvoEGAPWM2, ptEvoEGAPWM3, ptPentevo, ptPentevoPWM1,
                                    ptPentevoPWM2, ptPentEvoPWM3, ptVideoDAC},
                                   AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(EvoModes);
    ABuilder.AddResultPalette(16, FBits == 4 ? 4 : 16, true);
    ABuilder.AddFixedPaletteControls(16, 1);
    ABuilder.AddDitheringControls(false, false);
  }
  // The same test makes Convert fall back from Custom to Color, so the editor is offered for
  // exactly the types whose custom palette Convert honours.
  bool CanEditCustomPalette(const TPxDestEngineOptions &AOptions) const override {
    return HasCustomPalette(AOptions.PaletteType());
  }
  // The types that pass CanEditCustomPalette have 64 base colours, which 8 columns show as 8 rows.
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override {
    AOptions.ListMasterPalette(APalette);
    AColumns = 8;
  }

  // Changes AOptions as it goes: the two picture corrections end at 0, the palette mode may fall
  // back to Color, and the working palette ends as the palette of the file.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    TPxImage image(ASource);
    const int32_t width = image.Width(), height = image.Height();
    // The header keeps 16-bit sizes; the options never give more than 512.
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
      RaiseInternalError();
    // Two 4-bit pixels share a byte and an odd width rounds up: 13 pixels take (13 + 1) / 2 = 7
    // bytes.
    const int64_t lineSize = FBits == 4 ? (int64_t{width} + 1) / 2 : width;
    // The screen object below draws through a raw pointer into this buffer, so the vector must
    // keep its size and outlive the screen.
    std::vector<uint8_t> pixels(static_cast<size_t>(lineSize * height), 0);
    // The corrections are applied to the image here and then zeroed in the options, so that the
    // later steps, which receive the same options, cannot apply them twice.
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    std::unique_ptr<TPxData> screen;
    if (FBits == 4)
      screen = std::make_unique<TPxScreen4>(width, height, pixels.data());
    else
      screen = std::make_unique<TPxScreen8>(width, height, pixels.data());
    const TPxPaletteType type = AOptions.PaletteType();
    const std::unique_ptr<TPxPaletteRGB> levels =
        TPxPaletteRGB::CreateEvoPWM(type, AOptions.PaletteMode() == TPxPaletteMode::Gray);
    // Custom needs a type with 64 base colours; with ptEvoEGAPWM1, for example, it becomes Color.
    // The switch below reads the mode back from the options, so this must come before it.
    if (AOptions.PaletteMode() == TPxPaletteMode::Custom && !HasCustomPalette(type))
      AOptions.SetPaletteMode(TPxPaletteMode::Color);

    const int32_t colors = FBits == 4 ? 16 : 256;
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    std::unique_ptr<TPxBitmap> preview;
    // The two entries that ConvertToTwoColors draws with, settled by MergeColorPair or
    // PrepareGrayPalette.
    int32_t dark = 0, light = 0;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite:
      work.SetBlackWhite();
      // The pair joins the fixed colours and the picture is drawn against that merged palette. The
      // working palette has to become a copy of it afterwards, because the file is written from
      // the working palette.
      fixed.MergeColorPair(&work, colors, dark, light);
      preview = image.ConvertToTwoColors(ACancel, AOptions, screen.get(), &fixed, dark, light);
      work.Assign(&fixed);
      break;
    case TPxPaletteMode::Gray: {
      TPxPalette256 &grays = *levels->GrayPalette();
      grays.PrepareCaches();
      // The result selects the conversion: true draws with the whole palette, false with just the
      // dark and light pair.
      if (PrepareGrayPalette(ACancel, image, grays, colors, AOptions, dark, light))
        preview = image.ConvertToPalette(ACancel, AOptions, screen.get(), &work, &fixed);
      else
        preview = image.ConvertToTwoColors(ACancel, AOptions, screen.get(), &fixed, dark, light);
      work.Assign(&fixed);
      break;
    }
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom:
      QuantizePalette(ACancel, image, *levels, colors, AOptions);
      // Needs the finished palette, so it stands between the quantising and the drawing.
      image.FitLuminanceToPalette(work);
      preview = image.ConvertToPalette(ACancel, AOptions, screen.get(), &work, nullptr);
      break;
    default: RaiseInternalError();
    }
    const int32_t count = work.GetCount();
    // A 4-bit pixel can name 16 entries and an 8-bit one 256, so a longer palette could not be
    // addressed.
    if (count > colors)
      RaiseInternalError();

    // The file's levels: the 32 of the video DAC, else all 25 of the type's family.
    const std::unique_ptr<TPxPaletteRGB> encoding = TPxPaletteRGB::CreateEvoPWM(type == ptVideoDAC   ? ptVideoDAC
                                                                                : IsEvoEgaType(type) ? ptEvoEGAPWM3
                                                                                                     : ptPentEvoPWM3,
                                                                                false);
    const int64_t lineBytes = SxgLineBytes(3, FBits, width);
    // The pixels follow the palette words directly: 16 colours put them 32 bytes after the header.
    const int64_t dataStart = int64_t{SxgHeaderSize} + 2 * count;
    auto streams = std::make_unique<TPxStreamList>();
    TPxStream &sxg = streams->Add("sxg", dataStart + lineBytes * height);
    uint8_t *file = sxg.Memory();
    uint8_t header[SxgHeaderSize];
    InitSxgHeader(header, 3, static_cast<uint16_t>(width), static_cast<uint16_t>(height), FBits);
    // The entry nearest to the border colour. With at most 256 entries the index fits a byte; an
    // empty palette has nothing to search and gives 0.
    header[5] = count > 0 ? static_cast<uint8_t>(work.FindNearest(AOptions.GetBorderLinRGB())) : 0;
    header[12] = 2;
    // The palette's length in bytes: 256 colours give 512, stored low byte first as 0x00, 0x02.
    PutLE16(header + 14, static_cast<uint32_t>(2 * count));
    std::memcpy(file, header, SxgHeaderSize);
    for (int32_t i = 0; i < count; ++i) {
      uint8_t r, g, b;
      // Looked up in the encoding levels rather than those used for drawing: a ptEvoEGA colour
      // must be numbered among the family's 25 levels, not among its own four.
      encoding->StdRGBToLevels(work.GetStdRGB(i), r, g, b);
      PutLE16(file + SxgHeaderSize + 2 * i, SxgPaletteWord(r, g, b));
    }
    // Lines lie lineBytes apart in the file but lineSize apart in the buffer. Each copy takes
    // lineSize bytes, so lineBytes must not be the smaller.
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(file + dataStart + lineBytes * y, pixels.data() + lineSize * y, static_cast<size_t>(lineSize));
    // Handed over once complete, so an exception further up leaves the caller's list as it was.
    AStreams = std::move(streams);
    return preview;
  }

private:
  // A view without its own storage; the table below passes string literals, which last as long as
  // the program.
  std::string_view FMode;
  int32_t FBits;
  std::unique_ptr<TPxDestEngineOptions> (*FCreateOptions)();
};

template <int32_t AWidth, int32_t AHeight> std::unique_ptr<TPxDestEngineOptions> CreateSizedOptions() {
  return PxCreateOptions<TPxZxEvolutionSizedOptions<AWidth, AHeight>>();
}

const TPxZxEvolutionEngine ZxEvolutionEngines[] = {
    {"256x192x4", 4, &CreateSizedOptions<256, 192>}, {"256x192x8", 8, &CreateSizedOptions<256, 192>},
    {"320x200x4", 4, &CreateSizedOptions<320, 200>}, {"320x200x8", 8, &CreateSizedOptions<320, 200>},
    {"320x240x4", 4, &CreateSizedOptions<320, 240>}, {"320x240x8", 8, &CreateSizedOptions<320, 240>},
    {"360x288x4", 4, &CreateSizedOptions<360, 288>}, {"360x288x8", 8, &CreateSizedOptions<360, 288>},
};

} // namespace

// Passes references to the static table entries, in table order, and makes no temporary engines.
void RegisterPlatformZxEvolution(TPxDestEngineList &AList) {
  for (const TPxZxEvolutionEngine &engine : ZxEvolutionEngines)
    AList.AddEngine(engine);
}
