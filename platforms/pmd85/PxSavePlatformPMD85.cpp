/*
 * Converts a 288 x 256 picture into a PMD 85 screen file together with a preview bitmap. An
 * engine's Convert fills the working palette, adds a stream of the file's size, lays a screen
 * object over that stream's memory and lets a cell image do the colour matching. For a cell the
 * image picks one candidate from its palette list, then writes the attribute and the pixels
 * through the screen. Palette entry numbers link these steps: entry 0 is black and the lit colours
 * follow, so the palette must be filled before the image uses it. The ColorAce classes reuse the
 * same path and change only the cell height and the attribute coding.
 */
#include "PxSavePlatformPMD85.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformPMD85.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

namespace {

constexpr std::string_view Pmd85PlatformName = "PMD 85";
constexpr int32_t CellColumns = Pmd85Width / Pmd85PixelsPerByte;
// Bits 6 and 7 of a screen byte; the six pixel bits below them must survive an attribute change.
constexpr uint8_t AttributeMask = 0xC0;

// The defaults both modes share: "Сolor", no block limits, Jarvis, Judice and Ninke.
void SetCommonDefaults(TPxDestEngineOptions &AOptions) {
  AOptions.SetPaletteMode(TPxPaletteMode::Color);
  AOptions.SetLimitErrorInsideBlock(false);
  AOptions.SetLimitErrorAtBlockBoundary(false);
  AOptions.SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxPMD85EngineOptions::GetNativeSize() const {
  return PxMakeSize(Pmd85Width, Pmd85Height);
}

int32_t TPxPMD85EngineOptions::GetCellWidth() const {
  return Pmd85PixelsPerByte;
}

// Passes itself as the options, so that "Custom" takes its four colours from this object.
void TPxPMD85EngineOptions::DoUpdatePalette() {
  FillPmd85Palette(this, GetPalette(), PaletteType());
}

// The base defaults are set first so that they cannot replace the ones chosen here. The four
// attribute colours have no effect on the palette until the type becomes "Custom".
void TPxPMD85EngineOptions::Create() {
  TPxDestFixedSizeEngineOptions::Create();
  SetPaletteType(ptPMD85A);
  SetCommonDefaults(*this);
  SetErrorDiffusion(90);
  SetAttributeColor0({0xFF, 0xFF, 0xFF});
  SetAttributeColor1({0x00, 0xFF, 0xFF});
  SetAttributeColor2({0xFF, 0xFF, 0x00});
  SetAttributeColor3({0xFF, 0x00, 0x00});
}

TPxSize64 TPxPMD85CAEngineOptions::GetNativeSize() const {
  return PxMakeSize(Pmd85Width, Pmd85Height);
}

int32_t TPxPMD85CAEngineOptions::GetCellWidth() const {
  return Pmd85PixelsPerByte;
}

int32_t TPxPMD85CAEngineOptions::GetCellHeight() const {
  return 2;
}

void TPxPMD85CAEngineOptions::Create() {
  TPxDestFixedSizeEngineOptions::Create();
  SetPaletteType(ptPMD85H);
  SetCommonDefaults(*this);
  SetErrorDiffusion(60);
}

// ---------------------------------------------------------------------------------------------------------
// Screens

TPxPMD85Screen::TPxPMD85Screen(uint8_t *ABits) : TPxCellScreen(Pmd85Width, Pmd85Height, ABits) {}

// Mirrors x before deriving both byte and bit, since the two depend on it. Pixel (20, 3) is bit 2
// of byte 3 * 64 + 3 = 195; mirrored, x becomes 267, which is bit 3 of byte 236.
int32_t TPxPMD85Screen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return (FBits[Pmd85ByteOffset(x, y)] >> (x % Pmd85PixelsPerByte)) & 1;
}

// Changes one bit among bits 0 to 5 and leaves the attribute alone, so pixels and attributes may
// be written in either order. Coordinates are not checked.
void TPxPMD85Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &byte = FBits[Pmd85ByteOffset(x, y)];
  const auto mask = static_cast<uint8_t>(1 << (x % Pmd85PixelsPerByte));
  if (color != 0)
    byte |= mask;
  else
    byte &= static_cast<uint8_t>(~mask);
}

int32_t TPxPMD85Screen::GetAttr(int32_t cellX, int32_t cellY) const {
  if (FMirror)
    cellX = CellColumns - 1 - cellX;
  return FBits[cellY * Pmd85BytesPerLine + cellX] >> 6;
}

