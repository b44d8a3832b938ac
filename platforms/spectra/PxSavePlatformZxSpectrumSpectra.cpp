/*
 * Converts a 256 x 192 picture into a Spectra screen file and a preview. An engine hands its cell
 * size to ConvertSpectra, which builds the palette, picks a cell image for the palette type and
 * lays a screen over the stream's memory. The image takes its two-colour candidates from a palette
 * list and passes a cell's chosen pair as one packed number to the screen's SetAttr, which spreads
 * it over the attribute bytes. Packing in EncodeCellAttribute and unpacking in SetAttr must
 * therefore change together. Black and white takes a shorter path, with fixed attributes and pixel
 * bits only.
 */
#include "PxSavePlatformZxSpectrumSpectra.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformZxSpectrumSpectra.h"
#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxStreams.h"
#include "TBitmap32.h"

#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Options

void TPxZxSpectrumSpectra8x8EngineOptions::Create() {
  // The base defaults come first so that the settings below replace them; each Create in this file
  // keeps that order.
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptColored64x2);
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

void TPxZxSpectrumSpectra8x8EngineOptions::DoUpdatePalette() {
  // Gray also gets the Spectra palette here; the reduced grey palettes are built at the end of
  // ConvertSpectra.
  if (PaletteMode() == TPxPaletteMode::BlackWhite)
    BuildBlackWhitePalette();
  else
    BuildSpectraPalette();
}

int32_t TPxZxSpectrumSpectra8x4EngineOptions::GetCellHeight() const {
  return 4;
}

int32_t TPxZxSpectrumSpectra8x2EngineOptions::GetCellHeight() const {
  return 2;
}

void TPxZxSpectrumSpectra8x2EngineOptions::Create() {
  TPxZxSpectrumSpectra8x8EngineOptions::Create();
  SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
}

int32_t TPxZxSpectrumSpectra8x1EngineOptions::GetCellHeight() const {
  return 1;
}

void TPxZxSpectrumSpectra8x1EngineOptions::Create() {
  TPxZxSpectrumSpectra8x8EngineOptions::Create();
  // The panel shows no control for these two limits (DeclareUI), so the choice for one-line cells
  // is made here.
  SetLimitErrorInsideBlock(false);
  SetLimitErrorAtBlockBoundary(false);
  SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
}

int32_t TPxZxSpectrumSpectra4x8EngineOptions::GetCellWidth() const {
  return 4;
}

void TPxZxSpectrumSpectra4x8EngineOptions::Create() {
  TPxZxSpectrumSpectra8x8EngineOptions::Create();
  SetPaletteType(ptColored15x2);
}

int32_t TPxZxSpectrumSpectra4x4EngineOptions::GetCellHeight() const {
  return 4;
}

int32_t TPxZxSpectrumSpectra4x2EngineOptions::GetCellHeight() const {
  return 2;
}

void TPxZxSpectrumSpectra4x2EngineOptions::Create() {
  TPxZxSpectrumSpectra4x8EngineOptions::Create();
  SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
}

int32_t TPxZxSpectrumSpectra4x1EngineOptions::GetCellHeight() const {
  return 1;
}

void TPxZxSpectrumSpectra4x1EngineOptions::Create() {
  TPxZxSpectrumSpectra4x8EngineOptions::Create();
  SetLimitErrorInsideBlock(false);
  SetLimitErrorAtBlockBoundary(false);
  SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
}

// ---------------------------------------------------------------------------------------------------------
// Screen

namespace {

constexpr uint8_t BrightBit = 0x40;

// A ZX colour number 0..15 as three colour bits and the bright bit.
constexpr uint8_t PackZxColor(int32_t AColor) {
  // Colour 10 gives 0x42. Higher bits are ignored, so a caller may pass a number that still
  // carries another colour above bit 3.
  return static_cast<uint8_t>((AColor & 7) | ((AColor & 8) ? BrightBit : 0));
}

// Colour bits 0-2 of AValue into the half of AByte that the cell in column ACellX owns (even columns the
// left half, bits 3-5), bit 6 set as AValue has it, bit 7 and the other half kept.
void PutHalf(uint8_t &AByte, int32_t ACellX, uint8_t AValue) {
  const int32_t shift = (ACellX & 1) ? 0 : 3;
  // Both halves share bit 6, so the cell written last decides the brightness of both. The
  // 16-colour lists for 4-pixel cells therefore keep to one paper and one ink brightness each, and
  // cells taken from the same list agree. With AByte 0xFF, an even column and AValue 0x42 the
  // result is 0xD7: bit 7 and the right half stay.
  AByte = static_cast<uint8_t>((AByte & ~(7 << shift) & ~BrightBit) | ((AValue & 7) << shift) | (AValue & BrightBit));
}

} // namespace

