/*
 * Converts an image to the 16-colour screen as a preview, or to the multicolour picture as a
 * preview and a file. The multicolour engine prepares a palette, writes the header into a stream,
 * and lays a screen object over the bytes behind it. The image class then converts cell by cell,
 * sending pixel bits and attributes to that screen through its overrides. Packing comes last,
 * because it overwrites the area the attributes are kept in and fixes the final file length.
 */
#include "PxSavePlatformATMTurbo.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxEgaVgaPreview.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformATMTurbo.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxATMEngineOptions::GetNativeSize() const {
  return PxMakeSize(320, 200);
}

// The master palette is the same 64-colour cube in every palette mode; the mode affects the
// working palette elsewhere.
void TPxATMEngineOptions::DoUpdatePalette() {
  TPxPalette256 &master = GetMasterPalette256();
  master.Clear();
  master.FillCube64RGB();
}

// The inherited defaults are set first so that the values below replace them.
void TPxATMEngineOptions::Create() {
  TPxDestEngineOptions::Create();
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

TPxSize64 TPxATMMultiColorEngineOptions::GetNativeSize() const {
  return PxMakeSize(640, 200);
}

// This gives 1024 x 255, the same bounds that Convert enforces before it allocates anything.
TPxSize64 TPxATMMultiColorEngineOptions::GetMaxSize() const {
  return PxMakeSize(8 * AtmMaxBytesPerRow, AtmMaxHeight);
}

int32_t TPxATMMultiColorEngineOptions::GetCellWidth() const {
  return 8;
}

// Rounds a positive width up to whole cells, so 633 becomes 640. Zero and negative values go to
// the inherited setter unchanged.
void TPxATMMultiColorEngineOptions::SetWidth(int32_t AValue) {
  TPxATMEngineOptions::SetWidth(AValue > 0 ? (AValue + 7) / 8 * 8 : AValue);
}

void TPxATMMultiColorEngineOptions::Create() {
  TPxATMEngineOptions::Create();
  SetPixelAspect(1); // "1:2"
  SetLimitErrorInsideBlock(false);
  SetLimitErrorAtBlockBoundary(false);
  SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
}

// ---------------------------------------------------------------------------------------------------------
// Screen

TPxATMMultiColorScreen::TPxATMMultiColorScreen(int32_t AWidth, int32_t AHeight, uint8_t *ABits, int32_t APaper,
                                               int32_t AInk)
    : TPxCellScreen(AWidth, AHeight, ABits), FColumns((AWidth + 7) / 8), FPlaneSize(FColumns * AHeight) {
  FBytesPerLine = FColumns;
  std::memset(FBits + 2 * FPlaneSize, AtmAttribute(APaper, AInk), static_cast<size_t>(FPlaneSize));
}

int32_t TPxATMMultiColorScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  // Bytes run down a column before moving right. With 200 lines and no mirroring, pixel (17, 5) is
  // in byte 2 x 200 + 5 = 405, bit 6.
  return (FBits[(x / 8) * FHeight + y] >> (7 - x % 8)) & 1;
}

void TPxATMMultiColorScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &byte = FBits[(x / 8) * FHeight + y];
  const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
  // Colour 1 sets the ink bit; any other value clears it to paper.
  if (color == 1)
    byte |= mask;
  else
    byte &= static_cast<uint8_t>(~mask);
}

// A cell is one line high, so cellY is a picture line. The column is mirrored like the pixels in
// SetPixel, which keeps an attribute beside its own byte: with 80 columns, cell 0 goes to column
// 79.
int32_t TPxATMMultiColorScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  if (FMirror)
    cellX = FColumns - 1 - cellX;
  return FBits[2 * FPlaneSize + cellX * FHeight + cellY];
}

void TPxATMMultiColorScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  if (FMirror)
    cellX = FColumns - 1 - cellX;
  FBits[2 * FPlaneSize + cellX * FHeight + cellY] = static_cast<uint8_t>(attr);
}

