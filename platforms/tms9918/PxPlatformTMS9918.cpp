/*
 * Lays pixels and colour numbers into the tables of the TMS9918A and drives the 8 x 1 cell
 * conversion that fills them. An image class supplies the list of candidate colour pairs; a cell's
 * pair then becomes a colour byte and its pixels become pattern bits, both placed through a screen
 * laid over the caller's tables. Index1 stands for 0 bits and Index2 for 1 bits in the colour byte
 * and the preview alike, and the two must keep agreeing.
 */
#include "PxPlatformTMS9918.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"

// ---- Screens ----

namespace {

// Bit 0 is the leftmost pixel: ABit 3 gives mask 0x10. The other seven bits are kept, so pixels
// may be written in any order.
void SetBit(uint8_t &AByte, int32_t ABit, bool AValue) {
  const auto mask = static_cast<uint8_t>(0x80 >> ABit);
  AByte = AValue ? static_cast<uint8_t>(AByte | mask) : static_cast<uint8_t>(AByte & ~mask);
}

// The neighbour's nibble survives: byte 0x5A with x = 3 and value 7 becomes 0x57. Only the low
// four bits of AValue count, so 16 is stored as 0.
void SetNibble(uint8_t &AByte, int32_t x, int32_t AValue) {
  if (x % 2 == 0)
    AByte = static_cast<uint8_t>((AByte & 0x0F) | (AValue << 4));
  else
    AByte = static_cast<uint8_t>((AByte & 0xF0) | (AValue & 0x0F));
}

} // namespace

TPxTiBWScreen::TPxTiBWScreen(uint8_t *APattern) : TPxScreen1(TmsWidth, TmsHeight, APattern) {}

int32_t TPxTiBWScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  // For x = 10, y = 9 the byte is 256 + 8 + 1 = 265 and the shift is 5. Mirroring comes first
  // because both byte and bit depend on x.
  return ((FBits[TmsGraphics2Byte(x / 8, y)] >> (7 - x % 8)) & 1) == 0 ? 1 : 0;
}

void TPxTiBWScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  SetBit(FBits[TmsGraphics2Byte(x / 8, y)], x % 8, color == 0);
}

TPxTiColorScreen::TPxTiColorScreen(uint8_t *APattern, uint8_t *AColors)
    : TPxCellScreen(TmsWidth, TmsHeight, APattern), FColors(AColors) {}

int32_t TPxTiColorScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return (FBits[TmsGraphics2Byte(x / 8, y)] >> (7 - x % 8)) & 1;
}

void TPxTiColorScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  SetBit(FBits[TmsGraphics2Byte(x / 8, y)], x % 8, color != 0);
}

int32_t TPxTiColorScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  // Mirrored here in cell units, which matches the pixels: (255 - x) / 8 equals 31 - x / 8. cellY
  // is a pixel line, so a colour byte has the same offset as its pattern byte.
  if (FMirror)
    cellX = TmsWidth / 8 - 1 - cellX;
  return FColors[TmsGraphics2Byte(cellX, cellY)];
}

void TPxTiColorScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  if (FMirror)
    cellX = TmsWidth / 8 - 1 - cellX;
  FColors[TmsGraphics2Byte(cellX, cellY)] = static_cast<uint8_t>(attr);
}

TPxTi9918A64Screen::TPxTi9918A64Screen(uint8_t *ATable, int32_t AHeight, int32_t AValueOffset)
    : TPxScreen4(TmsMulticolorWidth, AHeight, ATable), FValueOffset(AValueOffset) {}

int32_t TPxTi9918A64Screen::GetPixel(int32_t, int32_t) const {
  return 0;
}

void TPxTi9918A64Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  // With offset 1 the values must stay within 0..14; 15 would become 16 and be stored as 0,
  // transparent.
  SetNibble(FBits[TmsNibbleByte(x, y)], x, color + FValueOffset);
}

TPxTi9918A6448GigaScreen::TPxTi9918A6448GigaScreen(uint8_t *AFirst, uint8_t *ASecond)
    : TPxScreen4(TmsMulticolorWidth, TmsMulticolorHeight, AFirst), FSecond(ASecond) {}

int32_t TPxTi9918A6448GigaScreen::GetPixel(int32_t, int32_t) const {
  return 0;
}