// AMemory must hold SpectraDataSize(AMode) bytes, as SetAttr checks no bounds. The mode is reduced
// to one packing here, so that SetAttr needs a single switch per cell.
TPxZxSpectrumSpectraColorScreen::TPxZxSpectrumSpectraColorScreen(uint8_t *AMemory, uint8_t AMode)
    : TPxZxSpectrumColorScreen(AMemory), FMode(AMode) {
  const bool colors64 = (AMode & SpectraMode64Colors) != 0, doubleByte = (AMode & SpectraModeDoubleByte) != 0;
  if (!IsSpectraMode(AMode))
    RaiseInternalError();
  if (SpectraCellWidth(AMode) == 8) {
    if (colors64)
      FPacking = doubleByte ? TPacking::Ink64Paper64 : TPacking::Ink64Paper42;
    else
      FPacking = doubleByte ? TPacking::Ink15Paper15 : TPacking::Zx;
  } else if (colors64) {
    // This writer gives each 4-pixel cell with 64 colours a byte of its own, so there is no
    // packing for one shared byte.
    if (!doubleByte)
      RaiseInternalError();
    FPacking = TPacking::Half64;
  } else {
    FPacking = doubleByte ? TPacking::Halves15 : TPacking::Half15;
  }
}

int32_t TPxZxSpectrumSpectraColorScreen::GetAttr(int32_t, int32_t) const {
  return 0;
}

void TPxZxSpectrumSpectraColorScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  const int32_t cellWidth = SpectraCellWidth(FMode);
  // Mirroring comes before the address and before the odd/even tests below, since both need the
  // real column. With 4-pixel cells column 5 becomes 63 - 5 = 58, which is the left half of byte
  // 29.
  if (FMirror)
    cellX = SpectraWidth / cellWidth - 1 - cellX;
  uint8_t &first = FBits[SpectraPlaneAddress(FMode, cellY) + cellX * cellWidth / 8];
  // The offset is 0 in single byte modes, where second is the same byte as first; only the double
  // byte packings may write it.
  uint8_t &second = (&first)[SpectraSecondPlaneOffset(FMode, cellY)];
  switch (FPacking) {
  case TPacking::Zx: first = static_cast<uint8_t>(attr); break;
  case TPacking::Ink15Paper15:
    // The low four bits are the ink, the next four the paper: 0x1A puts 0x42 into the first byte
    // and 0x01 into the second.
    first = PackZxColor(attr);
    second = PackZxColor(attr >> 4);
    break;
  // The upper byte holds paper 0 or 42, so a value from 0x100 on means light grey and sets the
  // bright bit: 0x2A05, ink 5 on paper 42, becomes 0x45.
  case TPacking::Ink64Paper42: first = static_cast<uint8_t>((attr & 0x3F) | (attr >= 0x100 ? BrightBit : 0)); break;
  case TPacking::Ink64Paper64:
    first = static_cast<uint8_t>(attr & 0x3F);
    second = static_cast<uint8_t>((attr >> 8) & 0x3F);
    break;
  case TPacking::Half15: PutHalf(first, cellX, static_cast<uint8_t>(attr)); break;
  case TPacking::Halves15:
    // Here the ink is in the upper byte and the paper in the lower, the other way round than in
    // the 8-pixel packings. The first byte collects the inks of both cells, the second their
    // papers.
    PutHalf(first, cellX, PackZxColor(attr >> 8));
    PutHalf(second, cellX, PackZxColor(attr));
    break;
  // The right cell of a pair owns the first byte and the left cell the second, which is how the
  // reader's CellColors takes them apart.
  case TPacking::Half64: ((cellX & 1) ? first : second) = static_cast<uint8_t>(attr & 0x3F); break;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Candidate lists

namespace {

// Colours of the 64-colour palette: black, the dark and the light grey, white.
constexpr int32_t Black64 = 0, DarkGray64 = 21, LightGray64 = 42, White64 = 63;

// The cast is unchecked: it holds only while the palette lists contain TPxCellPaperIncPalette
// cells. Index1 is the paper, shown by clear pixels, and Index2 the ink, shown by set ones.
const TPxCellPaperIncPalette &CellOf(const TPxCellPalette *ACellPalette) {
  return *static_cast<const TPxCellPaperIncPalette *>(ACellPalette);
}

// Without a screen the attribute is dropped and only the preview results. A screen that is given
// must be a TPxCellScreen, which is not checked.
void SetCellAttr(TPxData *AScreen, int32_t ACellX, int32_t ACellY, int32_t AValue) {
  if (AScreen)
    static_cast<TPxCellScreen *>(AScreen)->SetAttr(ACellX, ACellY, AValue);
}

} // namespace

// One attribute byte leaves a single bit for the paper, so the paper is black or light grey while
// the ink is free. That makes 2 one-colour cells, 63 pairs on black and 62 on light grey, 127 in
// all.
TPxZxSpectrumSpectra64ColorS1PaletteList::TPxZxSpectrumSpectra64ColorS1PaletteList(TPxPalette256 &APalette, bool) {
  PxAddCellPair(*this, APalette, Black64, Black64);
  PxAddCellPair(*this, APalette, LightGray64, LightGray64);
  for (int32_t i = 1; i < 64; ++i)
    PxAddCellPair(*this, APalette, Black64, i);
  // Ink starts at 1 because black with light grey is already listed above with the roles
  // exchanged.
  for (int32_t j = 1; j < 64; ++j)
    if (j != LightGray64)
      PxAddCellPair(*this, APalette, LightGray64, j);
}

TPxZxSpectrumSpectra64GrayS1PaletteList::TPxZxSpectrumSpectra64GrayS1PaletteList(TPxPalette256 &APalette,
                                                                                 bool ASuppressSingle) {
  if (!ASuppressSingle) {
    PxAddCellPair(*this, APalette, Black64, Black64);
    PxAddCellPair(*this, APalette, LightGray64, LightGray64);
  }
  // Unlike the colour list this one has black and light grey in both orders, so the loops give 3 +
  // 3 = 6 pairs.
  for (int32_t paper : {Black64, LightGray64})
    for (int32_t ink : {Black64, DarkGray64, LightGray64, White64})
      if (ink != paper)
        PxAddCellPair(*this, APalette, paper, ink);
}

TPxZxSpectrumSpectra64ColorS2PaletteList::TPxZxSpectrumSpectra64ColorS2PaletteList(TPxPalette256 &APalette,
                                                                                   bool ASuppressSingle) {
  PxAddCellSinglesAndPairs(*this, APalette, 0, 63, ASuppressSingle);
}

TPxZxSpectrumSpectra64GrayS2PaletteList::TPxZxSpectrumSpectra64GrayS2PaletteList(TPxPalette256 &APalette,
                                                                                 bool ASuppressSingle) {
  // The four greys are the numbers whose three two-bit fields are equal: in binary 21 is 01 01 01
  // and 42 is 10 10 10.
  PxAddCellSinglesAndPairs(*this, APalette, {Black64, DarkGray64, LightGray64, White64}, ASuppressSingle);
}

TPxZxSpectrumSpectraHalf64ColorS2PaletteList::TPxZxSpectrumSpectraHalf64ColorS2PaletteList(TPxPalette256 &APalette) {
  // Clear pixels of these cells are black whatever the attribute, so the paper is fixed; i = 0
  // yields the all-black cell.
  for (int32_t i = 0; i < 64; ++i)
    PxAddCellPair(*this, APalette, Black64, i);
}

TPxZxSpectrumSpectraHalf64GrayS2PaletteList::TPxZxSpectrumSpectraHalf64GrayS2PaletteList(TPxPalette256 &APalette) {
  for (int32_t i : {Black64, DarkGray64, LightGray64, White64})
    PxAddCellPair(*this, APalette, Black64, i);
}

TPxSpectrumSpectraColor4xNx15x1PaletteList::TPxSpectrumSpectraColor4xNx15x1PaletteList(TPxPalette256 &APalette,
                                                                                       bool ADark, bool AGray) {
  // The bright list uses black number 8 rather than 0, so that a black cell carries the bright bit
  // too and does not darken the neighbour sharing its byte.
  const int32_t base = ADark ? 0 : 8;
  for (int32_t k = 0; k < 8; ++k)
    if (!AGray || k == 0 || k == 7)
      PxAddCellPair(*this, APalette, base, base + k);
}

TPxSpectrumSpectraColor4xNx15x2PaletteList::TPxSpectrumSpectraColor4xNx15x2PaletteList(TPxPalette256 &APalette,
                                                                                       bool APaperBright,
                                                                                       bool AInkBright, bool AGray) {
  // Paper and ink have a byte each and so a bright bit each, which two neighbouring cells share;
  // one list therefore covers one combination of the two.
  const int32_t paperBase = APaperBright ? 8 : 0, inkBase = AInkBright ? 8 : 0;
  if (AGray) {
    // Black and white of each group: the one-colour cells and the dark paper under a light ink when both
    // groups are one, every paper with every ink when they differ.
    if (APaperBright == AInkBright) {
      PxAddCellSinglesAndPairs(*this, APalette, {paperBase, paperBase + 7}, false);
    } else {
      for (int32_t paper : {paperBase, paperBase + 7})
        for (int32_t ink : {inkBase, inkBase + 7})
          PxAddCellPair(*this, APalette, paper, ink);
    }
    return;
  }
  if (APaperBright == AInkBright) {
    PxAddCellSinglesAndPairs(*this, APalette, paperBase, paperBase + 7, false);
  } else {
    // The two groups have no number in common, so 8 papers with 8 inks give 64 different pairs.
    for (int32_t paper = paperBase; paper < paperBase + 8; ++paper)
      for (int32_t ink = inkBase; ink < inkBase + 8; ++ink)
        PxAddCellPair(*this, APalette, paper, ink);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Cell images

namespace {

// The cell rows of the modes of 1-line cells with two bytes per cell.
std::vector<int32_t> SplitGridTops() {
  // The 4-pixel bit can be left out, because the cell rows depend only on the height code and the
  // double byte bit.
  constexpr uint8_t mode = 3 | SpectraModeDoubleByte;
  std::vector<int32_t> tops;
  // The last round, r = 160, adds the closing 192. The list has 161 entries: 0 to 128 in steps of
  // one, then 130 to 192 in steps of two.
  for (int32_t r = 0; r <= SpectraCellRows(mode); ++r)
    tops.push_back(SpectraCellRowTop(mode, r));
  return tops;
}

} // namespace

TPxCellPaletteList *TPxZxSpectrumSpectraColor15Image::CreatePaletteList() {
  // Cell method V1 asks the list for one-colour cells too; the other methods suppress them.
  const bool suppressSingle = CellMethod != TPxCellMethod::V1;
  if (UseAsGrayPalette)
    return new TPxZxSpectrumGrayNoFlashPaletteList(*Palette, suppressSingle);
  return new TPxZxSpectrumColorNoFlashPaletteList(*Palette, suppressSingle);
}

void TPxZxSpectrumSpectraColor15Image::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                                           TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // Both numbers are 0..15: paper 1 and ink 10 become 0x1A, the form that Ink15Paper15 unpacks.
  SetCellAttr(AScreen, ACellX, ACellY, (cell.Index1 << 4) | (cell.Index2 & 15));
}

TPxCellPaletteList *TPxZxSpectrumSpectraColor64x1Image::CreatePaletteList() {
  const bool suppressSingle = CellMethod != TPxCellMethod::V1;
  if (UseAsGrayPalette)
    return new TPxZxSpectrumSpectra64GrayS1PaletteList(*Palette, suppressSingle);
  return new TPxZxSpectrumSpectra64ColorS1PaletteList(*Palette, suppressSingle);
}

void TPxZxSpectrumSpectraColor64x1Image::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                                             TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // In the single byte mode SetAttr reads this as Ink64Paper42 and keeps just one bit of the
  // paper, so Index1 has to be 0 or 42, as it is throughout the S1 lists.
  SetCellAttr(AScreen, ACellX, ACellY, (cell.Index1 << 8) | cell.Index2);
}

std::unique_ptr<TPxBitmap> TPxZxSpectrumSpectraColor64x1Image::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap8>(Width(), Height(), Palette);
}

