/*
 * Converts a 32-bit source picture into a ".grf" stream and a preview bitmap. The engine's Convert
 * checks the size and branches on the palette type to Convert15 or Convert256; these add a stream
 * of the exact file size, write its header and lay a screen over the bytes behind it. In the cell
 * conversions a palette list offers the colour pairs, and the image class passes the chosen
 * attribute and pixel bits to the screen and the matching colours to the preview. Header palette,
 * attributes and preview must use the same colour numbering, so the palette has to be final before
 * the header is written and the cells are encoded.
 */
#include "PxSavePlatformProfi.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformProfi.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <cstring>
#include <string>

namespace {

constexpr uint8_t ProfiAspect = 6; // "3:4"
// The largest size a header's 16-bit words hold.
constexpr int32_t GrfMaxSide = 65535;

// The cast is unchecked: the cells handed to the image classes below must be
// TPxCellPaperIncPalette objects.
TPxCellPaperIncPalette &CellOf(TPxCellPalette *ACellPalette) {
  return *static_cast<TPxCellPaperIncPalette *>(ACellPalette);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxProfiEngineOptions::GetNativeSize() const {
  return PxMakeSize(ProfiNativeWidth, ProfiNativeHeight);
}

void TPxProfiEngineOptions::Create() {
  // The base class goes first, so that the values set afterwards are the ones that remain.
  TPxDestEngineOptions::Create();
  SetPixelAspect(ProfiAspect);
  SetPaletteMode(TPxPaletteMode::Color);
}

// One attribute byte covers eight pixels; the engine passes the same 8 to its cell images.
int32_t TPxProfiColorEngineOptions::GetCellWidth() const {
  return 8;
}

void TPxProfiColorEngineOptions::DoUpdatePalette() {
  // Both palettes are emptied before the type is looked at, so switching the type leaves no
  // colours of the previous one behind. For the 256-colour type the working palette gets its
  // colours only during Convert256.
  GetPalette().Clear();
  GetMasterPalette256().Clear();
  if (PaletteType() == ptColored15)
    BuildZxModelPalette();
  else if (PaletteType() == ptColored16of256)
    FillProfi256Palette(GetMasterPalette256());
}

void TPxProfiColorEngineOptions::Create() {
  TPxProfiEngineOptions::Create();
  SetPaletteType(ptColored16of256);
  SetLimitErrorInsideBlock(false);
  SetLimitErrorAtBlockBoundary(false);
  SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
  SetErrorDiffusion(90);
}

// ---------------------------------------------------------------------------------------------------------
// Screen

TPxProfiColorScreen::TPxProfiColorScreen(int32_t AWidth, int32_t AHeight, uint8_t *ABits)
    : TPxCellScreen(AWidth, AHeight, ABits), FColumns((AWidth + 7) / 8) {
  // Has to equal the bytes per line that InitGrfHeaderColor stores: width 512 gives 64 columns and
  // 128 bytes, width 9 gives 2 columns and 4 bytes.
  FBytesPerLine = 2 * FColumns;
}

int32_t TPxProfiColorScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  // Without mirroring, x = 10 lies in column 1, that is byte 2 of the line, at bit 5.
  return (GetScanline(y)[(x / 8) * 2] >> (7 - x % 8)) & 1;
}

void TPxProfiColorScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &byte = GetScanline(y)[(x / 8) * 2];
  const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
  // Any value but 1 clears the bit, so the result does not depend on what the memory held before.
  // The other seven pixels of the byte are kept.
  if (color == 1)
    byte |= mask;
  else
    byte &= static_cast<uint8_t>(~mask);
}

int32_t TPxProfiColorScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  // The same reversal as in SetAttr, so that a cell reads back the attribute written under its
  // number. Cells are one line high, which is why cellY serves directly as the line.
  if (FMirror)
    cellX = FColumns - 1 - cellX;
  return GetScanline(cellY)[cellX * 2 + 1];
}

void TPxProfiColorScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  if (FMirror)
    cellX = FColumns - 1 - cellX;
  GetScanline(cellY)[cellX * 2 + 1] = static_cast<uint8_t>(attr);
}

uint8_t ProfiAttribute(int32_t APaper, int32_t AInk) {
  // Paper 15 with ink 9 gives 1 + 56 + 64 + 128 = 249. Only the low four bits of each number
  // survive, so indices above 15 would silently become other colours.
  return static_cast<uint8_t>((AInk & 7) | (APaper & 7) << 3 | (AInk & 8) << 3 | (APaper & 8) << 4);
}

