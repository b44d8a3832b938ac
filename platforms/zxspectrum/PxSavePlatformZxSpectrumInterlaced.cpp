/*
 * Converts pictures to 256 x 384 interlaced ZX Spectrum screens: two ordinary screens whose lines
 * alternate, even plane lines lying in the first and odd ones in the second. The v1 engine treats
 * the 384 lines as separate picture rows and gives both screens the same attributes. The v2 engine
 * takes one picture row per pair of lines and makes each pixel a mix of two colours, one from each
 * screen. A v2 cell is dithered, then possibly re-encoded, then possibly has its frames exchanged,
 * and is last drawn to the preview. The frame choice reads the left and upper neighbours back from
 * the screen, so cells must come in scan order.
 */
#include "PxSavePlatformZxSpectrumInterlaced.h"

#include "PxBitmaps.h"
#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformZxSpectrum.h"
#include "PxSavePlatformZxSpectrum.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxSavePlatformZxSpectrumCommonImage.h"
#include "PxStreams.h"
#include "SysUtils.h"

#include <cmath>
#include <cstring>
#include <utility>

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxZxSpectrumInterlacedEngineOptions::GetNativeSize() const {
  return PxMakeSize(256, 384);
}

// A cell is 16 plane lines high because one attribute row covers 8 lines of each of the two
// screens: 384 / 16 gives the 24 attribute rows.
int32_t TPxZxSpectrumInterlacedEngineOptions::GetCellHeight() const {
  return 16;
}

void TPxZxSpectrumInterlacedEngineOptions::DoUpdatePalette() {
  BuildZxModelPalette();
}

// The base class runs first, so the values set here replace whatever it chose.
void TPxZxSpectrumInterlacedEngineOptions::Create() {
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
  SetPixelAspect(17); // "2:1"
}

// Outside a conversion the palette holds the 16 model colours, not the mixes; the engine's Convert
// puts the mix palette in for the duration of its work and then goes back to this one.
void TPxZxSpectrumGigaInterlacedEngineOptions::DoUpdatePalette() {
  BuildZxModelPalette();
}

// No pixel aspect is set here, unlike in the v1 options: the picture has one row for each pair of
// plane lines, and DitherCell writes both lines from it.
void TPxZxSpectrumGigaInterlacedEngineOptions::Create() {
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Color);
  SetMixCalculation(TPxMixCalculation::Linear);
  SetMaxFlickering(100);
  SetErrorDiffusion(90);
}

// ---------------------------------------------------------------------------------------------------------
// Screens

namespace {

// Attribute 71: bright, black paper, white ink.
constexpr uint8_t InterlacedFill = 0x47;
constexpr int32_t ZxColumns = 32;
constexpr int32_t ZxCellRows = 24;

// The leftmost pixel of a byte is its highest bit: x = 10 gives 0x80 >> 2 = 0x20.
constexpr uint8_t BitMask(int32_t x) {
  return static_cast<uint8_t>(0x80 >> (x & 7));
}

// The byte of pixel x (already mirrored) of plane line y.
uint8_t &InterlacedByte(uint8_t *ABits, int32_t x, int32_t y) {
  return ABits[ZxScreenSize * (y & 1) + ZxLineAddress(y >> 1) + (x >> 3)];
}

} // namespace

// The screen works directly in the caller's memory, which must hold ZxInterlacedFileSize bytes and
// outlive it. The fill covers bitmaps as well as attributes, so the bitmaps hold a pattern until
// every pixel is set, while the attributes stay at 71 if nobody calls SetAttr, as in the black and
// white conversion.
TPxZxSpectrumInterlacedScreen::TPxZxSpectrumInterlacedScreen(uint8_t *AMemory) : TPxCellScreen(256, 384, AMemory) {
  FBytesPerLine = ZxColumns;
  std::memset(AMemory, InterlacedFill, ZxInterlacedFileSize);
}

int32_t TPxZxSpectrumInterlacedScreen::GetPixel(int32_t x, int32_t y) const {
  // The byte and the bit mask must both be taken from the mirrored x; using the scan column for
  // one of them would address another pixel.
  x = MirrorX(x);
  return (InterlacedByte(FBits, x, y) & BitMask(x)) ? 1 : 0;
}

void TPxZxSpectrumInterlacedScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &byte = InterlacedByte(FBits, x, y);
  if (color != 0)
    byte |= BitMask(x);
  else
    byte &= static_cast<uint8_t>(~BitMask(x));
}