TPxCellPaletteList *TPxZxSpectrumSpectraColor64x2Image::CreatePaletteList() {
  const bool suppressSingle = CellMethod != TPxCellMethod::V1;
  if (UseAsGrayPalette)
    return new TPxZxSpectrumSpectra64GrayS2PaletteList(*Palette, suppressSingle);
  return new TPxZxSpectrumSpectra64ColorS2PaletteList(*Palette, suppressSingle);
}

TPxZxSpectrumSpectraColor8x1x15x2Image::TPxZxSpectrumSpectraColor8x1x15x2Image(const TBitmap32 &ABitmap)
    : TPxZxSpectrumSpectraColor15Image(8, 2, ABitmap) {
  // The 2 passed to the base is the height of the bottom rows only. SetCellRows puts the mixed
  // grid in its place, so that the row numbers reaching SetAttr are those SpectraPlaneAddress
  // counts.
  SetCellRows(SplitGridTops());
}

TPxCellPaletteList *TPxZxSpectrumSpectraColor8x1x64x2Image::CreatePaletteList() {
  const bool suppressSingle = CellMethod != TPxCellMethod::V1;
  if (UseAsGrayPalette)
    return new TPxZxSpectrumSpectra64GrayS2PaletteList(*Palette, suppressSingle);
  return new TPxZxSpectrumSpectra64ColorS2PaletteList(*Palette, suppressSingle);
}

void TPxZxSpectrumSpectraColor8x1x64x2Image::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                                                 TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // Ink64Paper64 takes six bits from each byte: paper 42 with ink 21 travels as 0x2A15.
  SetCellAttr(AScreen, ACellX, ACellY, (cell.Index1 << 8) | cell.Index2);
}

std::unique_ptr<TPxBitmap> TPxZxSpectrumSpectraColor8x1x64x2Image::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap8>(Width(), Height(), Palette);
}

void TPxSpectrumSpectraColor4xNxImage::PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y,
                                                       TPxCellPalette *ACellPalette, int32_t AColorIndex) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  int32_t index = AColorIndex == 1 ? cell.Index2 : cell.Index1;
  // Under DarkOnlyForceBright the cells are chosen among the dark colours but the file gets the
  // bright bit, so the preview moves 0..7 up to 8..15: colour 2 is shown as 10.
  if (FColorUsage == TPxColorUsage::DarkOnlyForceBright && index < 8)
    index += 8;
  APreview->SetPixel(X, Y, index);
}

