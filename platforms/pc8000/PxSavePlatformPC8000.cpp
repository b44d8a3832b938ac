/*
 * Turns a 256 x 192 picture into a ".vm2" file and a preview. Convert allocates the file as a
 * stream, lays a TPxPC8000Screen over its bytes and hands that screen to the conversion, so the
 * file is finished when the conversion returns. In the cell modes TPxPC8000ColorImage supplies the
 * colour pairs to choose from and turns a chosen pair into one attribute byte and the pixel bits.
 * The options' palette is shared state: Convert fills it with the 16 colours before the conversion
 * and with the mode's own colours after it.
 */
#include "PxSavePlatformPC8000.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformPC8000.h"
#include "PxStreams.h"
#include "TBitmap32.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxPC8000EngineOptions::GetNativeSize() const {
  return PxMakeSize(Pc8000Width, Pc8000Height);
}

int32_t TPxPC8000EngineOptions::GetCellWidth() const {
  return 8;
}

void TPxPC8000EngineOptions::DoUpdatePalette() {
  FillPc8000Palette(GetPalette(), PaletteType(), PaletteMode());
}

void TPxPC8000EngineOptions::Create() {
  // The base settings come first, so that the values below are the ones that stay.
  TPxDestFixedSizeEngineOptions::Create();
  SetPixelAspect(10); // "1:1"
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Color);
  SetLimitErrorInsideBlock(false);
  SetLimitErrorAtBlockBoundary(false);
  SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
  SetErrorDiffusion(90);
}

// ---------------------------------------------------------------------------------------------------------
// Screen

namespace {

// Attribute of a new screen: 0 bits black, 1 bits colour 15.
constexpr uint8_t BlankAttribute = 0x0F;
// 6148 - 4 = 6144 bytes, that is 32 columns x 192 lines, for either area.
constexpr int32_t AreaSize = Pc8000AttributeOffset - Pc8000BitmapOffset;

} // namespace

// The order matters: the first fill covers all 12292 bytes, so done later it would wipe the magic
// and the attributes. The attribute fill ends exactly at the end of the file, 6148 + 6144 = 12292.
TPxPC8000Screen::TPxPC8000Screen(uint8_t *AMemory) : TPxCellScreen(Pc8000Width, Pc8000Height, AMemory) {
  std::memset(FBits, 0, Pc8000FileSize);
  InitPc8000Magic(FBits);
  std::memset(FBits + Pc8000AttributeOffset, BlankAttribute, AreaSize);
}

// Without mirroring, x = 10 and y = 9 give column 1 and cell byte 256 + 8 + 1 = 265, so file byte
// 269, bit 7 - 2 = 5. Coordinates are not checked against the screen.
int32_t TPxPC8000Screen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return (FBits[Pc8000BitmapOffset + Pc8000CellByte(x / 8, y)] >> (7 - x % 8)) & 1;
}

// Any colour but 0 sets the bit. The other seven pixels of the byte and the attribute stay as they
// are.
void TPxPC8000Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &byte = FBits[Pc8000BitmapOffset + Pc8000CellByte(x / 8, y)];
  const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
  if (color != 0)
    byte |= mask;
  else
    byte &= static_cast<uint8_t>(~mask);
}

int32_t TPxPC8000Screen::GetAttr(int32_t, int32_t) const {
  return 0;
}

// The column is mirrored to match the pixels: x = 0..7 then lands in column 31, and so must the
// attribute of cell 0. Only the low 8 bits of attr are stored.
void TPxPC8000Screen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  if (FMirror)
    cellX = Pc8000Width / 8 - 1 - cellX;
  FBits[Pc8000AttributeOffset + Pc8000CellByte(cellX, cellY)] = static_cast<uint8_t>(attr);
}

// ---------------------------------------------------------------------------------------------------------
// Cells

namespace {

// The cast is unchecked, so the cells passed in must really be TPxCellPaperIncPalette objects.
TPxCellPaperIncPalette &CellOf(TPxCellPalette *ACellPalette) {
  return *static_cast<TPxCellPaperIncPalette *>(ACellPalette);
}

} // namespace

// The last argument is the flag inverted. With single colours the list has 15 + 105 = 120 cells,
// without them the 105 pairs.
TPxPC8000ColorPaletteList::TPxPC8000ColorPaletteList(TPxPalette256 &APalette, bool AWithSingle) {
  PxAddCellSinglesAndPairs(*this, APalette, 1, 15, !AWithSingle);
}

// Indices 1, 14 and 15 are black, dim white and bright white, the neutral colours of the 16.
TPxPC8000GrayPaletteList::TPxPC8000GrayPaletteList(TPxPalette256 &APalette, bool AWithSingle) {
  if (AWithSingle)
    for (int32_t i : {1, 14, 15})
      PxAddCellPair(*this, APalette, i, i);
  PxAddCellPair(*this, APalette, 1, 14);
  PxAddCellPair(*this, APalette, 1, 15);
  PxAddCellPair(*this, APalette, 14, 15);
}