// Each screen is a bitmap followed by 24 rows of 32 attributes. In a mirrored row the cell column
// is turned round like the pixels, scan column 0 becoming 31, so that an attribute stays with its
// cell. ARow must be 0..23 and is not checked.
uint8_t &TPxZxSpectrumInterlacedScreen::AttributeByte(int32_t AScreen, int32_t cellX, int32_t ARow) const {
  if (FMirror)
    cellX = ZxColumns - 1 - cellX;
  return FBits[ZxScreenSize * AScreen + ZxBitmapSize + ARow * ZxColumns + cellX];
}

// Reading the first screen is enough, because SetAttr writes the same value to both.
int32_t TPxZxSpectrumInterlacedScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  return AttributeByte(0, cellX, cellY);
}

void TPxZxSpectrumInterlacedScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  AttributeByte(0, cellX, cellY) = static_cast<uint8_t>(attr);
  AttributeByte(1, cellX, cellY) = static_cast<uint8_t>(attr);
}

// Here cellY runs over 0..47, the second screen's rows following the first's: cellY = 30 is row 30
// % 24 = 6 of the second screen. Callers therefore reach the other frame of a cell by adding
// ZxCellRows.
int32_t TPxZxSpectrumGigaInterlacedScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  return AttributeByte(cellY / ZxCellRows, cellX, cellY % ZxCellRows);
}

void TPxZxSpectrumGigaInterlacedScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  AttributeByte(cellY / ZxCellRows, cellX, cellY % ZxCellRows) = static_cast<uint8_t>(attr);
}

// ---------------------------------------------------------------------------------------------------------
// Frame order

TPxZxInterlacedCellFeatures ReadZxInterlacedCellFeatures(const TPxZxSpectrumGigaInterlacedScreen &AScreen,
                                                         TPxPalette256 &APure, int32_t ACellX, int32_t ACellY) {
  // Linear grey of paper (index 0) and ink (index 1) for each frame. GetPixel returns 0 or 1, so a
  // pixel's bit serves directly as the second index below.
  double shown[2][2];
  for (int32_t frame = 0; frame < 2; ++frame) {
    int32_t paper, ink;
    ZxAttributeColors(static_cast<uint8_t>(AScreen.GetAttr(ACellX, ACellY + frame * ZxCellRows)), paper, ink);
    shown[frame][0] = APure.GetLinGray(paper);
    shown[frame][1] = APure.GetLinGray(ink);
  }
  TPxZxInterlacedCellFeatures f;
  for (int32_t r = 0; r < 8; ++r) {
    const int32_t line = 16 * ACellY + 2 * r;
    for (int32_t k = 0; k < 8; ++k) {
      const int32_t x = 8 * ACellX + k;
      const double l0 = shown[0][AScreen.GetPixel(x, line)];
      const double l1 = shown[1][AScreen.GetPixel(x, line + 1)];
      // F0 and F1 gather the light of a whole row in each frame; L and R keep the first and last
      // pixel, which touch the side neighbours. T is the cell's topmost line, from frame 0, and B
      // its bottom line, from frame 1, because these are the lines that meet the cells above and
      // below.
      f.F0[r] += l0;
      f.F1[r] += l1;
      if (k == 0) {
        f.L0[r] = l0;
        f.L1[r] = l1;
      }
      if (k == 7) {
        f.R0[r] = l0;
        f.R1[r] = l1;
      }
      if (r == 0)
        f.T[k] = l0;
      if (r == 7)
        f.B[k] = l1;
    }
  }
  return f;
}

namespace {

// Differences below this count as equal, so that rounding in the floating-point sums does not
// decide between two equal arrangements.
constexpr double FeatureTie = 1e-5;

// The sum over the 8 rows of (u[r] + v[r])^2.
double PairSum(const double (&u)[8], const double (&v)[8]) {
  // Squaring the sum makes light gathered in one place cost more than the same light spread out: 8
  // + 8 and 0 + 0 give 256, while 8 + 0 and 0 + 8 give 128.
  double s = 0;
  for (int32_t r = 0; r < 8; ++r)
    s += (u[r] + v[r]) * (u[r] + v[r]);
  return s;
}

// The sum over the four pixels of one parity (AOddC of C's first line, AOddU of U's last line), the j-th of
// each paired: (C.T[p + 2j] + U.B[q + 2j])^2.
double ParitySum(const TPxZxInterlacedCellFeatures &C, bool AOddC, const TPxZxInterlacedCellFeatures &U, bool AOddU) {
  double s = 0;
  for (int32_t j = 0; j < 4; ++j) {
    const double v = C.T[(AOddC ? 1 : 0) + 2 * j] + U.B[(AOddU ? 1 : 0) + 2 * j];
    s += v * v;
  }
  return s;
}

} // namespace