void TPxSpectrumSpectraColor4xNxImage::PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *,
                                                      int32_t AColorIndex) {
  // The index goes to the screen as the pixel bit, 1 being the ink; the colours themselves travel
  // only through the attribute.
  if (AScreen)
    AScreen->SetPixel(X, Y, AColorIndex);
}

std::unique_ptr<TPxBitmap> TPxSpectrumSpectraColor4xNxImage::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap4>(Width(), Height(), Palette);
}

std::unique_ptr<TPxBitmap> TPxSpectrumSpectraColor4xNx15x1Image::Convert(const std::atomic<uint8_t> *ACancel,
                                                                         TPxDestEngineOptions &AOptions,
                                                                         TPxDestProgress *AProgress, TPxData *AScreen) {
  // This has to be set before the base converts, because the list methods, EncodeCellAttribute and
  // PutPreviewPixel of this image depend on it.
  FColorUsage = AOptions.ColorUsage();
  return TPxDoubleCellImage::Convert(ACancel, AOptions, AProgress, AScreen);
}

int32_t TPxSpectrumSpectraColor4xNx15x1Image::PaletteListCount() {
  // Each list has one brightness, because neighbouring cells share one bright bit. DarkAndBright
  // offers the dark list as 0 and the bright one as 1; a restricted usage leaves a single list.
  return FColorUsage == TPxColorUsage::DarkAndBright ? 2 : 1;
}

std::unique_ptr<TPxCellPaletteList> TPxSpectrumSpectraColor4xNx15x1Image::CreatePaletteListByIndex(int32_t AIndex) {
  // With a single list anything but BrightOnly means the dark one, DarkOnlyForceBright included.
  const bool dark =
      FColorUsage == TPxColorUsage::DarkAndBright ? AIndex == 0 : FColorUsage != TPxColorUsage::BrightOnly;
  return std::make_unique<TPxSpectrumSpectraColor4xNx15x1PaletteList>(*Palette, dark, UseAsGrayPalette);
}

void TPxSpectrumSpectraColor4xNx15x1Image::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                                               TPxCellPalette *ACellPalette) {
  // Only the ink is stored, since clear pixels are black. A black cell of the bright list has
  // Index2 = 8 and still gives 0x40; colour 2 gives 0x02, or 0x42 under DarkOnlyForceBright.
  const int32_t color = CellOf(ACellPalette).Index2;
  const bool bright = color > 7 || FColorUsage == TPxColorUsage::DarkOnlyForceBright;
  SetCellAttr(AScreen, ACellX, ACellY, (color & 7) | (bright ? BrightBit : 0));
}

int32_t TPxSpectrumSpectraColor4xNx15x2Image::PaletteListCount() {
  return 4;
}

std::unique_ptr<TPxCellPaletteList> TPxSpectrumSpectraColor4xNx15x2Image::CreatePaletteListByIndex(int32_t AIndex) {
  // Bit 1 of the index is the paper's brightness and bit 0 the ink's: list 2 has bright paper with
  // dark ink.
  return std::make_unique<TPxSpectrumSpectraColor4xNx15x2PaletteList>(*Palette, (AIndex & 2) != 0, (AIndex & 1) != 0,
                                                                      UseAsGrayPalette);
}

void TPxSpectrumSpectraColor4xNx15x2Image::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                                               TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // Ink above paper, the reverse of the 8-pixel images, as Halves15 expects: paper 1 and ink 10
  // become 0x0A01.
  SetCellAttr(AScreen, ACellX, ACellY, (cell.Index2 << 8) | cell.Index1);
}

TPxZxSpectrumSpectraColor4x1x15x2Image::TPxZxSpectrumSpectraColor4x1x15x2Image(const TBitmap32 &ABitmap)
    : TPxSpectrumSpectraColor4xNx15x2Image(4, 2, ABitmap) {
  SetCellRows(SplitGridTops());
}

int32_t TPxZxSpectrumSpectraColor4x1x64x2Image::PaletteListCount() {
  // Neighbours have a byte each here and share no bright bit, so they need not agree on a list and
  // one is enough.
  return 1;
}

std::unique_ptr<TPxCellPaletteList> TPxZxSpectrumSpectraColor4x1x64x2Image::CreatePaletteListByIndex(int32_t) {
  if (UseAsGrayPalette)
    return std::make_unique<TPxZxSpectrumSpectraHalf64GrayS2PaletteList>(*Palette);
  return std::make_unique<TPxZxSpectrumSpectraHalf64ColorS2PaletteList>(*Palette);
}

