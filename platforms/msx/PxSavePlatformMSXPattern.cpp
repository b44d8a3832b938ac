/*
 * Converts a picture that already has the native size into the character-based screens SCREEN 2
 * and 4 (256 x 192) or the block screen SCREEN 3 (64 x 48), and builds the matching BSAVE file.
 * Each Convert checks the size, allocates the file in a local stream list and lays a screen object
 * over its memory; constructing that object clears the file and writes the header and any fixed
 * tables, and the image conversion then draws through it straight into the file. Palettes chosen
 * on the way stay behind in the options. The list reaches AStreams as the last step, so an
 * exception leaves the caller's streams as they were.
 */
#include "PxSavePlatformMSXPattern.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformMSX.h"
#include "PxPlatformMSXPattern.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------------------
// Files

void WriteMsxPaletteLevels(TPxPalette &APalette, uint8_t *ADest) {
  // A palette longer than the register area is cut off. A shorter one leaves the remaining bytes
  // untouched, so the caller has to clear the area beforehand.
  const int32_t count = std::min(APalette.GetCount(), MsxPaletteAreaSize / MsxPaletteEntrySize);
  for (int32_t i = 0; i < count; ++i) {
    const TPxLinRGBColor c = APalette.GetLinRGB(i);
    // The registers hold red and blue together in the first byte and green alone in the second.
    // Red 7, green 3, blue 1 is stored as 0x71, 0x03.
    ADest[2 * i] = static_cast<uint8_t>((LinearToSRGB3Bit(c.R) << 4) | LinearToSRGB3Bit(c.B));
    ADest[2 * i + 1] = LinearToSRGB3Bit(c.G);
  }
}

TPxMSXScr2Screen::TPxMSXScr2Screen(uint8_t *AFile, TPxPalette *APalette, uint8_t AFill)
    : TPxMSXScr2Screen(AFile, MsxScr2FileSize, APalette, AFill) {}

// The base receives only the addresses of the pattern and colour tables inside AFile. The buffer
// stays the caller's, must hold AFileSize bytes and must outlive the screen. It is cleared here,
// so constructing a second screen over the same file discards everything drawn through the first.
TPxMSXScr2Screen::TPxMSXScr2Screen(uint8_t *AFile, int32_t AFileSize, TPxPalette *APalette, uint8_t AFill)
    : TPxTiColorScreen(AFile + MsxBsaveHeaderSize + MsxScr2PatternAddress,
                       AFile + MsxBsaveHeaderSize + MsxScr2ColorAddress) {
  std::memset(AFile, 0, static_cast<size_t>(AFileSize));
  // The header describes the video memory image alone, so its own bytes are subtracted from the
  // file size.
  WriteBsaveHeader(AFile, AFileSize - static_cast<int32_t>(MsxBsaveHeaderSize), 0);
  uint8_t *video = AFile + MsxBsaveHeaderSize;
  // The cast wraps the index at 256, so the numbers 0 to 255 repeat through the table; entry 300,
  // for example, gets 44. Each third of the screen has its own 256 patterns, so the repetition
  // still gives every cell a pattern of its own and the conversion can address the picture as a
  // plain bitmap.
  for (int32_t k = 0; k < MsxScr2NameTableSize; ++k)
    video[MsxScr2NameAddress + k] = static_cast<uint8_t>(k);
  // The high nibble of a colour byte is the colour of 1 bits, the low nibble that of 0 bits. The
  // fill decides what a cell row shows when a conversion sets only its pattern bits.
  std::memset(video + MsxScr2ColorAddress, AFill, TmsTableSize);
  // The registers are copied once, here. A palette changed after construction no longer reaches
  // the file, so it must be final before the screen is created. Without a palette the area stays
  // zero.
  if (APalette)
    WriteMsxPaletteLevels(*APalette, video + MsxScr2PaletteAddress);
}

// The tables lie where SCREEN 2 has them; only the file size differs, and the header's length
// follows from it.
TPxMSXScr4Screen::TPxMSXScr4Screen(uint8_t *AFile, TPxPalette *APalette, uint8_t AFill)
    : TPxMSXScr2Screen(AFile, MsxScr4FileSize, APalette, AFill) {}