// The runs start PlaneSize bytes before the attributes they code and take at most 2 bytes per attribute, so
// writing never overtakes reading.
int32_t TPxATMMultiColorScreen::PackAttributes() {
  // The loop reads the bytes in stored order, where mirroring was already applied as they were
  // written. The attribute plane cannot be relied on after this call, since runs may have replaced
  // it.
  FMirror = false;
  const uint8_t *in = FBits + 2 * FPlaneSize;
  uint8_t *out = FBits + FPlaneSize;
  int32_t runs = 0;
  for (int32_t at = 0; at < FPlaneSize;) {
    // The value is held in a local because, with 16000 runs of length 1, the last pair lands on
    // offsets 47998 and 47999, and the latter is the attribute being coded.
    const uint8_t attribute = in[at];
    int32_t length = 1;
    // A length has to fit one byte, so 600 equal attributes become runs of 255, 255 and 90. Runs
    // go on across column ends.
    while (length < 255 && at + length < FPlaneSize && in[at + length] == attribute)
      ++length;
    out[2 * runs] = static_cast<uint8_t>(length);
    out[2 * runs + 1] = attribute;
    ++runs;
    at += length;
  }
  // The result counts the pixel plane and the runs, not the header, which the caller adds.
  return FPlaneSize + 2 * runs;
}

// ---------------------------------------------------------------------------------------------------------
// Cells

TPxATMMultiColorPaletteList::TPxATMMultiColorPaletteList(TPxPalette256 &APalette, TPxPalette256 *AMaster,
                                                         bool AWithSingle) {
  const int32_t count = APalette.GetCount();
  std::vector<int32_t> index(static_cast<size_t>(count));
  // With a master palette the cells carry its indices, otherwise those of APalette itself.
  for (int32_t i = 0; i < count; ++i)
    index[i] = AMaster ? AMaster->ExactIndexOfStdRGB(APalette.GetStdRGB(i)) : i;
  // A palette of one colour is treated as if singles were asked for, since it has no two different
  // colours to pair.
  PxAddCellSinglesAndPairs(*this, AMaster ? *AMaster : APalette, index, !(AWithSingle || count == 1));
}

namespace {

// The cast is unchecked, so the palette list must hold cells of this type.
TPxCellPaperIncPalette &CellOf(TPxCellPalette *ACellPalette) {
  return *static_cast<TPxCellPaperIncPalette *>(ACellPalette);
}

} // namespace

// Under the grey flag the cells index the fixed palette, the one that CreatePreviewBitmap chooses
// too and that Convert writes to the header in "Gray". Change these choices together, or cell
// indices would point at the wrong colours.
TPxCellPaletteList *TPxATMMultiColorImage::CreatePaletteList() {
  return new TPxATMMultiColorPaletteList(*Palette, UseAsGrayPalette ? FixedPalette : nullptr,
                                         CellMethod == TPxCellMethod::V1);
}

// Index1 is the paper and Index2 the ink. The screen may be null, in which case nothing is stored;
// otherwise it must be a cell screen, as the cast is unchecked.
void TPxATMMultiColorImage::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                                TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  if (AScreen)
    static_cast<TPxCellScreen *>(AScreen)->SetAttr(ACellX, ACellY, AtmAttribute(cell.Index1, cell.Index2));
}

void TPxATMMultiColorImage::PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                                            int32_t AColorIndex) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // Colour 1 selects the ink, matching the bit that SetPixel sets on the screen, so preview and
  // file agree.
  APreview->SetPixel(X, Y, AColorIndex == 1 ? cell.Index2 : cell.Index1);
}

// The screen receives just the bit; the cell's colours reach it through EncodeCellAttribute.
void TPxATMMultiColorImage::PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *,
                                           int32_t AColorIndex) {
  if (AScreen)
    AScreen->SetPixel(X, Y, AColorIndex);
}