void TPxPMD85Screen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  if (FMirror)
    cellX = CellColumns - 1 - cellX;
  uint8_t &byte = FBits[cellY * Pmd85BytesPerLine + cellX];
  // Replaces the attribute and keeps the pixels: byte 0x2D with attribute 2 becomes 0xAD. Higher
  // bits of attr are dropped, so they cannot spill over.
  byte = static_cast<uint8_t>((byte & ~AttributeMask) | ((attr & 3) << 6));
}

void TPxPMD85Screen::SetAllAttributes(int32_t AAttr) {
  for (int32_t y = 0; y < Pmd85Height; ++y)
    for (int32_t column = 0; column < CellColumns; ++column)
      SetAttr(column, y, AAttr);
}

// The base class is named in the call to bypass virtual dispatch; a plain GetAttr would call this
// override again with an ever larger row. The odd line's attribute forms the high two bits.
int32_t TPxPMD85CAScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  return TPxPMD85Screen::GetAttr(cellX, 2 * cellY + 1) << 2 | TPxPMD85Screen::GetAttr(cellX, 2 * cellY);
}

void TPxPMD85CAScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  TPxPMD85Screen::SetAttr(cellX, 2 * cellY, attr & 3);
  TPxPMD85Screen::SetAttr(cellX, 2 * cellY + 1, (attr >> 2) & 3);
}

// ---------------------------------------------------------------------------------------------------------
// Cells

namespace {

// The cast is unchecked. It holds because the palette lists of these images contain only
// TPxCellPaperIncPalette objects; a list with another cell type would need its own access.
TPxCellPaperIncPalette &CellOf(TPxCellPalette *ACellPalette) {
  return *static_cast<TPxCellPaperIncPalette *>(ACellPalette);
}

} // namespace

// Yields 2N - 1 candidates: "Standard" with three entries gives (0,0), (1,1), (2,2), (0,1), (0,2).
// Two different lit colours are never paired, because an unlit pixel is black whatever the
// attribute.
TPxPMD85PaletteList::TPxPMD85PaletteList(TPxPalette256 &APalette) {
  const int32_t count = APalette.GetCount();
  for (int32_t i = 0; i < count; ++i)
    Add(std::make_unique<TPxCellPaperIncPalette>(APalette, i, i));
  // Starts at 1 because (0, 0) is already among the single colours.
  for (int32_t i = 1; i < count; ++i)
    Add(std::make_unique<TPxCellPaperIncPalette>(APalette, 0, i));
}

TPxCellPaletteList *TPxPMD85Image::CreatePaletteList() {
  return new TPxPMD85PaletteList(*Palette);
}

std::unique_ptr<TPxBitmap> TPxPMD85Image::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap4>(Width(), Height(), Palette);
}

// Entry 0 is black and has no attribute, so entry s stands for attribute s - 1. ASecond must be at
// least 1; the caller handles the black cell itself.
int32_t TPxPMD85Image::Attribute(int32_t ASecond) const {
  return ASecond - 1;
}

// Attribute is virtual, so the ColorAce image gets its 4-bit code written through this same
// method. AScreen may be null, otherwise it must be a TPxCellScreen, as the cast is unchecked.
void TPxPMD85Image::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                        TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  if (AScreen)
    static_cast<TPxCellScreen *>(AScreen)->SetAttr(ACellX, ACellY,
                                                   cell.Index1 == 0 && cell.Index2 == 0 ? 0 : Attribute(cell.Index2));
}

// Stores palette entry numbers, not attributes, so the preview needs no knowledge of the file's
// coding.
void TPxPMD85Image::PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                                    int32_t AColorIndex) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  APreview->SetPixel(X, Y, AColorIndex == 1 ? cell.Index2 : cell.Index1);
}

void TPxPMD85Image::PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                                   int32_t AColorIndex) {
  if (!AScreen)
    return;
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  const bool black = cell.Index1 == 0 && cell.Index2 == 0;
  // A single-colour cell such as (3, 3) must be lit for both colour numbers, or its pixels would
  // turn black. Cell (0, 3) is lit for number 1 only, and (0, 0) is never lit.
  AScreen->SetPixel(X, Y, !black && (cell.Index1 == cell.Index2 || AColorIndex == 1) ? 1 : 0);
}

TPxCellPaletteList *TPxPMD85CAImage::CreatePaletteList() {
  return new TPxPMD85CAPaletteList(*Palette);
}