TPxCellPaletteList *TPxPC8000ColorImage::CreatePaletteList() {
  const bool withSingle = CellMethod == TPxCellMethod::V1;
  if (UseAsGrayPalette)
    return new TPxPC8000GrayPaletteList(*Palette, withSingle);
  return new TPxPC8000ColorPaletteList(*Palette, withSingle);
}

// The pair (1, 14) becomes 0x1E: colour 1 for the 0 bits, 14 for the 1 bits. A null screen is
// skipped; any other must be a TPxCellScreen. ACellY can go to SetAttr as a pixel line because
// cells are one line high.
void TPxPC8000ColorImage::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                              TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  if (AScreen)
    static_cast<TPxCellScreen *>(AScreen)->SetAttr(ACellX, ACellY, (cell.Index1 << 4) | cell.Index2);
}

// The preview stores the palette index itself, not the bit, so it shows the colours that the
// attribute gives on the screen.
void TPxPC8000ColorImage::PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                                          int32_t AColorIndex) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  APreview->SetPixel(X, Y, AColorIndex == 1 ? cell.Index2 : cell.Index1);
}

// The cell palette is not needed here: the bit only picks one of two colours, and
// EncodeCellAttribute stores which two they are.
void TPxPC8000ColorImage::PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *,
                                         int32_t AColorIndex) {
  if (AScreen)
    AScreen->SetPixel(X, Y, AColorIndex);
}

std::unique_ptr<TPxBitmap> TPxPC8000ColorImage::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap4>(Width(), Height(), Palette);
}

// ---------------------------------------------------------------------------------------------------------
// Engine

namespace {

// The engine has no fields; what a conversion changes lies in its options, its streams and its
// locals, so one constant object is enough.
class TPxPC8000Engine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "PC8000"; }
  std::string_view ModeName() const override { return "256x192x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxPC8000EngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddPositionControls(1u << 10 | 1u << 13 | 1u << 14 | 1u << 16); // "1:1", "1:0.75", "7:5", "1.5:1"
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo({ptColoredLinear, ptColoredDDp}, AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                    PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
    ABuilder.AddResultPalette(16, 1, true);
    ABuilder.AddDitheringControls(true, true);
  }
  // The block limits are offered while the combo does not show "Black/white", its first item.
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    // Both conditions must hold: "Black/white" uses the same two colours in every cell, and
    // without dithering no error is spread that could be limited.
    for (TPxPanelControl box :
         {TPxPanelControl::LimitErrorInsideBlockCheckBox, TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox})
      if (AControls.HasControl(box))
        AControls.SetControlEnabled(box, AOptions.PaletteMode() != TPxPaletteMode::BlackWhite &&
                                             AOptions.DitherMethod() != TPxDitherMethod::None);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The screen does no bounds checks: a picture of another size would write past it.
    if (ASource.Width() != Pc8000Width || ASource.Height() != Pc8000Height)
      RaiseInternalError();
    AStreams = std::make_unique<TPxStreamList>();
    TPxStream &stream = AStreams->Add("vm2", Pc8000FileSize);
    // The cells choose among the 16 colours whatever the mode; the options keep the mode's own palette.
    FillPc8000Palette(AOptions.GetPalette(), AOptions.PaletteType(), TPxPaletteMode::Color);
    // The screen writes straight into the stream's memory and does not own it; the bytes remain in
    // AStreams when the screen goes out of scope.
    TPxPC8000Screen screen(stream.Memory());
    std::unique_ptr<TPxBitmap> preview;
    if (AOptions.PaletteMode() == TPxPaletteMode::BlackWhite) {
      // Plain bits under the blank attribute 15 of every cell.
      TPxImage image(ASource);
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    } else {
      // The flag must be set before the conversion starts, since CreatePaletteList chooses its
      // list by it.
      if (AOptions.PaletteMode() == TPxPaletteMode::Gray)
        AOptions.SetUseAsGrayPalette(true);
      TPxPC8000ColorImage image(8, 1, ASource);
      preview = image.Convert(ACancel, AOptions, &AProgress, &screen);
      preview->SetMirror(false);
    }
    // In "Gray" and "Black/white" this replaces the 16 working colours by the shorter palette; in
    // the colour mode it fills in the same 16 again.
    FillPc8000Palette(AOptions.GetPalette(), AOptions.PaletteType(), AOptions.PaletteMode());
    return preview;
  }
};

const TPxPC8000Engine PC8000Engine;

} // namespace

void RegisterPlatformPC8000(TPxDestEngineList &AList) {
  AList.AddEngine(PC8000Engine);
}