std::unique_ptr<TPxBitmap> TPxATMMultiColorImage::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap4>(Width(), Height(), UseAsGrayPalette ? FixedPalette : Palette);
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

constexpr uint32_t AtmModes = PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::Gray) |
                              PxPaletteModeBit(TPxPaletteMode::Color) | PxPaletteModeBit(TPxPaletteMode::Custom);

// The palette group of both modes.
void DeclareAtmPaletteGroup(IPxPanelBuilder &ABuilder) {
  ABuilder.AddPaletteSeparator();
  ABuilder.AddPaletteModeControls(AtmModes);
  ABuilder.AddResultPalette(16, 1, true);
  ABuilder.AddFixedPaletteControls(16, 1);
}

// The grey flag, which the panels do not offer, belongs to "Gray" alone: under it the colours are matched
// by luminance and the cells look theirs up in the fixed palette, where the colour modes' quantised
// colours are not.
void KeepGrayFlagToGrayMode(TPxDestEngineOptions &AOptions) {
  AOptions.SetUseAsGrayPalette(AOptions.PaletteMode() == TPxPaletteMode::Gray);
}

// Holds what the two engines share. They keep no state of their own: Convert is const and works on
// its arguments and locals.
class TPxATMEngineBase : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "ATM Turbo"; }
  // The custom palette picks among the 64 colours.
  void FillCustomPalette(const TPxDestEngineOptions &, TPxPalette256 &APalette, int32_t &AColumns) const override {
    APalette.FillCube64RGB();
    AColumns = 0;
  }
};

class TPxATMEngine final : public TPxATMEngineBase {
public:
  std::string_view ModeName() const override { return "320x200x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxATMEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(1u << 8 | 1u << 10); // "1:1.2", "1:1"
    DeclareAtmPaletteGroup(ABuilder);
    ABuilder.AddDitheringControls(false, false);
  }
  // Preview only: no files.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    TPxPalette256 master;
    master.FillCube64RGB();
    // This changes the caller's options, and has to come before the conversion that reads them.
    KeepGrayFlagToGrayMode(AOptions);
    return ConvertSixteenColorPreview(ACancel, ASource, AOptions, master, nullptr, AtmGrfPaletteEntries, true);
  }
};