void TPxTi9918A6448GigaScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  const int32_t at = TmsNibbleByte(x, y);
  // Value 47 = 3 x 15 + 2 gives nibbles 4 and 3. The highest valid value is 224, which gives 15 in
  // both tables.
  SetNibble(FBits[at], x, color / 15 + 1);
  SetNibble(FSecond[at], x, color % 15 + 1);
}

// ---- Candidate lists ----

TPxTiColorPaletteList::TPxTiColorPaletteList(TPxPalette256 &APalette, bool AWithSingle) {
  // Starting at 1 keeps transparent out. This makes 105 pairs, and 15 one-colour cells more when
  // wanted; the helper's last flag has the opposite sense of AWithSingle.
  PxAddCellSinglesAndPairs(*this, APalette, 1, 15, !AWithSingle);
}

TPxTiGrayPaletteList::TPxTiGrayPaletteList(TPxPalette256 &APalette, bool AWithSingle) {
  PxAddCellSinglesAndPairs(*this, APalette, std::vector<int32_t>{1, 14, 15}, !AWithSingle);
}

TPxTiColorPaletteListEx::TPxTiColorPaletteListEx(TPxPalette256 &APalette, TPxPalette256 *AFixed, bool AWithSingle) {
  std::vector<int32_t> colors;
  for (int32_t i = 0; i < APalette.GetCount(); ++i)
    colors.push_back(AFixed ? AFixed->ExactIndexOfStdRGB(APalette.GetStdRGB(i)) : i);
  // Indices and palette switch together: with AFixed the list holds positions in AFixed, which
  // would name other colours in APalette.
  PxAddCellSinglesAndPairs(*this, AFixed ? *AFixed : APalette, colors, !AWithSingle);
}

// ---- Cell image ----

namespace {

// The cast is unchecked. An image whose palette list holds another cell type must also override
// the methods that come through here.
TPxCellPaperIncPalette &CellOf(TPxCellPalette *ACellPalette) {
  return *static_cast<TPxCellPaperIncPalette *>(ACellPalette);
}

} // namespace

TPxCellPaletteList *TPxTi9918AImage::CreatePaletteList() {
  const bool withSingle = CellMethod == TPxCellMethod::V1;
  if (GrayList)
    return new TPxTiGrayPaletteList(*Palette, withSingle);
  return new TPxTiColorPaletteList(*Palette, withSingle);
}

void TPxTi9918AImage::PutColorByte(TPxData *AScreen, int32_t ACellX, int32_t ACellY, int32_t AFirst, int32_t ASecond) {
  // Without a screen only the preview is made. The pair (4, 15) gives 0xF4; AFirst above 15 would
  // spill into the other colour's nibble.
  if (AScreen)
    static_cast<TPxCellScreen *>(AScreen)->SetAttr(ACellX, ACellY, (ASecond << 4) | AFirst);
}

void TPxTi9918AImage::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                          TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  PutColorByte(AScreen, ACellX, ACellY, cell.Index1, cell.Index2);
}

void TPxTi9918AImage::PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                                      int32_t AColorIndex) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // Must follow the pattern bit: index 1 sets it and therefore shows Index2.
  APreview->SetPixel(X, Y, AColorIndex == 1 ? cell.Index2 : cell.Index1);
}

void TPxTi9918AImage::PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *, int32_t AColorIndex) {
  if (AScreen)
    AScreen->SetPixel(X, Y, AColorIndex);
}

std::unique_ptr<TPxBitmap> TPxTi9918AImage::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap4>(Width(), Height(), Palette);
}

TPxCellPaletteList *TPxTiColorImageEx::CreatePaletteList() {
  return new TPxTiColorPaletteListEx(*Palette, UseFixedPalette ? FixedPalette : nullptr,
                                     CellMethod == TPxCellMethod::V1);
}

void TPxTiColorImageEx::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                            TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = CellOf(ACellPalette);
  // The shift applies to the colour byte alone, since the preview needs plain palette indices.
  // With PlusOne no index may exceed 14, as 15 would become 16 and overflow its nibble.
  const int32_t plus = PlusOne ? 1 : 0;
  PutColorByte(AScreen, ACellX, ACellY, cell.Index1 + plus, cell.Index2 + plus);
}

std::unique_ptr<TPxBitmap> TPxTiColorImageEx::CreatePreviewBitmap() {
  // Must pick the same palette as CreatePaletteList, because the cell indices refer to it;
  // UseFixedPalette therefore requires FixedPalette to be set.
  return std::make_unique<TPxBitmap4>(Width(), Height(), UseFixedPalette ? FixedPalette : Palette);
}