// Returns 2 to exchange the frames of C and 1 to keep them, for a left neighbour N. The dearer
// pairing is the one with bright rows side by side in the same frame: if both cells have 8 in
// every row of frame 0 and 0 in frame 1, same is 2048 and cross 1024, so C is exchanged. On a tie
// only the touching edge pixels are compared, and a second tie gives 2, so this test never answers
// 0.
int32_t PxZxInterlacedHorizontalTest(const TPxZxInterlacedCellFeatures &C, const TPxZxInterlacedCellFeatures &N) {
  const double same = PairSum(C.F0, N.F0) + PairSum(C.F1, N.F1);
  const double cross = PairSum(C.F0, N.F1) + PairSum(C.F1, N.F0);
  if (std::fabs(cross - same) < FeatureTie) {
    const double sameEdge = PairSum(C.L0, N.R0) + PairSum(C.L1, N.R1);
    const double crossEdge = PairSum(C.L0, N.R1) + PairSum(C.L1, N.R0);
    return (std::fabs(crossEdge - sameEdge) < FeatureTie || sameEdge > crossEdge) ? 2 : 1;
  }
  return same > cross ? 2 : 1;
}

// Returns 2 to exchange, 1 to keep and 0 when undecided, for an upper neighbour U. Unlike the
// horizontal test it wants each frame to go on with similar brightness across the seam: with 8 and
// 0 in U's last row and 0 and 8 in C's first, e is 16 and x is 0, so C is exchanged.
int32_t PxZxInterlacedVerticalTest(const TPxZxInterlacedCellFeatures &C, const TPxZxInterlacedCellFeatures &U) {
  const double e = std::fabs(U.F0[7] - C.F0[0]) + std::fabs(U.F1[7] - C.F1[0]);
  const double x = std::fabs(U.F0[7] - C.F1[0]) + std::fabs(U.F1[7] - C.F0[0]);
  if (std::fabs(x - e) < FeatureTie) {
    // On a tie the two plane lines that touch at the seam are compared by column parity. If both
    // are lit with 1 in the odd columns only, same is 4 * 2 * 2 = 16 and cross is 4 + 4 = 8, so
    // lit pixels would stand above each other and the answer is 2.
    const double same = ParitySum(C, true, U, true) + ParitySum(C, false, U, false);
    const double cross = ParitySum(C, true, U, false) + ParitySum(C, false, U, true);
    if (std::fabs(cross - same) < FeatureTie)
      return 0;
    return same > cross ? 2 : 1;
  }
  return e > x ? 2 : 1;
}

// ---------------------------------------------------------------------------------------------------------
// The interlaced two-frame image

TPxZxSpectrumGigaInterlacedScreen &TPxZxSpectrumGigaInterlacedImage::InterlacedScreen(TPxData *AScreen) const {
  // The cast gives null for a null pointer as well as for another kind of screen, so both end in
  // the internal error. The height is compared with twice the picture's because each picture row
  // fills two plane lines.
  auto *screen = dynamic_cast<TPxZxSpectrumGigaInterlacedScreen *>(AScreen);
  // The screen does no bounds checks: a picture of another size would write past it.
  if (!screen || screen->Width() != Width() || screen->Height() != 2 * Height())
    RaiseInternalError();
  return *screen;
}

std::unique_ptr<TPxBitmap> TPxZxSpectrumGigaInterlacedImage::Convert(const std::atomic<uint8_t> *ACancel,
                                                                     TPxDestEngineOptions &AOptions,
                                                                     TPxDestProgress *AProgress, TPxData *AScreen) {
  TPxZxSpectrumGigaInterlacedScreen &screen = InterlacedScreen(AScreen);
  TakeGigaSettings(AOptions);
  // CreatePaletteList and DitherCell read this field, so it has to be set before the cells are
  // converted.
  FFlickerStyle = AOptions.FlickerStyle();
  const std::unique_ptr<TPxBitmap> lines = ConvertCellsWithV1(ACancel, AOptions, AProgress, screen);
  // Each screen pixel is as wide as two lines are high.
  auto preview = std::make_unique<TPxBitmap4>(2 * lines->Width(), lines->Height(), FPure.get());
  for (int32_t y = 0; y < lines->Height(); ++y)
    for (int32_t x = 0; x < lines->Width(); ++x) {
      const int32_t color = lines->GetPixel(x, y);
      preview->SetPixel(2 * x, y, color);
      preview->SetPixel(2 * x + 1, y, color);
    }
  return preview;
}