// ---------------------------------------------------------------------------------------------------------
// Cells

TPxProfi16GrayPaletteList::TPxProfi16GrayPaletteList(TPxPalette256 &APalette, bool AWithSingle) {
  if (AWithSingle)
    for (int32_t i : {0, 7, 15})
      PxAddCellPair(*this, APalette, i, i);
  // The indices are fixed, so the palette must have the 16 ZX colours in their places: 0 is black,
  // 7 normal white and 15 bright white.
  PxAddCellPair(*this, APalette, 0, 7);
  PxAddCellPair(*this, APalette, 0, 15);
  PxAddCellPair(*this, APalette, 7, 15);
}

TPxProfi16ColorPaletteList::TPxProfi16ColorPaletteList(TPxPalette256 &APalette, bool AWithSingle) {
  if (AWithSingle)
    for (int32_t i = 0; i <= 15; ++i)
      if (i != 8)
        PxAddCellPair(*this, APalette, i, i);
  for (int32_t i = 0; i <= 14; ++i) {
    if (i == 8)
      continue;
    // j may still be 8, but a pair such as (1, 8) has the same colours as the earlier (0, 1), and
    // the colour test drops it.
    for (int32_t j = i + 1; j <= 15; ++j)
      if (!ContainsColors2(APalette.GetStdRGB(i), APalette.GetStdRGB(j)))
        PxAddCellPair(*this, APalette, i, j);
  }
}

TPxProfi256ColorPaletteList::TPxProfi256ColorPaletteList(TPxPalette256 &APalette, TPxPalette256 *AMaster,
                                                         bool AWithSingle) {
  const int32_t count = APalette.GetCount();
  std::vector<int32_t> index(static_cast<size_t>(count));
  // The stored numbers end up in the attribute byte, so with a master palette they must be its
  // positions and not those in APalette. The source chosen below has to switch together with them.
  // As an attribute has four bits per colour, the matched master entries must lie within 0..15.
  for (int32_t i = 0; i < count; ++i)
    index[i] = AMaster ? AMaster->ExactIndexOfStdRGB(APalette.GetStdRGB(i)) : i;
  TPxPalette256 &source = AMaster ? *AMaster : APalette;
  // A flat picture (or one grey) leaves one colour: without its one-colour cell method V2 would have no
  // candidate at all.
  PxAddCellSinglesAndPairs(*this, source, index, !(AWithSingle || count == 1));
}

void TPxProfiColorImage::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                             TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // The screen is optional. When there is one it must be a TPxCellScreen, because the cast is not
  // checked.
  if (AScreen)
    static_cast<TPxCellScreen *>(AScreen)->SetAttr(ACellX, ACellY, ProfiAttribute(cell.Index1, cell.Index2));
}

void TPxProfiColorImage::PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                                         int32_t AColorIndex) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // Colour number 1 selects the second index, the one EncodeCellAttribute stores as ink, so the
  // preview shows what the set bit means in the file.
  APreview->SetPixel(X, Y, AColorIndex == 1 ? cell.Index2 : cell.Index1);
}

void TPxProfiColorImage::PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *, int32_t AColorIndex) {
  // The colour number is itself the pixel bit, so the cell's colours are not needed here.
  if (AScreen)
    AScreen->SetPixel(X, Y, AColorIndex);
}

TPxCellPaletteList *TPxProfi16ColorImage::CreatePaletteList() {
  // One-colour cells are offered to method V1 only; the other methods choose among true pairs.
  const bool withSingle = CellMethod == TPxCellMethod::V1;
  if (UseAsGrayPalette)
    return new TPxProfi16GrayPaletteList(*Palette, withSingle);
  return new TPxProfi16ColorPaletteList(*Palette, withSingle);
}

std::unique_ptr<TPxBitmap> TPxProfi16ColorImage::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap4>(Width(), Height(), Palette);
}

TPxCellPaletteList *TPxProfi256ColorImage::CreatePaletteList() {
  return new TPxProfi256ColorPaletteList(*Palette, UseAsGrayPalette ? FixedPalette : nullptr,
                                         CellMethod == TPxCellMethod::V1);
}

std::unique_ptr<TPxBitmap> TPxProfi256ColorImage::CreatePreviewBitmap() {
  // Takes the palette by the same flag as CreatePaletteList, because PutPreviewPixel writes the
  // list's indices straight into this bitmap. Using the other palette would show wrong colours.
  return std::make_unique<TPxBitmap4>(Width(), Height(), UseAsGrayPalette ? FixedPalette : Palette);
}

// ---------------------------------------------------------------------------------------------------------
// Engine