TPxMSXScr3Screen::TPxMSXScr3Screen(uint8_t *AFile) : TPxTi9918A6448Screen(AFile + MsxBsaveHeaderSize, 0) {
  std::memset(AFile, 0, MsxScr3FileSize);
  WriteBsaveHeader(AFile, MsxScr3FileSize - static_cast<int32_t>(MsxBsaveHeaderSize), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Options

namespace {

// Used for the panels of SCREEN 2 and 3. A mode added here also needs a case in both Convert
// methods, whose default branch raises an error.
constexpr uint32_t PatternModes = PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                  PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color);
constexpr uint32_t Screen4Modes = PatternModes | PxPaletteModeBit(TPxPaletteMode::Custom);
// Colours of the SCREEN 4 palette.
constexpr int32_t Screen4Colors = 16;
// White (15) 1 bits on black (1) 0 bits.
constexpr uint8_t WhiteOnBlack = 0xF1;

// SCREEN 2: 256 x 192 in cells of 8 x 1, "1.138:1", "Сolor", Jarvis, Judice and Ninke without block limits.
class TPxMSXScr2EngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(TmsWidth, TmsHeight); }
  // Eight pixels in a row share one colour byte and so can show no more than two colours; this is
  // the width within which the cell conversion has to choose a pair.
  int32_t GetCellWidth() const override { return 8; }

protected:
  // The inherited defaults are set first, so that the values below replace them and not the
  // reverse.
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(12); // "1.138:1"
    SetPaletteMode(TPxPaletteMode::Color);
    SetLimitErrorInsideBlock(false);
    SetLimitErrorAtBlockBoundary(false);
    SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
  }
};

// SCREEN 4: palette type "Yamaha V9938"; the master palette is the 512 colours of the chosen chip.
class TPxMSXScr4EngineOptions : public TPxMSXScr2EngineOptions {
public:
  using TPxMSXScr2EngineOptions::TPxMSXScr2EngineOptions;
  // The chip whose colours a palette type stands for: the V9958 for its own type, else the V9938.
  static TPxPaletteType ChipType(TPxPaletteType AType) { return AType == ptMSX9958 ? ptMSX9958 : ptMSX9938; }

protected:
  // Passing false asks for the colour model, while the Gray branch of the SCREEN 4 Convert passes
  // true for the gray one. The model is handed over as a temporary, so the options become its
  // owner.
  void DoUpdatePalette() override { SetMasterPalette(TPxPaletteRGB::CreateFromType(ChipType(PaletteType()), false)); }
  void Create() override {
    TPxMSXScr2EngineOptions::Create();
    SetPixelAspect(12);
    SetPaletteType(ptMSX9938);
  }
};

// SCREEN 3: 64 x 48 blocks, "1.138:1", "Сolor", no dithering.
class TPxMSXScr3EngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(TmsMulticolorWidth, TmsMulticolorHeight); }

protected:
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(12);
    SetPaletteMode(TPxPaletteMode::Color);
    SetPaletteType(ptMSX9938);
    SetDitherMethod(TPxDitherMethod::None);
  }
};

// ---------------------------------------------------------------------------------------------------------
// Engines

void CheckSize(const TBitmap32 &ASource, int32_t AWidth, int32_t AHeight) {
  // The screens do no bounds checks: a picture of another size would write past them.
  if (ASource.Width() != AWidth || ASource.Height() != AHeight)
    RaiseInternalError();
}

// The corrections are moved from the options into the pixels: once applied, both values are set to
// zero, so that a later step reading the same options does not apply them a second time. The
// caller's options are changed by this.
void ApplyFixes(TPxImage &AImage, TPxDestEngineOptions &AOptions) {
  AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
}

// The cell conversion into AScreen; the preview unmirrored.
std::unique_ptr<TPxBitmap> ConvertCells(TPxCancel ACancel, TPxCellImage &AImage, TPxDestEngineOptions &AOptions,
                                        TPxDestProgress &AProgress, TPxData &AScreen) {
  // One call yields both results: the cells are written into AScreen and the preview is returned.
  // AScreen's file memory must therefore still be alive here.
  std::unique_ptr<TPxBitmap> preview = AImage.Convert(ACancel, AOptions, &AProgress, &AScreen);
  preview->SetMirror(false);
  return preview;
}

class TPxMSXPatternEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "MSX"; }
  // The block limits follow the dithering method and are offered only while the palette-mode combo does
  // not show "Black/white", its first item.
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    // Both boxes get the same state, and a panel without one of them is skipped. Colour with
    // dithering enables them; colour without dithering, or black and white with any method,
    // disables them.
    for (TPxPanelControl box :
         {TPxPanelControl::LimitErrorInsideBlockCheckBox, TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox})
      if (AControls.HasControl(box))
        AControls.SetControlEnabled(box, AOptions.PaletteMode() != TPxPaletteMode::BlackWhite &&
                                             AOptions.DitherMethod() != TPxDitherMethod::None);
  }
};

