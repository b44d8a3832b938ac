/*
 * Converts a picture to a ULAplus screen with 8x8 or 8x1 attribute cells and appends the palette
 * registers to the same stream. The working palette in the options is laid out as CLUTs of 8 paper
 * and 8 ink colours, and a colour's position there decides its CLUT and its paper or ink role.
 * Convert prepares the image, then either arranges at most 17 colours in a fixed layout or builds
 * a quantised palette. The cell conversion needs that layout finished first, and the palette bytes
 * are written from it last.
 */
#include "PxSavePlatformZxSpectrumUlaPlus.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformTimex.h"
#include "PxPlatformZxSpectrumUlaPlus.h"
#include "PxProgress.h"
#include "PxSavePlatformZxSpectrumUlaPlusQuantization.h"
#include "PxStreams.h"
#include "SysUtils.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The modes that lay at most 17 colours out instead of quantising cell pairs.
bool IsReducedMode(TPxPaletteMode AMode) {
  return AMode == TPxPaletteMode::Gray || AMode == TPxPaletteMode::Color17 || AMode == TPxPaletteMode::Custom;
}

constexpr int32_t ColorsPerHalf = 8;
// Entries 0 to 7 of a CLUT are paper and 8 to 15 are ink, so position / 16 is the CLUT and
// position % 8 the colour within its half.
constexpr int32_t ColorsPerClut = 16;
// The largest set for which the layout of ArrangePalette17 still has a CLUT for each pair of
// different colours.
constexpr int32_t MaxReducedColors = 17;

TPxCellPaperIncPalette &PaperInk(TPxCellPalette *ACellPalette) {
  return *static_cast<TPxCellPaperIncPalette *>(ACellPalette);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Options

void TPxULAPlusEngineOptions::Create() {
  // The base defaults come first, so that the values below replace them.
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptV11);
  SetPaletteMode(TPxPaletteMode::Color17);
  SetErrorDiffusion(80);
}

void TPxULAPlusEngineOptions::DoUpdatePalette() {
  // With type ptV11Gray the plain fill is used even in grey mode; the separate grey palette is
  // built just for the other types.
  if (PaletteMode() == TPxPaletteMode::Gray && PaletteType() != ptV11Gray)
    BuildUlaPlusGrayPalette(GetPalette(), PaletteType());
  else
    FillUlaPlusPalette(GetPalette(), PaletteType());
  // The reduced modes get the full palette of the type as master palette; in the other modes it is
  // emptied.
  if (IsReducedMode(PaletteMode()))
    FillUlaPlusPalette(GetMasterPalette256(), PaletteType());
  else
    GetMasterPalette256().Clear();
}

int32_t TPxULAPlusTimexEngineOptions::GetCellHeight() const {
  return 1;
}

void TPxULAPlusTimexEngineOptions::Create() {
  // The inherited defaults are set first and then overridden for cells one line high.
  TPxULAPlusEngineOptions::Create();
  SetLimitErrorInsideBlock(false);
  SetLimitErrorAtBlockBoundary(false);
  SetDitherMethod(static_cast<TPxDitherMethod>(2));
}

// ---------------------------------------------------------------------------------------------------------
// Screens

void TPxULAPlusScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  // With mapping on, the caller passes palette positions instead of bits. The first colour becomes
  // paper (0) and the second ink (1), or the reverse when swapped. With first 27, second 19 and
  // swap set, 27 writes 1 and 19 writes 0. Another position raises an error, as it has no bit to
  // stand for it.
  if (FMapping) {
    if (color == FFirst)
      color = FSwap ? 1 : 0;
    else if (color == FSecond)
      color = FSwap ? 0 : 1;
    else
      throw EOSError(87);
  }
  TPxZxSpectrumColorScreen::SetPixel(x, y, color);
}

void TPxULAPlusScreen::SetMapping(bool AOn, bool ASwap, int32_t AFirst, int32_t ASecond) {
  // The mapping stays in force for later SetPixel calls until it is set again.
  FMapping = AOn;
  FSwap = ASwap;
  FFirst = AFirst;
  FSecond = ASecond;
}

int32_t TPxULAPlusExtendedScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  // With the mirror flag set, columns count from the right, so cell 0 is column 31. SetAttr has to
  // use the same address rule, or an attribute would be read back from another cell.
  return FBits[TimexHiColorAttrAddress(cellY, FMirror ? 31 - cellX : cellX)];
}

void TPxULAPlusExtendedScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  FBits[TimexHiColorAttrAddress(cellY, FMirror ? 31 - cellX : cellX)] = static_cast<uint8_t>(attr);
}

// ---------------------------------------------------------------------------------------------------------
// Candidates and the final cell conversion

TPxULAPlusPalette64List::TPxULAPlusPalette64List(TPxPalette256 &APalette, TPxPalette256 *AGrayPalette) {
  // Builds the candidates a cell may choose from: one single-colour entry per distinct colour,
  // then the paper/ink pairs inside each CLUT. Both groups skip positions past the end of the
  // palette, excluded placeholders and, when a grey palette is given, colours that are not in it.
  const int32_t count = APalette.GetCount();
  const auto admitted = [&](int32_t AIndex) {
    if (AIndex >= count || std::as_const(APalette).GetPColor(AIndex)->Excluded)
      return false;
    return !AGrayPalette || AGrayPalette->IndexOfStdRGB(APalette.GetStdRGB(AIndex)) >= 0;
  };
  std::vector<TPxStdRGBColor> singles;
  for (int32_t i = 0; i < count; ++i) {
    if (!admitted(i))
      continue;
    const TPxStdRGBColor color = APalette.GetStdRGB(i);
    // The layout may repeat a colour at several positions; only the first one becomes a
    // single-colour candidate.
    if (std::find(singles.begin(), singles.end(), color) != singles.end())
      continue;
    singles.push_back(color);
    // The position fixes the role: 5 is a paper entry, while 13 is an ink entry. The second index
    // of a single is -1 and must not be used as a colour.
    const bool paper = i % ColorsPerClut < ColorsPerHalf;
    Add(std::make_unique<TPxCellPaperIncPalette>(APalette, i, -1, true, paper ? 1 : 0));
  }
  // Paper and ink are taken from the same CLUT because an attribute has room for one CLUT number.
  // That gives at most 4 x 8 x 8 = 256 pairs.
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t p = 0; p < ColorsPerHalf; ++p)
      for (int32_t q = 0; q < ColorsPerHalf; ++q) {
        const int32_t paper = ColorsPerClut * k + p, ink = ColorsPerClut * k + ColorsPerHalf + q;
        if (admitted(paper) && admitted(ink))
          Add(std::make_unique<TPxCellPaperIncPalette>(APalette, paper, ink));
      }
}

std::unique_ptr<TPxBitmap> TPxULAPlusImage::ConvertGray(const std::atomic<uint8_t> *ACancel,
                                                        TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress,
                                                        TPxData *AScreen) {
  AOptions.SetUseAsGrayPalette(true);
  return Convert(ACancel, AOptions, AProgress, AScreen);
}

std::unique_ptr<TPxBitmap> TPxULAPlusImage::ConvertTwoColors(const std::atomic<uint8_t> *ACancel,
                                                             TPxDestEngineOptions &AOptions, TPxULAPlusScreen &AScreen,
                                                             int32_t ADark, int32_t ALight, bool ASwap) {
  // The mapping must be on before the conversion, which works with palette positions while the
  // screen stores bits. Cell attributes are not set here; FillPairAttributes has to write them
  // beforehand.
  AScreen.SetMapping(true, ASwap, ADark, ALight);
  return ConvertToTwoColors(ACancel, AOptions, &AScreen, &AOptions.GetPalette(), ADark, ALight);
}

void TPxULAPlusImage::BeforeConvert() {
  // The fit reads the working palette, so the palette has to be laid out before the conversion
  // starts.
  FitLuminanceToPalette(*Palette);
}