void TPxZxSpectrumGigaInterlacedImage::BeforeConvert() {
  // In the pair palette the dark pure colours are 17 entries apart, so 119 = 7 * 17 is dark white
  // mixed with itself, the lightest colour that a dark-only cell can show. The grey palette is
  // left without this limit.
  if (!UseAsGrayPalette &&
      (FColorUsage == TPxColorUsage::DarkOnly || FColorUsage == TPxColorUsage::DarkOnlyForceBright))
    LimitLuminance(Palette->GetLinGray(119));
}

TPxCellPaletteList *TPxZxSpectrumGigaInterlacedImage::CreatePaletteList() {
  return new TPxZxSpectrumGigascreenPaletteList(FColorUsage, *Palette, FFlickerStyle == TPxFlickerStyle::Chessboard);
}

// One preview pixel for each screen pixel, the size WriteCellPreview draws in; Convert doubles the
// columns only once all cells are done.
std::unique_ptr<TPxBitmap> TPxZxSpectrumGigaInterlacedImage::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap4>(Width(), 2 * Height(), FPure.get());
}

void TPxZxSpectrumGigaInterlacedImage::DitherCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                                  const TRect &ARect, TPxCellPalette *ACellPalette,
                                                  const TPxLinRGBColor &ARange) {
  TPxZxSpectrumGigaInterlacedScreen &screen = InterlacedScreen(AScreen);
  const auto &cell = static_cast<const TPxZxSpectrumGigascreenPalette &>(*ACellPalette);
  const bool forceBright = FColorUsage == TPxColorUsage::DarkOnlyForceBright;
  // FColors and FCellMixes describe the current cell only and are the input of
  // ReencodeInterlacedCell, so both must be emptied before the first pixel is added.
  FColors.Clear();
  screen.SetAttr(ACellX, ACellY, ZxAttribute(cell.ColorA(), cell.ColorB(), forceBright));
  screen.SetAttr(ACellX, ACellY + ZxCellRows, ZxAttribute(cell.ColorC(), cell.ColorD(), forceBright));
  const TCellMixes mixes = CellMixes(cell);
  FCellMixes.clear();
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      if (CancelFlag && CancelFlag->load(std::memory_order_relaxed) != 0)
        throw EAbort();
      TPxColorValue &q = *GetPixels(x, y);
      // A copy is needed, because the pixel is overwritten with its mix before the error is worked
      // out from the old value.
      const TPxLinRGBColor old = q.GetLinRGB();
      const int32_t k = mixes.Nearest(old);
      const uint8_t combination = cell.Combination(k);
      // The higher bit chooses B over A in frame 0, the lower one D over C in frame 1. Combination
      // 2 thus shows the ink B on the even line and the paper C on the odd line.
      const int32_t bit0 = (combination >> 1) & 1, bit1 = combination & 1;
      screen.SetPixel(x, 2 * y, bit0);
      screen.SetPixel(x, 2 * y + 1, bit1);
      FColors.Add(FPureCodes[static_cast<size_t>(bit0 ? cell.ColorB() : cell.ColorA())],
                  FPureCodes[static_cast<size_t>(bit1 ? cell.ColorD() : cell.ColorC())], mixes.Codes[k]);
      FCellMixes.push_back(mixes.Codes[k]);
      q.SetLinRGB(mixes.Lin[k]);
      const TPxLinRGBColor error{(old.R - mixes.Lin[k].R) * ErrorDiffusionFactor,
                                 (old.G - mixes.Lin[k].G) * ErrorDiffusionFactor,
                                 (old.B - mixes.Lin[k].B) * ErrorDiffusionFactor};
      DiffuseCellError(x, y, DitherMethod, error, ARange);
    }
  // Re-encoding must come before the frame order, since it rewrites the attributes and bits that
  // OrderCellFrames compares. The style Lines skips the first step, Chessboard skips the second,
  // and any other style goes through both.
  if (FFlickerStyle != TPxFlickerStyle::Lines)
    ReencodeInterlacedCell(screen, ACellX, ACellY, ARect);
  if (FFlickerStyle != TPxFlickerStyle::Chessboard)
    OrderCellFrames(screen, ACellX, ACellY, ARect);
  // The preview is drawn last and from the screen, so it shows the cell as the two steps above
  // left it.
  WriteCellPreview(*APreview, screen, ACellX, ACellY, ARect);
}

