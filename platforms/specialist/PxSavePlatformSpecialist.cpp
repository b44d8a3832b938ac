/*
 * Converts a 384 x 256 picture either to a black-and-white screen file or to a colour preview
 * limited to two colours per 8 x 1 cell. The options supply the palette mode and dithering
 * defaults, and the engine's Convert branches on that mode. Black-and-white pixels go through the
 * screen class straight into the output stream's memory; the other modes run the cell image, which
 * gets its permitted colour pairs from the palette list and writes no screen data. The MX engine
 * reuses all of this with other palette modes.
 */
#include "PxSavePlatformSpecialist.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformSpecialist.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <bit>

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxSpecialistEngineOptions::GetNativeSize() const {
  return PxMakeSize(SpecialistWidth, SpecialistHeight);
}

int32_t TPxSpecialistEngineOptions::GetCellWidth() const {
  return 8;
}

// FillSpecialistPalette throws for a mode outside its five, so only those may be set on these
// options.
void TPxSpecialistEngineOptions::DoUpdatePalette() {
  FillSpecialistPalette(PaletteMode(), GetPalette());
}

// The base runs first so that the values set here are the ones that remain.
void TPxSpecialistEngineOptions::Create() {
  TPxDestFixedSizeEngineOptions::Create();
  SetPixelAspect(9); // "0.92:1"
  SetPaletteMode(TPxPaletteMode::Colors8);
  SetLimitErrorInsideBlock(false);
  SetLimitErrorAtBlockBoundary(false);
  SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
  SetErrorDiffusion(90);
}

void TPxSpecialistMXEngineOptions::Create() {
  TPxSpecialistEngineOptions::Create();
  // This has to follow the inherited Create, which selects the eight-colour mode that the MX
  // engine does not offer.
  SetPaletteMode(TPxPaletteMode::Color);
}

// ---------------------------------------------------------------------------------------------------------
// Black-and-white screen

TPxSpecialistBWScreen::TPxSpecialistBWScreen(uint8_t *AMemory)
    : TPxScreen1(SpecialistWidth, SpecialistHeight, AMemory) {}

// After mirroring, pixel (10, 3) is in byte 1 * 256 + 3 = 259, and a shift by 7 - 2 = 5 brings its
// bit down to 0 or 1. Coordinates must lie inside the screen, as nothing here checks them.
int32_t TPxSpecialistBWScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return (FBits[SpecialistByteOffset(x, y)] >> (7 - x % 8)) & 1;
}

// Any nonzero colour sets the bit and zero clears it; the other seven pixels of the byte are kept,
// so pixels may be written in any order and more than once. For x = 10 the mask is 0x80 >> 2 =
// 0x20.
void TPxSpecialistBWScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &byte = FBits[SpecialistByteOffset(x, y)];
  const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
  if (color != 0)
    byte |= mask;
  else
    byte &= static_cast<uint8_t>(~mask);
}

// ---------------------------------------------------------------------------------------------------------
// Cells

namespace {

// Black (the last colour) with each colour, black itself included.
void AddBlackPairs(TPxCellPaletteList &AList, TPxPalette256 &APalette, int32_t ACount) {
  // With five colours the pairs are (4, 0) to (4, 4). The final pair, black with black, gives an
  // all-black cell an entry of its own.
  for (int32_t i = 0; i < ACount; ++i)
    PxAddCellPair(AList, APalette, ACount - 1, i);
}

// The cast is unchecked, so the palette list must hold only cells of this type.
TPxCellPaperIncPalette &CellOf(TPxCellPalette *ACellPalette) {
  return *static_cast<TPxCellPaperIncPalette *>(ACellPalette);
}

} // namespace

// The index ranges must match the tables of FillSpecialistPalette: 0 to 3 for the greys and 0 to
// 15 for the MX colours. Black-and-white throws here because the engine converts it without cells.
TPxSpecialistColorPaletteList::TPxSpecialistColorPaletteList(TPxPaletteMode APaletteMode, TPxPalette256 &APalette,
                                                             TPxCellMethod ACellMethod) {
  switch (APaletteMode) {
  case TPxPaletteMode::Gray:
    PxAddCellSinglesAndPairs(*this, APalette, 0, 4 - 1, ACellMethod != TPxCellMethod::V1);
    break;
  case TPxPaletteMode::Colors5: AddBlackPairs(*this, APalette, 5); break;
  case TPxPaletteMode::Colors8: AddBlackPairs(*this, APalette, 8); break;
  case TPxPaletteMode::Color:
    PxAddCellSinglesAndPairs(*this, APalette, 0, 16 - 1, ACellMethod != TPxCellMethod::V1);
    break;
  default: throw EOSError(87);
  }
}