TPxCellPaletteList *TPxULAPlusImage::CreatePaletteList() {
  if (UseAsGrayPalette && PaletteType != ptV11Gray) {
    // A local is enough, because the list consults the grey palette only while its constructor
    // runs. The candidates themselves refer to positions in the working palette.
    TPxPalette256 grey;
    BuildUlaPlusGrayPalette(grey, PaletteType);
    return new TPxULAPlusPalette64List(*Palette, &grey);
  }
  return new TPxULAPlusPalette64List(*Palette);
}

void TPxULAPlusImage::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                          TPxCellPalette *ACellPalette) {
  const TPxCellPaperIncPalette &cell = PaperInk(ACellPalette);
  // Positions 35 and 44 both lie in CLUT 2, with paper 3 and ink 4, so the attribute is (2 << 6) |
  // (3 << 3) | 4 = 0x9C.
  const int32_t clut = cell.Index1 / ColorsPerClut;
  int32_t paper = 0, ink = 0;
  if (!cell.SingleColor) {
    // A pair across two CLUTs cannot be put in one attribute, so it raises an error even when
    // there is no screen to write to.
    if (cell.Index2 / ColorsPerClut != clut)
      throw EOSError(87);
    paper = cell.Index1 % ColorsPerHalf;
    ink = cell.Index2 % ColorsPerHalf;
  } else if (cell.PaperInc) {
    // The unused half stays 0. It does not show, because PutScreenPixel gives each pixel of a
    // single-colour cell the bit of the used half.
    paper = cell.Index1 % ColorsPerHalf;
  } else {
    ink = cell.Index1 % ColorsPerHalf;
  }
  if (AScreen)
    static_cast<TPxCellScreen *>(AScreen)->SetAttr(ACellX, ACellY, (clut << 6) | (paper << 3) | ink);
}

void TPxULAPlusImage::PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                                      int32_t AColorIndex) {
  const TPxCellPaperIncPalette &cell = PaperInk(ACellPalette);
  // A single-colour cell ignores the colour index, since its second index is -1.
  APreview->SetPixel(X, Y, (cell.SingleColor || AColorIndex == 0) ? cell.Index1 : cell.Index2);
}

void TPxULAPlusImage::PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                                     int32_t AColorIndex) {
  const TPxCellPaperIncPalette &cell = PaperInk(ACellPalette);
  // A single colour writes the bit of the half it lives in, matching the attribute from
  // EncodeCellAttribute.
  if (AScreen)
    AScreen->SetPixel(X, Y, cell.SingleColor ? (cell.PaperInc ? 0 : 1) : AColorIndex);
}

void TPxULAPlusImage::ReportProgress(TPxDestProgress *AProgress, int32_t ATotal, int32_t ADone) {
  // After a palette-building pass the conversion reports only the last third: with a total of 24
  // it runs from 48 to 72 out of 72.
  if (AfterCountingPass)
    AProgress->SetProgress(3 * ATotal, ADone + 2 * ATotal);
  else
    AProgress->SetProgress(ATotal, ADone);
}

std::unique_ptr<TPxBitmap> TPxULAPlusImage::CreatePreviewBitmap() {
  // Positions go up to 63, which a 4-bit bitmap could not hold.
  return std::make_unique<TPxBitmap8>(Width(), Height(), Palette);
}

// ---------------------------------------------------------------------------------------------------------
// The 17-colour layout and the palette bytes