// Looks for another choice of the four colours for the mixes the cell already uses and rewrites
// both frames with it. Each pixel keeps its mix; only the way the two frames produce it changes.
// When no other coding is offered, the cell stays as DitherCell wrote it.
void TPxZxSpectrumGigaInterlacedImage::ReencodeInterlacedCell(TPxZxSpectrumGigaInterlacedScreen &AScreen,
                                                              int32_t ACellX, int32_t ACellY, const TRect &ARect) {
  TPxZxGigaReencodeSettings settings;
  settings.Pure = &FPureCodes;
  settings.PairPalette = Palette;
  settings.ColorUsage = FColorUsage;
  settings.BlackWhiteMixes = false;
  TPxZxGigaCellCode code;
  if (!PxZxGigaReencoding(FColors, settings, code))
    return;
  FScratch->SetColors(code.A, code.B, code.C, code.D);
  const bool forceBright = FColorUsage == TPxColorUsage::DarkOnlyForceBright;
  AScreen.SetAttr(ACellX, ACellY, ZxAttribute(code.A, code.B, forceBright));
  AScreen.SetAttr(ACellX, ACellY + ZxCellRows, ZxAttribute(code.C, code.D, forceBright));
  // With the same paper and ink in both frames, a mix of the two can be made in either order,
  // which is what allows the checkerboard below.
  const bool identical = code.A == code.C && code.B == code.D;
  uint32_t codes[4];
  const int32_t count = FScratch->EntryCount();
  for (int32_t j = 0; j < count; ++j)
    codes[j] = ZxColorCode(FScratch->Entry(j).GetStdRGB());
  size_t n = 0;
  // The loops must run in the same order as those of DitherCell, because FCellMixes is a plain
  // list without coordinates and n only counts through it.
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      const uint32_t mix = FCellMixes[n++];
      // The mix is found again by its colour code, as the entries of the new coding may stand in
      // another order. A mix that the new coding lacks ends the conversion with an exception.
      int32_t j = 0;
      while (j < count && codes[j] != mix)
        ++j;
      if (j == count)
        throw EOSError(13);
      // The checkerboard of identical frames runs down the columns: the two lines of a picture row are the
      // two frames.  Scan column x is screen column 255 - x in a mirrored row.
      const bool odd = ((x & 1) != 0) != Mirror();
      int32_t bit0, bit1;
      PxZxGigaReencodedBits(FScratch->Combination(j), identical, odd, bit0, bit1);
      AScreen.SetPixel(x, 2 * y, bit0);
      AScreen.SetPixel(x, 2 * y + 1, bit1);
    }
}

// Decides whether the cell's two frames change places. The upper neighbour has the first say, and
// the left one is asked only if that test is undecided or there is no cell above. Without a clear
// answer of 2 the cell is left alone, as is the very first cell, which has no neighbours.
void TPxZxSpectrumGigaInterlacedImage::OrderCellFrames(TPxZxSpectrumGigaInterlacedScreen &AScreen, int32_t ACellX,
                                                       int32_t ACellY, const TRect &ARect) {
  // The left and upper neighbours are the cells converted before this one, in scan order; their features
  // are read now, through this row's mirror flag, so compared pixels touch on the screen.
  if (ACellY == 0 && ACellX == 0)
    return;
  TPxPalette256 &pure = *FPure;
  const TPxZxInterlacedCellFeatures current = ReadZxInterlacedCellFeatures(AScreen, pure, ACellX, ACellY);
  int32_t decision = 0;
  if (ACellY > 0)
    decision = PxZxInterlacedVerticalTest(current, ReadZxInterlacedCellFeatures(AScreen, pure, ACellX, ACellY - 1));
  if (decision == 0 && ACellX > 0)
    decision = PxZxInterlacedHorizontalTest(current, ReadZxInterlacedCellFeatures(AScreen, pure, ACellX - 1, ACellY));
  if (decision != 2)
    return;
  // Attributes and bits have to be exchanged together. Each pixel then shows the same two colours
  // with the lines swapped, so its mix does not change: black over white becomes white over black.
  const int32_t attr0 = AScreen.GetAttr(ACellX, ACellY);
  AScreen.SetAttr(ACellX, ACellY, AScreen.GetAttr(ACellX, ACellY + ZxCellRows));
  AScreen.SetAttr(ACellX, ACellY + ZxCellRows, attr0);
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      const int32_t bit0 = AScreen.GetPixel(x, 2 * y);
      AScreen.SetPixel(x, 2 * y, AScreen.GetPixel(x, 2 * y + 1));
      AScreen.SetPixel(x, 2 * y + 1, bit0);
    }
}