namespace {

// The pixel bytes of the colour picture after the header all hold the attribute of paper APaper and ink
// AInk, so the conversion's pixel bits alone make the picture.  Bits beyond the width keep it.
void FillPictureArea(TPxStream &AStream, int32_t APaper, int32_t AInk) {
  // Overwrites pixel bytes as well as attributes, so it must run before the conversion sets its
  // bits. The stream must be at least as long as the header, or the unsigned subtraction would
  // wrap.
  std::memset(AStream.Memory() + ProfiGrfHeaderSize, ProfiAttribute(APaper, AInk),
              static_cast<size_t>(AStream.GetSize()) - ProfiGrfHeaderSize);
}

// The engine has no fields of its own: what a conversion changes lives in the options, the image
// and the streams passed along.
class TPxProfiEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "Profi"; }
  std::string_view ModeName() const override { return "512x240x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxProfiColorEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    // These are the two palette types that the switch in Convert accepts; one more entry here
    // needs a case there, or it ends in EOSError 87.
    ABuilder.AddCustomPaletteCombo({ptColored15, ptColored16of256}, AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                    PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color) |
                                    PxPaletteModeBit(TPxPaletteMode::Custom));
    ABuilder.AddResultPalette(16, 1, true);
    ABuilder.AddFixedPaletteControls(16, 1);
    ABuilder.AddDitheringControls(true, true);
  }
  // The custom palette picks among the 256 colours.
  bool CanEditCustomPalette(const TPxDestEngineOptions &AOptions) const override {
    return AOptions.PaletteType() == ptColored16of256;
  }
  void FillCustomPalette(const TPxDestEngineOptions &, TPxPalette256 &APalette, int32_t &AColumns) const override {
    FillProfi256Palette(APalette);
    AColumns = 0;
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const int32_t width = ASource.Width(), height = ASource.Height();
    // Checked before any stream is sized. A side of 65536 would be stored as 0 in its 16-bit word,
    // and CheckProfiGrfHeader refuses such a header.
    if (width < 1 || height < 1 || width > GrfMaxSide || height > GrfMaxSide)
      throw Exception("A Profi picture is at most 65535 x 65535 pixels, not " + std::to_string(width) + " x " +
                      std::to_string(height));
    auto streams = std::make_unique<TPxStreamList>();
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteType()) {
    case ptColored15: preview = Convert15(ACancel, ASource, AOptions, AProgress, *streams); break;
    case ptColored16of256: preview = Convert256(ACancel, ASource, AOptions, AProgress, *streams); break;
    default: throw EOSError(87);
    }
    // Handed over only after the conversion has succeeded; if it throws, the caller's AStreams
    // stays as it was.
    AStreams = std::move(streams);
    return preview;
  }