void ArrangePalette17(TPxPalette256 &APalette) {
  // Spreads up to 17 colours so that each pair of different colours a < b shares a CLUT, with a as
  // paper and b as ink. CLUT 0 holds papers 0-7 and inks 1-8, CLUT 1 papers 0-7 and inks 9-16,
  // CLUT 2 papers 8-15 and inks 9-16. Colours 3 and 12 meet in CLUT 1, 10 and 12 in CLUT 2. More
  // than 17 colours raise an error.
  const int32_t count = APalette.GetCount();
  if (count > MaxReducedColors)
    throw EOSError(87);
  // The colours are copied out first, because the palette is cleared and refilled from them.
  std::vector<TPxColor> colors(std::as_const(APalette).GetPColor(0), std::as_const(APalette).GetPColor(0) + count);
  TPxColor placeholder;
  placeholder.Reset();
  placeholder.InitRGB(0, 0, 0);
  // Excluded entries fill the gaps and keep the positions aligned; the candidate list and the
  // palette bytes both skip them.
  placeholder.Excluded = true;
  APalette.Clear();
  const auto block = [&](int32_t AFirst) {
    for (int32_t i = AFirst; i < AFirst + ColorsPerHalf; ++i)
      APalette.AddColor(i < count ? colors[static_cast<size_t>(i)] : placeholder);
  };
  block(0);
  block(1);
  // Up to 9 colours fit in CLUT 0 alone, so the palette then ends after 16 entries; otherwise it
  // has 48.
  if (count > 9) {
    block(0);
    block(9);
    block(8);
    block(9);
  }
}

void FillPairAttributes(TPxCellScreen &AScreen, int32_t ACellHeight, int32_t &A, int32_t &B, bool &ASwap) {
  // The paper and ink colours each CLUT of the 17-colour layout holds: its first paper and first ink.
  struct TClut {
    int32_t Number, PaperBase, InkBase;
  };
  // These bases must mirror the blocks ArrangePalette17 lays out, or the positions computed below
  // would point at other colours.
  static constexpr TClut Cluts[] = {{0, 0, 1}, {1, 0, 9}, {2, 8, 9}};
  const auto holds = [](int32_t AColor, int32_t ABase) { return AColor >= ABase && AColor < ABase + ColorsPerHalf; };
  // Papers come before inks in the layout, so a pair given in descending order is found only on
  // the swapped try. A colour number outside 0 to 16 matches no CLUT and ends in the error below.
  for (bool swap : {false, true}) {
    const int32_t paper = swap ? B : A, ink = swap ? A : B;
    for (const TClut &clut : Cluts) {
      if (!holds(paper, clut.PaperBase) || !holds(ink, clut.InkBase))
        continue;
      const int32_t p = paper - clut.PaperBase, i = ink - clut.InkBase;
      // Colours 3 and 12 match CLUT 1 with p = 3 and i = 3: the attribute is 0x5B, and the
      // positions are 19 for paper and 27 for ink. Given as 12 and 3, they come back as 27 and 19
      // with the swap flag set.
      const int32_t attr = (clut.Number << 6) | (p << 3) | i;
      const int32_t paperPosition = ColorsPerClut * clut.Number + p;
      const int32_t inkPosition = ColorsPerClut * clut.Number + ColorsPerHalf + i;
      // Each colour keeps its own position, so that the screen's bits and the preview's indices agree.
      ASwap = swap;
      A = swap ? inkPosition : paperPosition;
      B = swap ? paperPosition : inkPosition;
      // The whole screen gets this one attribute: 24 rows of 32 for 8-line cells, 192 rows for
      // 1-line cells.
      for (int32_t row = 0; row < 192 / ACellHeight; ++row)
        for (int32_t column = 0; column < 32; ++column)
          AScreen.SetAttr(column, row, attr);
      return;
    }
  }
  throw EOSError(87);
}