// No palette goes into this file, so the picture is converted for the default MSX colours and
// depends on them being set when it is shown.
class TPxMSXScr2Engine final : public TPxMSXPatternEngine {
public:
  std::string_view ModeName() const override { return "2 256x192x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxMSXScr2EngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(PatternModes);
    ABuilder.AddDitheringControls(true, true);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckSize(ASource, TmsWidth, TmsHeight);
    auto streams = std::make_unique<TPxStreamList>();
    TPxStream &stream = streams->Add("sc2", MsxScr2FileSize);
    // The list owns the memory. Moving the list's pointer to AStreams later does not move the
    // file, so the addresses kept in the screen stay valid.
    TPxMSXScr2Screen screen(stream.Memory(), nullptr, WhiteOnBlack);
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      TPxImage image(ASource);
      // The numbers 0 and 1 are the dark and the light value, written as pattern bits. With the
      // 0xF1 fill a 0 bit shows colour 1 (black) and a 1 bit colour 15 (white).
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
      break;
    }
    case TPxPaletteMode::Gray:
    case TPxPaletteMode::Color: {
      // The cell conversion gets its colours through the options, so the working palette must be
      // filled before ConvertCells runs. Gray keeps the same palette and only switches the options
      // and the image to gray matching.
      FillMsxDefaultPalette(AOptions.GetPalette());
      TPxMSXScr2ColorImage image(ASource);
      if (AOptions.PaletteMode() == TPxPaletteMode::Gray) {
        AOptions.SetUseAsGrayPalette(true);
        image.GrayList = true;
      }
      preview = ConvertCells(ACancel, image, AOptions, AProgress, screen);
      break;
    }
    default: throw EOSError(ERROR_INVALID_PARAMETER);
    }
    AStreams = std::move(streams);
    return preview;
  }
};

// Unlike SCREEN 2, the file carries its own palette. The branches differ in how they find up to 16
// colours and in whether the cells are converted in colour or as two-colour bits.
class TPxMSXScr4Engine final : public TPxMSXPatternEngine {
public:
  std::string_view ModeName() const override { return "4 256x192x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxMSXScr4EngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo({ptMSX9938, ptMSX9958}, AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(Screen4Modes);
    ABuilder.AddResultPalette(Screen4Colors, 1, true);
    ABuilder.AddFixedPaletteControls(Screen4Colors, 1);
    ABuilder.AddDitheringControls(true, true);
  }
  // The master palette's 512 colours in 32 columns.
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override {
    AOptions.ListMasterPalette(APalette);
    AColumns = 32;
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckSize(ASource, TmsWidth, TmsHeight);
    auto streams = std::make_unique<TPxStreamList>();
    uint8_t *file = streams->Add("sc4", MsxScr4FileSize).Memory();
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    const TPxPaletteType chip = TPxMSXScr4EngineOptions::ChipType(AOptions.PaletteType());
    const TPxPaletteMode mode = AOptions.PaletteMode();
    int32_t dark = 0, light = 0;
    // Captures dark and light by reference, so it may be called only after a branch has set them.
    // Both must lie in 0 to 15, as they share one colour byte: light 15 and dark 0 give 0xF0.
    const auto twoColors = [&](TPxImage &AImage) {
      TPxMSXScr4Screen screen(file, &fixed, static_cast<uint8_t>((light << 4) | dark));
      return AImage.ConvertToTwoColorsAsBits(ACancel, AOptions, &screen, &fixed, dark, light);
    };
    std::unique_ptr<TPxBitmap> preview;
    switch (mode) {
    case TPxPaletteMode::BlackWhite: {
      work.SetBlackWhite();
      // Places black and white in the fixed palette and reports their positions in dark and light,
      // which twoColors then uses.
      fixed.MergeColorPair(&work, Screen4Colors, dark, light);
      TPxImage image(ASource);
      preview = twoColors(image);
      // The file was written with the fixed palette, so it is copied to the working palette to
      // make the options show the colours really used.
      work.Assign(&fixed);
      break;
    }
    case TPxPaletteMode::Gray: {
      const std::unique_ptr<TPxPaletteRGB> model = TPxPaletteRGB::CreateFromType(chip, true);
      // The gray list belongs to the model, so the model has to live until the palette has been
      // prepared.
      TPxPalette256 &grays = *model->GrayPalette();
      grays.PrepareCaches();
      TPxMSXScr4ColorImage image(ASource);
      ApplyFixes(image, AOptions);
      // The result selects the method: true means grays for a cell conversion are ready in the
      // fixed palette, false means the picture is drawn with just the pair dark and light.
      if (PrepareGrayPalette(ACancel, image, grays, Screen4Colors, AOptions, dark, light)) {
        TPxMSXScr4Screen screen(file, &fixed, WhiteOnBlack);
        image.UseFixedPalette = true;
        preview = ConvertCells(ACancel, image, AOptions, AProgress, screen);
      } else
        preview = twoColors(image);
      work.Assign(&fixed);
      break;
    }
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom: {
      const std::unique_ptr<TPxPaletteRGB> model = TPxPaletteRGB::CreateFromType(chip, false);
      TPxMSXScr4ColorImage image(ASource);
      ApplyFixes(image, AOptions);
      // Picks the colours from the chip's model into the working palette. The screen is created
      // only afterwards because its constructor copies the registers, and the luminance fit needs
      // the finished palette too.
      QuantizePalette(ACancel, image, *model, Screen4Colors, AOptions);
      TPxMSXScr4Screen screen(file, &work, WhiteOnBlack);
      image.FitLuminanceToPalette(work);
      preview = ConvertCells(ACancel, image, AOptions, AProgress, screen);
      break;
    }
    default: throw EOSError(ERROR_INVALID_PARAMETER);
    }
    AStreams = std::move(streams);
    return preview;
  }
};