private:
  // The 16 ZX colours: plain bits in "Black/white", else cells.
  static std::unique_ptr<TPxBitmap> Convert15(TPxCancel ACancel, const TBitmap32 &ASource,
                                              TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                              TPxStreamList &AStreams) {
    const int32_t width = ASource.Width(), height = ASource.Height();
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      TPxImage image(ASource);
      // Monochrome has no attribute bytes: 512 x 240 takes 128 + 64 x 240 = 15488 bytes, against
      // 30848 in colour. The size function, the header writer and the screen class must therefore
      // be of the same format.
      uint8_t *file = AStreams.Add("grf", GetGrfMonoSize(width, height)).Memory();
      InitGrfHeaderMono(file, width, height);
      TPxScreen1 screen(width, height, file + ProfiGrfHeaderSize);
      return image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    }
    case TPxPaletteMode::Gray:
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom: {
      // Set in both directions, so that a grey flag from an earlier conversion cannot select the
      // grey list for a colour picture. Flag and palette must be ready before image.Convert, as
      // the candidate list is built from them.
      AOptions.SetUseAsGrayPalette(AOptions.PaletteMode() == TPxPaletteMode::Gray);
      AOptions.BuildZxModelPalette();
      TPxProfi16ColorImage image(8, 1, ASource);
      uint8_t *file = AStreams.Add("grf", GetGrfColorSize(width, height)).Memory();
      InitGrfHeaderColor(file, width, height);
      TPxProfiColorScreen screen(width, height, file + ProfiGrfHeaderSize);
      std::unique_ptr<TPxBitmap> preview = image.Convert(ACancel, AOptions, &AProgress, &screen);
      preview->SetMirror(false);
      return preview;
    }
    default: throw EOSError(87);
    }
  }

  // Up to 16 of the 256 Profi colours, which the header's palette carries.
  std::unique_ptr<TPxBitmap> Convert256(TPxCancel ACancel, const TBitmap32 &ASource, TPxDestEngineOptions &AOptions,
                                        TPxDestProgress &AProgress, TPxStreamList &AStreams) const {
    const int32_t width = ASource.Width(), height = ASource.Height();
    const TPxPaletteMode mode = AOptions.PaletteMode();
    if (mode != TPxPaletteMode::BlackWhite && mode != TPxPaletteMode::Gray && mode != TPxPaletteMode::Color &&
        mode != TPxPaletteMode::Custom)
      throw EOSError(87);
    // The grey flag belongs to "Gray" alone: its cells look their colours up in the fixed palette, where
    // the colour modes' quantised colours are not.
    AOptions.SetUseAsGrayPalette(mode == TPxPaletteMode::Gray);
    // The reference for all header bytes below: InitGrfHeaderPalette looks its colours up here
    // exactly, so the palettes written must consist of entries of this one.
    TPxPalette256 profi;
    FillProfi256Palette(profi);
    TPxProfi256ColorImage image(8, 1, ASource);
    // The correction is applied to the image once, and the options are then zeroed so that later
    // steps given the same options do not apply it again. The zeros are written to the caller's
    // options.
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    TPxStream &stream = AStreams.Add("grf", GetGrfPaletteSize(width, height));
    uint8_t *file = stream.Memory();
    TPxProfiColorScreen screen(width, height, file + ProfiGrfHeaderSize);
    TPxPalette256 &working = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    std::unique_ptr<TPxBitmap> preview;
    int32_t dark = 0, light = 0;
    switch (mode) {
    case TPxPaletteMode::BlackWhite:
      working.Clear();
      // Entry 0 is 00, 00, 00 and entry 255 is r 7, g 7, b 3, thus FF, FF, FF.
      working.AddColor(*profi.GetPColor(0));
      working.AddColor(*profi.GetPColor(255));
      // Comes first because it settles the fixed palette and the positions of the two colours in
      // it. The attribute fill needs the positions and the header needs the palette.
      fixed.MergeColorPair(&working, ProfiGrfPaletteEntries, dark, light);
      FillPictureArea(stream, dark, light);
      InitGrfHeaderPalette(file, width, height, profi, fixed);
      preview = image.ConvertToTwoColorsAsBits(ACancel, AOptions, &screen, &fixed, dark, light);
      // Leaves the options' working palette equal to the one the header carries.
      working.Assign(&fixed);
      break;
    case TPxPaletteMode::Gray: {
      working.Clear();
      // Red and green share only the levels 00 and FF with blue, so 55 and AA have no exact grey
      // and the nearest Profi colour is taken. Being a Profi entry, it also passes the exact
      // lookup for the header.
      for (uint8_t level : {0x00, 0x55, 0xAA, 0xFF})
        working.AddColor(*profi.GetPColor(profi.FindNearestStdRGB({level, level, level})));
      // Decides between cells and a plain two-colour picture, and must precede the header, which
      // is written from the fixed palette.
      const bool cells = PrepareGrayPalette(ACancel, image, working, ProfiGrfPaletteEntries, AOptions, dark, light);
      InitGrfHeaderPalette(file, width, height, profi, fixed);
      if (cells)
        preview = image.Convert(ACancel, AOptions, &AProgress, &screen);
      else {
        // Without cells nothing else writes the attributes, so they are filled here; image.Convert
        // in the other branch stores its own for the cells.
        FillPictureArea(stream, dark, light);
        preview = image.ConvertToTwoColorsAsBits(ACancel, AOptions, &screen, &fixed, dark, light);
      }
      working.Assign(&fixed);
      break;
    }
    default:
      // Only the modes Color and Custom get here, as the check above refused the unknown ones.
      // Quantising precedes the header and the luminance fit because both use the working palette.
      // With the grey flag off the cells index that same palette, so their numbers match the
      // header entries.
      QuantizePalette(ACancel, image, profi, ProfiGrfPaletteEntries, AOptions);
      InitGrfHeaderPalette(file, width, height, profi, working);
      image.FitLuminanceToPalette(working);
      preview = image.Convert(ACancel, AOptions, &AProgress, &screen);
    }
    preview->SetMirror(false);
    return preview;
  }
};

// Lives at namespace scope, so the reference given to the engine list stays valid after
// registration returns.
const TPxProfiEngine ProfiEngine;

} // namespace

void RegisterPlatformProfi(TPxDestEngineList &AList) {
  AList.AddEngine(ProfiEngine);
}