std::unique_ptr<TPxBitmap> TPxSpecialistColorImage::Convert(const std::atomic<uint8_t> *ACancel,
                                                            TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress,
                                                            TPxData *AScreen) {
  // The mode is stored before the base conversion because CreatePaletteList receives no options
  // and reads it from this field.
  PaletteMode = AOptions.PaletteMode();
  return TPxCellImage::Convert(ACancel, AOptions, AProgress, AScreen);
}

TPxCellPaletteList *TPxSpecialistColorImage::CreatePaletteList() {
  // The list is handed out as a raw pointer and not kept here, so releasing it is the caller's
  // job.
  return new TPxSpecialistColorPaletteList(PaletteMode, *Palette, CellMethod);
}

// Empty, like PutScreenPixel, because the engine passes a null screen to this conversion.
void TPxSpecialistColorImage::EncodeCellAttribute(TPxData *, int32_t, int32_t, TPxCellPalette *) {}

void TPxSpecialistColorImage::PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                                              int32_t AColorIndex) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // The cell's colour number is turned into a palette index: 1 selects Index2, any other value
  // Index1.
  APreview->SetPixel(X, Y, AColorIndex == 1 ? cell.Index2 : cell.Index1);
}

void TPxSpecialistColorImage::PutScreenPixel(TPxData *, int32_t, int32_t, TPxCellPalette *, int32_t) {}

std::unique_ptr<TPxBitmap> TPxSpecialistColorImage::CreatePreviewBitmap() {
  // Four bits per pixel are enough for the largest palette, whose highest index is 15.
  return std::make_unique<TPxBitmap4>(Width(), Height(), Palette);
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

class TPxSpecialistEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "Specialist"; }
  std::string_view ModeName() const override { return "384x256"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxSpecialistEngineOptions>();
  }
  // The palette modes of the panel's combo.
  virtual uint32_t PaletteModeMask() const {
    return PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::Colors5) |
           PxPaletteModeBit(TPxPaletteMode::Colors8);
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(1u << 9 | 1u << 10); // "0.92:1", "1:1"
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(PaletteModeMask());
    ABuilder.AddResultPalette(16, 1, true);
    ABuilder.AddDitheringControls(true, true);
  }
  // The block limits are offered while the combo does not show its first item (the lowest mode).
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    // The count of trailing zeros gives the number of the lowest mode in the mask; a mask of
    // binary 1010 would give 1.
    const bool first = static_cast<int>(AOptions.PaletteMode()) == std::countr_zero(PaletteModeMask());
    for (TPxPanelControl box :
         {TPxPanelControl::LimitErrorInsideBlockCheckBox, TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox})
      if (AControls.HasControl(box))
        AControls.SetControlEnabled(box, !first && AOptions.DitherMethod() != TPxDitherMethod::None);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The screen does no bounds checks: a picture of another size would write past it.
    if (ASource.Width() != SpecialistWidth || ASource.Height() != SpecialistHeight)
      RaiseInternalError();
    if (AOptions.PaletteMode() == TPxPaletteMode::BlackWhite) {
      AStreams = std::make_unique<TPxStreamList>();
      // The screen writes directly into the stream's buffer, so filling the pixels also fills the
      // file. AStreams owns the stream and keeps it after the local screen is gone.
      TPxSpecialistBWScreen screen(AStreams->Add("sps", SpecialistScreenSize).Memory());
      TPxImage image(ASource);
      return image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    }
    // The colour modes have no screen file of their own: only the preview can be saved.
    AOptions.SetUseAsGrayPalette(AOptions.PaletteMode() == TPxPaletteMode::Gray);
    TPxSpecialistColorImage image(8, 1, ASource);
    std::unique_ptr<TPxBitmap> preview = image.Convert(ACancel, AOptions, &AProgress, nullptr);
    preview->SetMirror(false);
    // The note is added only where the engine offers black-and-white at all; the MX mask lacks
    // that mode, so its conversions leave no such note.
    if (PaletteModeMask() & PxPaletteModeBit(TPxPaletteMode::BlackWhite))
      PxLeaveOut(AStreams, "sps", "the .sps file is written only in the palette mode \"Black/white\"");
    return preview;
  }
};

// Only the mode name, the options and the mask differ; the inherited Convert never reaches its
// black-and-white branch while the mode is one of the two offered here.
class TPxSpecialistMXEngine final : public TPxSpecialistEngine {
public:
  std::string_view ModeName() const override { return "384x256 MX"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxSpecialistMXEngineOptions>();
  }
  uint32_t PaletteModeMask() const override {
    return PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color);
  }
};

// Both objects have static storage, so they still exist after the registration function returns.
const TPxSpecialistEngine SpecialistEngine;
const TPxSpecialistMXEngine SpecialistMXEngine;

} // namespace

void RegisterPlatformSpecialist(TPxDestEngineList &AList) {
  AList.AddEngine(SpecialistEngine);
  AList.AddEngine(SpecialistMXEngine);
}