void TPxZxSpectrumSpectraColor4x1x64x2Image::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                                                 TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // Index1 is black in both Half64 lists, and Half64 keeps only the low six bits, the ink.
  SetCellAttr(AScreen, ACellX, ACellY, (cell.Index1 << 8) | cell.Index2);
}

std::unique_ptr<TPxBitmap> TPxZxSpectrumSpectraColor4x1x64x2Image::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap8>(Width(), Height(), Palette);
}

TPxCellPaletteList *TPxZxSpectrumSpectraColor4xNx64x2Image::CreatePaletteList() {
  if (UseAsGrayPalette)
    return new TPxZxSpectrumSpectraHalf64GrayS2PaletteList(*Palette);
  return new TPxZxSpectrumSpectraHalf64ColorS2PaletteList(*Palette);
}

void TPxZxSpectrumSpectraColor4xNx64x2Image::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                                                 TPxCellPalette *ACellPalette) {
  SetCellAttr(AScreen, ACellX, ACellY, CellOf(ACellPalette).Index2);
}

std::unique_ptr<TPxCellImage> CreateSpectraCellImage(TPxPaletteType APaletteType, int32_t ACellWidth,
                                                     int32_t ACellHeight, const TBitmap32 &ABitmap) {
  if ((ACellWidth != 8 && ACellWidth != 4) ||
      (ACellHeight != 8 && ACellHeight != 4 && ACellHeight != 2 && ACellHeight != 1))
    RaiseInternalError();
  // One-line cells need an image of their own only with two bytes per cell, where the bottom third
  // has 2-line rows; the single byte types take a plain height of 1.
  const bool lineCells = ACellHeight == 1;
  if (ACellWidth == 8) {
    switch (APaletteType) {
    case ptColored15x1: return std::make_unique<TPxSpectrumZxColorImage>(8, ACellHeight, ABitmap);
    case ptColored15x2:
      if (lineCells)
        return std::make_unique<TPxZxSpectrumSpectraColor8x1x15x2Image>(ABitmap);
      return std::make_unique<TPxZxSpectrumSpectraColor15Image>(8, ACellHeight, ABitmap);
    case ptColored64x1: return std::make_unique<TPxZxSpectrumSpectraColor64x1Image>(8, ACellHeight, ABitmap);
    case ptColored64x2:
      if (lineCells)
        return std::make_unique<TPxZxSpectrumSpectraColor8x1x64x2Image>(ABitmap);
      return std::make_unique<TPxZxSpectrumSpectraColor64x2Image>(8, ACellHeight, ABitmap);
    default: RaiseInternalError();
    }
  }
  switch (APaletteType) {
  case ptColored15x1: return std::make_unique<TPxSpectrumSpectraColor4xNx15x1Image>(4, ACellHeight, ABitmap);
  case ptColored15x2:
    if (lineCells)
      return std::make_unique<TPxZxSpectrumSpectraColor4x1x15x2Image>(ABitmap);
    return std::make_unique<TPxSpectrumSpectraColor4xNx15x2Image>(4, ACellHeight, ABitmap);
  case ptColored64x2:
    if (lineCells)
      return std::make_unique<TPxZxSpectrumSpectraColor4x1x64x2Image>(ABitmap);
    return std::make_unique<TPxZxSpectrumSpectraColor4xNx64x2Image>(4, ACellHeight, ABitmap);
  // ptColored64x1 ends here as well, as the screen has no packing for it in 4-pixel cells.
  default: RaiseInternalError();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

constexpr std::string_view SpectraPlatformName = "ZX Spectrum Spectra";

// The attribute values of "Black/white", where the pixel bits alone draw the picture: the planes' fixed
// bytes (-1: left as filled) and the values the screen receives for dark and light pixels (0 sets the
// bit); with AInvert the preview's pixels are turned over afterwards, so it still shows dark as black.
struct TBlackWhiteAttributes {
  int32_t First, Second;
  int32_t Dark, Light;
  bool Invert;
};

// Each entry makes one of the mode's two pixel colours black and the other white. Where the ink is
// black, dark pixels set the bit; where clear pixels are black, light pixels have to set it and
// the preview is turned over.
TBlackWhiteAttributes BlackWhiteAttributes(TPxPaletteType AType, bool AFourPixelCells) {
  if (!AFourPixelCells) {
    switch (AType) {
    case ptColored15x1: return {0x78, -1, 0, 1, false}; // black ink on bright white paper
    // The first plane holds black ink, the second bright white paper: colour 7 with bit 6.
    case ptColored15x2: return {0x00, 0x47, 0, 1, false};
    case ptColored64x1: return {0x3F, -1, 1, 0, true}; // white ink on black paper
    case ptColored64x2: return {0x00, 0x3F, 0, 1, false};
    default: return {-1, -1, 0, 1, false};
    }
  }
  switch (AType) {
  case ptColored15x1: return {0x7F, -1, 1, 0, true}; // bright white where the bit is set, black elsewhere
  // 0x7F has colour 7 in both halves and the bright bit, so either cell of the byte gets bright
  // white paper under black ink.
  case ptColored15x2: return {0x00, 0x7F, 0, 1, false};
  // Each plane holds ink 63 for one of the two cells.
  case ptColored64x2: return {0x3F, 0x3F, 1, 0, true};
  default: return {-1, -1, 0, 1, false};
  }
}

std::unique_ptr<TPxBitmap> ConvertBlackWhite(TPxCancel ACancel, const TBitmap32 &ASource,
                                             TPxDestEngineOptions &AOptions, TPxStreamList &AStreams,
                                             int32_t ACellWidth, int32_t ACellHeight) {
  const TPxPaletteType type = AOptions.PaletteType();
  const bool four = ACellWidth == 4;
  const uint8_t mode = SpectraModeByte(type, ACellHeight, four);
  // The stream gets its full size at once, because the trailer goes into its last three bytes and
  // the screen writes in place.
  TPxStream &stream = AStreams.AddFilled("bin", SpectraFileSize(mode), 0xFF);
  WriteSpectraTrailer(stream, type, ACellHeight, four);
  const TBlackWhiteAttributes bw = BlackWhiteAttributes(type, four);
  uint8_t *data = stream.Memory();
  // 32 bytes make a row for either cell width, as two 4-pixel cells share the attribute bytes of
  // their 8 pixels.
  for (int32_t row = 0; row < SpectraCellRows(mode); ++row) {
    uint8_t *first = data + SpectraPlaneAddress(mode, row);
    if (bw.First >= 0)
      std::memset(first, bw.First, 32);
    // In a single byte mode the plane offset is 0, and the second value would overwrite the first
    // plane.
    if (bw.Second >= 0 && (mode & SpectraModeDoubleByte))
      std::memset(first + SpectraSecondPlaneOffset(mode, row), bw.Second, 32);
  }
  TPxImage image(ASource);
  TPxZxSpectrumBWScreen screen(data);
  std::unique_ptr<TPxBitmap> preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, bw.Dark, bw.Light);
  if (bw.Invert)
    static_cast<TPxBitmap1 &>(*preview).InvertPixels();
  return preview;
}

std::unique_ptr<TPxBitmap> ConvertSpectra(TPxCancel ACancel, const TBitmap32 &ASource, TPxDestEngineOptions &AOptions,
                                          TPxDestProgress &AProgress, std::unique_ptr<TPxStreamList> &AStreams,
                                          int32_t ACellWidth, int32_t ACellHeight) {
  // The screens do no bounds checks: a picture of another size would write past them.
  if (ASource.Width() != SpectraWidth || ASource.Height() != SpectraHeight)
    RaiseInternalError();
  // AStreams is replaced only after the size check, so a refused picture leaves the caller's list
  // as it was.
  AStreams = std::make_unique<TPxStreamList>();
  if (AOptions.PaletteMode() == TPxPaletteMode::BlackWhite)
    return ConvertBlackWhite(ACancel, ASource, AOptions, *AStreams, ACellWidth, ACellHeight);
  const TPxPaletteType type = AOptions.PaletteType();
  switch (type) {
  case ptColored15x1: AOptions.BuildLinearZxPalette(); break;
  case ptColored15x2:
    // Double bytes keep each colour's own bright bit: the dark-only usages, which the panel offers only
    // for one byte, would darken the picture and brighten the preview beyond what the file shows.
    AOptions.SetColorUsage(TPxColorUsage::DarkAndBright);
    AOptions.BuildLinearZxPalette();
    break;
  case ptColored64x1:
  case ptColored64x2:
    AOptions.SetColorUsage(TPxColorUsage::DarkAndBright);
    AOptions.BuildRGB64Palette();
    break;
  default: RaiseInternalError();
  }
  std::unique_ptr<TPxCellImage> image = CreateSpectraCellImage(type, ACellWidth, ACellHeight, ASource);
  const bool four = ACellWidth == 4;
  // Image and mode come from the same type and cell size; if they differed, the number the image
  // packs would not fit the packing the screen unpacks.
  const uint8_t mode = SpectraModeByte(type, ACellHeight, four);
  TPxStream &stream = AStreams->AddFilled("bin", SpectraFileSize(mode), 0xFF);
  WriteSpectraTrailer(stream, type, ACellHeight, four);
  TPxZxSpectrumSpectraColorScreen screen(stream.Memory(), mode);
  const bool gray = AOptions.PaletteMode() == TPxPaletteMode::Gray;
  // Gray needs both brightness groups: with 16 colours it is black, dark white and bright white
  // that make the three greys. The 15x1 image reads the colour usage in Convert, so setting it
  // after the image is made is early enough.
  if (gray) {
    AOptions.SetUseAsGrayPalette(true);
    AOptions.SetColorUsage(TPxColorUsage::DarkAndBright);
  }
  std::unique_ptr<TPxBitmap> preview = image->Convert(ACancel, AOptions, &AProgress, &screen);
  // The grey palettes follow the conversion, because the cells are chosen over the palette built
  // above.
  if (gray) {
    if (type == ptColored15x1 || type == ptColored15x2)
      AOptions.BuildThreeGrayPalette();
    else
      AOptions.BuildFourGrayPalette();
  }
  // The serpentine scan leaves the direction of the last cell row in the preview.
  preview->SetMirror(false);
  return preview;
}

// One mode: cells ACellWidth x ACellHeight, options TOptions.
template <class TOptions> class TPxZxSpectrumSpectraEngine final : public TPxDestEngineClass {
public:
  // The cell size given here drives the conversion, so TOptions must report the same one.
  // AModeName is kept as a view and needs text that outlives the engine, such as a literal.
  TPxZxSpectrumSpectraEngine(std::string_view AModeName, int32_t ACellWidth, int32_t ACellHeight)
      : FModeName(AModeName), FCellWidth(ACellWidth), FCellHeight(ACellHeight) {}
  std::string_view PlatformName() const override { return SpectraPlatformName; }
  std::string_view ModeName() const override { return FModeName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TOptions>(); }
  // Position without a ratio choice; the Spectra palette types ("64 colors (single byte)" for 8-pixel
  // cells only) with "Black/white", "Gray" and "Сolor"; colour usage; dithering without the block limits
  // but with the cell method.
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    // The 64-colour single byte type is withheld from 4-pixel cells because CreateSpectraCellImage
    // refuses it.
    ABuilder.AddSpectraPaletteControls(FCellWidth == 8, PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                                            PxPaletteModeBit(TPxPaletteMode::Gray) |
                                                            PxPaletteModeBit(TPxPaletteMode::Color));
    ABuilder.AddColorUsageControls(true);
    ABuilder.AddDitheringControls(false, true);
  }
  // The colour usage is offered only for "15 colors (single byte)" in "Сolor".
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    // For the other types and for Gray ConvertSpectra sets DarkAndBright itself, which would
    // override a choice made here.
    if (AControls.HasControl(TPxPanelControl::ColorUsageCombo))
      AControls.SetControlEnabled(TPxPanelControl::ColorUsageCombo, AOptions.PaletteMode() == TPxPaletteMode::Color &&
                                                                        AOptions.PaletteType() == ptColored15x1);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    return ConvertSpectra(ACancel, ASource, AOptions, AProgress, AStreams, FCellWidth, FCellHeight);
  }