void WriteUlaPlusPaletteBytes(TPxPalette256 &AWorking, TPxPalette256 &AFull, uint8_t *ABytes) {
  // Stores each colour as its index in the full palette, so AFull has to be of the type the
  // working palette was made from. Positions that are excluded or past the end of the working
  // palette keep the byte they had.
  for (int32_t entry = 0; entry < UlaPlusPaletteSize && entry < AWorking.GetCount(); ++entry) {
    if (std::as_const(AWorking).GetPColor(entry)->Excluded)
      continue;
    ABytes[UlaPlusPaletteBytePosition(entry)] =
        static_cast<uint8_t>(AFull.ExactIndexOfStdRGB(AWorking.GetStdRGB(entry)));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Engines

std::string_view TPxULAPlusEngine::PlatformName() const {
  return "ZX Spectrum UlaPlus";
}

std::string_view TPxULAPlusEngine::ModeName() const {
  return "256x192x8 (8x8)";
}

std::unique_ptr<TPxDestEngineOptions> TPxULAPlusEngine::CreateOptions() const {
  return PxCreateOptions<TPxULAPlusEngineOptions>();
}

void TPxULAPlusEngine::DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const {
  ABuilder.AddPositionControls(0);
  ABuilder.AddPaletteSeparator();
  ABuilder.AddCustomPaletteCombo({ptV10, ptV11, ptV11Gray}, AOptions.PaletteType());
  ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color17) |
                                  PxPaletteModeBit(TPxPaletteMode::Color64) | PxPaletteModeBit(TPxPaletteMode::Custom));
  ABuilder.AddResultPalette(16, 16, true);
  // The limit is the one ArrangePalette17 enforces with an error.
  ABuilder.AddFixedPaletteControls(MaxReducedColors, 1);
  ABuilder.AddDitheringControls(false, true);
}

void TPxULAPlusEngine::FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                                         int32_t &) const {
  FillUlaPlusPalette(APalette, AOptions.PaletteType());
}

// The file size, the cell height and the screen class describe one memory layout and have to
// agree: Convert allocates by the first, builds cells by the second and writes through the third
// without bounds checks.
int32_t TPxULAPlusEngine::GetScreenFileSize() const {
  return UlaPlusScreenFileSize;
}

int32_t TPxULAPlusEngine::GetAttrCellHeight() const {
  return 8;
}

std::unique_ptr<TPxULAPlusScreen> TPxULAPlusEngine::CreateScreen(uint8_t *AFileBytes) const {
  return std::make_unique<TPxULAPlusScreen>(AFileBytes);
}

std::string_view TPxULAPlusEngine::GetFileExtension() const {
  return "scr";
}

std::unique_ptr<TPxBitmap> TPxULAPlusEngine::Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *,
                                                     TPxPalette256 *, TPxDestEngineOptions &AOptions,
                                                     TPxDestProgress &AProgress,
                                                     std::unique_ptr<TPxStreamList> &AStreams) const {
  // The list stays local until the end, so a failed conversion leaves the caller's streams as they
  // were.
  auto streams = std::make_unique<TPxStreamList>();
  TPxStream &stream = streams->Add(std::string(GetFileExtension()), GetScreenFileSize());
  const std::unique_ptr<TPxULAPlusScreen> screen = CreateScreen(stream.Memory());
  const TPxPaletteType type = AOptions.PaletteType();
  const TPxPaletteMode mode = AOptions.PaletteMode();
  TPxPalette256 full;
  FillUlaPlusPalette(full, type);

  const int32_t cellHeight = GetAttrCellHeight();
  TPxULAPlusImage image(8, cellHeight, ASource);
  // The screens do no bounds checks: a picture of another size would write past the stream.
  if (image.Width() != screen->Width() || image.Height() != screen->Height())
    RaiseInternalError();
  // Both values are kept because the options are reset just below, while BuildQuantizedPalette
  // still receives them along with the source picture.
  const int32_t lightness = AOptions.LightnessFix(), saturation = AOptions.SaturationFix();
  image.ApplyLightnessSaturation(lightness, saturation);
  // The picture is adjusted once, here: the cell conversions would apply the options' fix again.
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
  image.PaletteType = type;
  image.PaletteMode = mode;
  // The picture is turned grey after the lightness and saturation fix, and before palette building
  // looks at it.
  if (type == ptV11Gray || mode == TPxPaletteMode::Gray)
    image.MakeGray();

  std::unique_ptr<TPxBitmap> preview;
  if (IsReducedMode(mode)) {
    preview = ConvertReduced(ACancel, image, full, AOptions, AProgress, *screen);
  } else {
    BuildQuantizedPalette(ACancel, ASource, image, full, AOptions, &AProgress, lightness, saturation);
    // Set only on this path, so that ReportProgress continues from the palette building instead of
    // starting again at zero.
    image.AfterCountingPass = true;
    // Grey mode went the reduced way, so here the palette type alone decides on a grey conversion.
    preview = type == ptV11Gray ? image.ConvertGray(ACancel, AOptions, &AProgress, screen.get())
                                : image.Convert(ACancel, AOptions, &AProgress, screen.get());
  }
  // The serpentine scan may leave the direction of the last cell row in both.
  preview->SetMirror(false);
  screen->SetMirror(false);
  // The registers fill the end of the stream. They can be written only now, as the branches above
  // decide what the working palette holds.
  WriteUlaPlusPaletteBytes(AOptions.GetPalette(), full, stream.Memory() + GetScreenFileSize() - UlaPlusPaletteSize);
  AStreams = std::move(streams);
  return preview;
}