void TPxZxSpectrumGigaInterlacedImage::WriteCellPreview(TPxBitmap &APreview, TPxZxSpectrumGigaInterlacedScreen &AScreen,
                                                        int32_t ACellX, int32_t ACellY, const TRect &ARect) {
  int32_t colors[2][2];
  for (int32_t frame = 0; frame < 2; ++frame)
    ZxAttributeColors(static_cast<uint8_t>(AScreen.GetAttr(ACellX, ACellY + frame * ZxCellRows)), colors[frame][0],
                      colors[frame][1]);
  // The preview mirrors with the scan, as the screen does.
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x)
      for (int32_t frame = 0; frame < 2; ++frame)
        APreview.SetPixel(x, 2 * y + frame, colors[frame][AScreen.GetPixel(x, 2 * y + frame)]);
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

class TPxZxSpectrumInterlacedEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return ZxSpectrumPlatformName; }
  std::string_view ModeName() const override { return "256x384x4 Interlaced v1"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxZxSpectrumInterlacedEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    DeclareZxSpectrumColorUI(ABuilder);
  }
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    UpdateZxSpectrumColorUsageState(AControls, AOptions);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The stream list must exist before the screen, which writes straight into the stream's
    // memory. The caller receives the list, while the screen object is gone when Convert returns.
    AStreams = std::make_unique<TPxStreamList>();
    TPxZxSpectrumInterlacedScreen screen(AStreams->Add("lce", ZxInterlacedFileSize).Memory());
    // This path sets pixels only and relies on the attributes that the screen's constructor filled
    // in. The picture must match the full 256 x 384 plane, since SetPixel does not check its
    // coordinates.
    if (AOptions.PaletteMode() == TPxPaletteMode::BlackWhite) {
      TPxImage image(ASource);
      if (image.Width() != screen.Width() || image.Height() != screen.Height())
        RaiseInternalError();
      // A light pixel sets its bit: the white ink of attribute 71.
      return image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    }
    return ConvertZxAttributeScreen(ACancel, ASource, AOptions, &AProgress, screen);
  }
};

class TPxZxSpectrumGigaInterlacedEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return ZxSpectrumPlatformName; }
  std::string_view ModeName() const override { return "256x384x4 Interlaced v2"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxZxSpectrumGigaInterlacedEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo({ptPulsar, ptColoredLinear, ptAlone}, AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
    // The 16 entries match the model colours that DoUpdatePalette and the end of Convert leave in
    // the palette.
    ABuilder.AddResultPalette(16, 1, true);
    ABuilder.AddColorUsageControls(false);
    ABuilder.AddStyleControls();
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The mix palette and the grey flag are put into the options before the image reads its
    // settings from them in Convert.
    AOptions.BuildZxGigaMixPalette(false);
    AOptions.SetUseAsGrayPalette(AOptions.PaletteMode() == TPxPaletteMode::Gray);
    TPxZxSpectrumGigaInterlacedImage image(AOptions.GetCellWidth(), AOptions.GetCellHeight(), ASource);
    AStreams = std::make_unique<TPxStreamList>();
    TPxZxSpectrumGigaInterlacedScreen screen(AStreams->Add("lce", ZxInterlacedFileSize).Memory());
    std::unique_ptr<TPxBitmap> preview = image.Convert(ACancel, AOptions, &AProgress, &screen);
    // The result palette shows the 16 model colours the screens use.
    AOptions.BuildZxModelPalette();
    return preview;
  }
};

} // namespace

// The engine is created on the first call and shared from then on. It has no fields of its own, so
// one constant object serves every conversion.
const TPxDestEngineClass &ZxSpectrumInterlacedEngine() {
  static const TPxZxSpectrumInterlacedEngine engine;
  return engine;
}

const TPxDestEngineClass &ZxSpectrumGigaInterlacedEngine() {
  static const TPxZxSpectrumGigaInterlacedEngine engine;
  return engine;
}