class TPxATMMultiColorEngine final : public TPxATMEngineBase {
public:
  std::string_view ModeName() const override { return "640x200x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxATMMultiColorEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(1u << 0 | 1u << 1 | 1u << 10); // "1:2.4", "1:2", "1:1"
    DeclareAtmPaletteGroup(ABuilder);
    ABuilder.AddDitheringControls(true, true);
  }
  // The block limits are offered while the mode is not "Black/white".
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    for (TPxPanelControl box :
         {TPxPanelControl::LimitErrorInsideBlockCheckBox, TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox})
      if (AControls.HasControl(box))
        AControls.SetControlEnabled(box, AOptions.PaletteMode() != TPxPaletteMode::BlackWhite);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const int32_t width = ASource.Width(), height = ASource.Height();
    // Tested before the stream is allocated, because the header keeps bytes per row and height in
    // single bytes. A width that is no multiple of 8 is accepted, and its last column is partly
    // used.
    if (width < 1 || height < 1 || width > 8 * AtmMaxBytesPerRow || height > AtmMaxHeight)
      throw Exception("An ATM Turbo picture is at most 1024 x 255 pixels, not " + std::to_string(width) + " x " +
                      std::to_string(height));
    TPxPalette256 master;
    master.FillCube64RGB();
    KeepGrayFlagToGrayMode(AOptions);
    // Cells are 8 pixels wide and 1 high, giving one attribute for each pixel byte.
    TPxATMMultiColorImage image(8, 1, ASource);
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    // The corrections are now part of the image. Zeroing them keeps later steps that receive the
    // options from applying them again.
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    TPxPalette256 &working = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    auto streams = std::make_unique<TPxStreamList>();
    // Sized for the worst case, in which each attribute needs its own run. The screen writes
    // straight into this memory, so the stream must keep its size until packing is done.
    TPxStream &stream = streams->Add("grf", GetAtmGrfSize(width, height));
    uint8_t *file = stream.Memory();
    const TPxStdRGBColor border = AOptions.GetBorderStdRGB();
    std::unique_ptr<TPxATMMultiColorScreen> screen;
    std::unique_ptr<TPxBitmap> preview;
    int32_t dark = 0, light = 0;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite:
      working.SetBlackWhite();
      fixed.MergeColorPair(&working, AtmGrfPaletteEntries, dark, light);
      // A free entry goes to the border colour, before the header looks for its nearest match. It
      // is taken from the master palette because the header builder raises an error for colours
      // outside it.
      if (fixed.GetCount() < AtmGrfPaletteEntries)
        fixed.AddUniqueStdRGB(master.GetStdRGB(master.FindNearestStdRGB(border)));
      BuildAtmGrfHeader(file, width, height, master, fixed, border);
      // Created once dark and light are known, since the constructor writes them into all the
      // attributes as paper and ink.
      screen = std::make_unique<TPxATMMultiColorScreen>(width, height, file + AtmGrfHeaderSize, dark, light);
      preview = image.ConvertToTwoColorsAsBits(ACancel, AOptions, screen.get(), &fixed, dark, light);
      working.Assign(&fixed);
      break;
    case TPxPaletteMode::Gray: {
      working.Clear();
      working.FillGray4();
      const bool cells =
          PrepareGrayPaletteWithBorder(ACancel, image, master, working, AtmGrfPaletteEntries, AOptions, dark, light);
      BuildAtmGrfHeader(file, width, height, master, fixed, border);
      screen = std::make_unique<TPxATMMultiColorScreen>(width, height, file + AtmGrfHeaderSize, dark, light);
      // The preparation step decides: either each cell gets its own colour pair, or the whole
      // picture uses dark and light.
      if (cells)
        preview = image.Convert(ACancel, AOptions, &AProgress, screen.get());
      else
        preview = image.ConvertToTwoColorsAsBits(ACancel, AOptions, screen.get(), &fixed, dark, light);
      working.Assign(&fixed);
      break;
    }
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom:
      QuantizePalette(ACancel, image, master, AtmGrfPaletteEntries, AOptions);
      // These modes write the quantised working palette to the header; the two above write the
      // fixed one.
      BuildAtmGrfHeader(file, width, height, master, working, border);
      // Paper 0 and ink 1 are starting values that EncodeCellAttribute replaces during the
      // conversion.
      screen = std::make_unique<TPxATMMultiColorScreen>(width, height, file + AtmGrfHeaderSize, 0, 1);
      // Needs the finished palette and adjusts the image, so it stands between quantising and
      // converting.
      image.FitLuminanceToPalette(working);
      preview = image.Convert(ACancel, AOptions, &AProgress, screen.get());
      break;
    default: throw EOSError(87);
    }
    preview->SetMirror(false);
    // Packing runs before the stream is cut. A 640 x 200 picture with a single attribute needs 63
    // runs, so the file is 132 + 16000 + 126 = 16258 bytes.
    stream.SetSize(AtmGrfHeaderSize + screen->PackAttributes());
    // Handed over at the very end, so an exception earlier leaves the caller's pointer untouched
    // and frees the buffer.
    AStreams = std::move(streams);
    return preview;
  }
};

const TPxATMEngine ATMEngine;
const TPxATMMultiColorEngine ATMMultiColorEngine;

} // namespace

// The list is given the namespace-level engine objects, which live as long as the program.
void RegisterPlatformATMTurbo(TPxDestEngineList &AList) {
  AList.AddEngine(ATMEngine);
  AList.AddEngine(ATMMultiColorEngine);
}