std::unique_ptr<TPxBitmap> TPxULAPlusEngine::ConvertReduced(TPxCancel ACancel, TPxULAPlusImage &AImage,
                                                            TPxPalette256 &AFull, TPxDestEngineOptions &AOptions,
                                                            TPxDestProgress &AProgress,
                                                            TPxULAPlusScreen &AScreen) const {
  TPxPalette256 &work = AOptions.GetPalette();
  const TPxPaletteType type = AOptions.PaletteType();
  // Grey mode on a colour palette type reduces the greys first. Grey mode with type ptV11Gray
  // takes the general way below, since its full palette is the one to choose from.
  if (AOptions.PaletteMode() == TPxPaletteMode::Gray && type != ptV11Gray) {
    BuildUlaPlusGrayPalette(work, type);
    int32_t dark = 0, light = 0;
    const bool more = PrepareGrayPalette(ACancel, AImage, work, MaxReducedColors, AOptions, dark, light);
    // The prepared colours are taken from the fixed palette and then spread over the CLUTs, which
    // changes their positions.
    work.Assign(&AOptions.GetFixedPalette());
    ArrangePalette17(work);
    if (more)
      return AImage.ConvertGray(ACancel, AOptions, &AProgress, &AScreen);
    bool swap = false;
    // Dark and light still number the colours before the layout. This call turns them into
    // positions in it and writes the attributes, so it has to come between ArrangePalette17 and
    // the two-colour conversion.
    FillPairAttributes(AScreen, GetAttrCellHeight(), dark, light, swap);
    return AImage.ConvertTwoColors(ACancel, AOptions, AScreen, dark, light, swap);
  }
  QuantizePalette(ACancel, AImage, AFull, MaxReducedColors, AOptions);
  // The working palette must hold at most 17 colours by now, or the layout raises an error.
  ArrangePalette17(work);
  if (type == ptV11Gray)
    return AImage.ConvertGray(ACancel, AOptions, &AProgress, &AScreen);
  return AImage.Convert(ACancel, AOptions, &AProgress, &AScreen);
}

std::string_view TPxULAPlusTimexEngine::ModeName() const {
  return "256x192x8 (8x1)";
}

std::unique_ptr<TPxDestEngineOptions> TPxULAPlusTimexEngine::CreateOptions() const {
  return PxCreateOptions<TPxULAPlusTimexEngineOptions>();
}

int32_t TPxULAPlusTimexEngine::GetScreenFileSize() const {
  return UlaPlusHiColorFileSize;
}

int32_t TPxULAPlusTimexEngine::GetAttrCellHeight() const {
  // One attribute row per pixel line, the same height the Timex options report.
  return 1;
}

std::unique_ptr<TPxULAPlusScreen> TPxULAPlusTimexEngine::CreateScreen(uint8_t *AFileBytes) const {
  // The extended screen puts attributes at Timex hi-colour addresses, so it needs the larger file
  // size given above.
  return std::make_unique<TPxULAPlusExtendedScreen>(AFileBytes);
}