// Colour 5 gives code 8: attribute 0 on the even line and 2 on the odd one, the pair for which the
// colour table holds 5.
int32_t TPxPMD85CAImage::Attribute(int32_t ASecond) const {
  return Pmd85ColorAceCode(ASecond);
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

void CheckScreenSize(const TBitmap32 &ASource) {
  // The screens do no bounds checks: a picture of another size would write past them.
  if (ASource.Width() != Pmd85Width || ASource.Height() != Pmd85Height)
    RaiseInternalError();
}

// "288x256x2": ".85A" .. ".85G" of 16384 bytes by palette type.
class TPxPMD85Engine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return Pmd85PlatformName; }
  std::string_view ModeName() const override { return "288x256x2"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxPMD85EngineOptions>();
  }
  // The four attribute colours (TPxPMD85AttributeColors) follow the palette rows; they apply to "Custom".
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    // Ends before ptPMD85H, which FillPmd85Palette rejects.
    ABuilder.AddCustomPaletteCombo({ptPMD85A, ptPMD85B, ptPMD85C, ptPMD85D, ptPMD85E, ptPMD85F, ptPMD85GCustom},
                                   AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                    PxPaletteModeBit(TPxPaletteMode::Color));
    ABuilder.AddResultPalette(8, 1, true);
    ABuilder.AddCustomControl("TPxPMD85AttributeColors");
    ABuilder.AddDitheringControls(false, true);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckScreenSize(ASource);
    const TPxPaletteType type = AOptions.PaletteType();
    TPxPalette256 &palette = AOptions.GetPalette();
    // Comes before anything is allocated, so an unsuitable palette type throws here. The later
    // steps all read this palette.
    FillPmd85Palette(&AOptions, palette, type);
    // Kept local until the conversion has finished: an exception on the way leaves the caller's
    // AStreams untouched. The screen writes into memory owned by this list, so the list must
    // outlive it.
    auto streams = std::make_unique<TPxStreamList>();
    TPxPMD85Screen screen(streams->Add(Pmd85FileExtension(type), Pmd85FileSize).Memory());
    TPxPMD85Image image(Pmd85PixelsPerByte, 1, ASource);
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      // Every byte's attribute selects the colour nearest to white; the pixels are plain bits.
      const int32_t light = palette.FindNearest({1, 1, 1});
      // Entry numbers are one above attributes. "Standard" has white at entry 1, giving attribute
      // 0; "Gray (Didaktik Alfa)" has it at entry 4, giving attribute 3.
      screen.SetAllAttributes(light - 1);
      preview = image.ConvertToTwoColorsAsBits(ACancel, AOptions, &screen, &palette, 0, light);
      break;
    }
    case TPxPaletteMode::Color:
      image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
      // Both corrections are now part of the image, so they are zeroed before AOptions goes on to
      // Convert, which would otherwise still find them set. The caller gets the options back with
      // zeros.
      AOptions.SetLightnessFix(0);
      AOptions.SetSaturationFix(0);
      image.FitLuminanceToPalette(palette);
      // The two palettes of greys that match by luminance; "Gray (Didaktik Alfa)" matches by colour.
      if (type == ptPMD85A || type == ptPMD85B)
        AOptions.SetUseAsGrayPalette(true);
      preview = image.Convert(ACancel, AOptions, &AProgress, &screen);
      preview->SetMirror(false);
      break;
    // Thrown before AStreams is assigned, so the caller receives no half-made file.
    default: throw EOSError(87);
    }
    AStreams = std::move(streams);
    return preview;
  }
};

// "288x256x2 ColorAce": ".85H" of 16384 bytes; the palette mode is not consulted.
class TPxPMD85CAEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return Pmd85PlatformName; }
  std::string_view ModeName() const override { return "288x256x2 ColorAce"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxPMD85CAEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddDitheringControls(true, true);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckScreenSize(ASource);
    // Fills the palette without looking at the options' palette type; the file extension below is
    // fixed in the same way.
    FillPmd85ColorAcePalette(AOptions.GetPalette());
    auto streams = std::make_unique<TPxStreamList>();
    TPxPMD85CAScreen screen(streams->Add(Pmd85FileExtension(ptPMD85H), Pmd85FileSize).Memory());
    TPxPMD85CAImage image(Pmd85PixelsPerByte, 2, ASource);
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    std::unique_ptr<TPxBitmap> preview = image.Convert(ACancel, AOptions, &AProgress, &screen);
    preview->SetMirror(false);
    AStreams = std::move(streams);
    return preview;
  }
};

// The engines hold no state of their own; what a conversion changes lives in its locals, the
// options and the streams.
const TPxPMD85Engine PMD85Engine;
const TPxPMD85CAEngine PMD85CAEngine;

} // namespace

void RegisterPlatformPMD85(TPxDestEngineList &AList) {
  AList.AddEngine(PMD85Engine);
  AList.AddEngine(PMD85CAEngine);
}