private:
  std::string_view FModeName;
  int32_t FCellWidth, FCellHeight;
};

const TPxZxSpectrumSpectraEngine<TPxZxSpectrumSpectra8x1EngineOptions> Spectra8x1Engine("256x192 (8x1)", 8, 1);
const TPxZxSpectrumSpectraEngine<TPxZxSpectrumSpectra8x2EngineOptions> Spectra8x2Engine("256x192 (8x2)", 8, 2);
const TPxZxSpectrumSpectraEngine<TPxZxSpectrumSpectra8x4EngineOptions> Spectra8x4Engine("256x192 (8x4)", 8, 4);
const TPxZxSpectrumSpectraEngine<TPxZxSpectrumSpectra8x8EngineOptions> Spectra8x8Engine("256x192 (8x8)", 8, 8);
const TPxZxSpectrumSpectraEngine<TPxZxSpectrumSpectra4x1EngineOptions> Spectra4x1Engine("256x192 (4x1)", 4, 1);
const TPxZxSpectrumSpectraEngine<TPxZxSpectrumSpectra4x2EngineOptions> Spectra4x2Engine("256x192 (4x2)", 4, 2);
const TPxZxSpectrumSpectraEngine<TPxZxSpectrumSpectra4x4EngineOptions> Spectra4x4Engine("256x192 (4x4)", 4, 4);
const TPxZxSpectrumSpectraEngine<TPxZxSpectrumSpectra4x8EngineOptions> Spectra4x8Engine("256x192 (4x8)", 4, 8);

} // namespace

// The engines handed over live at namespace scope and so as long as the program. Cell width 8
// comes before 4, and within each width the height rises from 1 to 8.
void RegisterPlatformZxSpectrumSpectra(TPxDestEngineList &AList) {
  for (const TPxDestEngineClass *engine : std::initializer_list<const TPxDestEngineClass *>{
           &Spectra8x1Engine, &Spectra8x2Engine, &Spectra8x4Engine, &Spectra8x8Engine, &Spectra4x1Engine,
           &Spectra4x2Engine, &Spectra4x4Engine, &Spectra4x8Engine})
    AList.AddEngine(*engine);
}