class TPxMSXScr3Engine final : public TPxMSXPatternEngine {
public:
  std::string_view ModeName() const override { return "3 64x48x4"; }
  // Each block covers 4 x 4 screen pixels: 64 x 48 blocks fill 256 x 192.
  int32_t PixelScale() const override { return 4; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxMSXScr3EngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(PatternModes);
    ABuilder.AddDitheringControls(false, false);
  }
  // Every block has a colour of its own, so there are no block limits to enable or disable.
  void UpdateControlStates(IPxPanelControls &, const TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckSize(ASource, TmsMulticolorWidth, TmsMulticolorHeight);
    auto streams = std::make_unique<TPxStreamList>();
    TPxMSXScr3Screen screen(streams->Add("sc3", MsxScr3FileSize).Memory());
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    FillMsxDefaultPalette(fixed);
    TPxImage image(ASource);
    ApplyFixes(image, AOptions);
    const TPxPaletteMode mode = AOptions.PaletteMode();
    // Black and white skips the fit, since it uses only two entries of the palette.
    if (mode != TPxPaletteMode::BlackWhite)
      image.FitLuminanceToPalette(fixed);
    TPxPalette256 &work = AOptions.GetPalette();
    std::unique_ptr<TPxBitmap> preview;
    switch (mode) {
    case TPxPaletteMode::BlackWhite:
      // Here the two numbers are colours of the default palette, 1 for black and 15 for white,
      // because a block stores a colour number and not a bit.
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, 1, 15);
      break;
    case TPxPaletteMode::Gray:
      // The picture is reduced to these few grays, while the fixed palette, still the full default
      // one, is passed along for the colour numbers of the screen.
      FillMsxThreeGrayPalette(work);
      AOptions.SetUseAsGrayPalette(true);
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, &fixed);
      break;
    case TPxPaletteMode::Color:
      FillMsxDefaultPalette(work);
      // Colour 0 is transparent on the chip and must not be chosen. Removing it shifts the rest,
      // so that entry 0 of the working palette is colour 1; the fixed palette keeps the original
      // numbering.
      work.Delete(0);
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, &fixed);
      break;
    default: throw EOSError(ERROR_INVALID_PARAMETER);
    }
    AStreams = std::move(streams);
    return preview;
  }
};

// The engines hold no data of their own, so one constant object of each serves all conversions,
// and static storage keeps it valid for the list.
const TPxMSXScr2Engine MSXScr2Engine;
const TPxMSXScr3Engine MSXScr3Engine;
const TPxMSXScr4Engine MSXScr4Engine;

} // namespace

// The order of the calls is the order in which the modes are added: SCREEN 2, 3, 4.
void RegisterPlatformMSXPattern(TPxDestEngineList &AList) {
  AList.AddEngine(MSXScr2Engine);
  AList.AddEngine(MSXScr3Engine);
  AList.AddEngine(MSXScr4Engine);
}
