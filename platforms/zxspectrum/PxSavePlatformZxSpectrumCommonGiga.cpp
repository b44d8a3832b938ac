/*
 * Turns a picture into two ZX screens shown in turn, one cell at a time. Convert checks the
 * screen, takes the settings and lets the base class run the cells, which come back through
 * DitherCell. There each pixel gets its nearest mix, while FColors and FCellMixes record what the
 * cell showed. ReencodeCell reads both records to decide whether the cell can use the same two
 * colours in both frames; if it can't, BalanceCellFrames may exchange its frames. WriteCellFrames
 * comes last because it copies the final attributes and bits into the preview.
 */
#include "PxSavePlatformZxSpectrumCommonGiga.h"

#include "PxBitmaps.h"
#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxScreens.h"
#include "SysUtils.h"

#include <cmath>
#include <limits>
#include <utility>

// ---------------------------------------------------------------------------------------------------------
// The colours of a dithered cell and the re-encoding decision

void TPxZxGigaCellColors::AddTo(int32_t ASet, uint32_t ACode) {
  // Codes are compared, not colour numbers, so two colours that look alike count once. The
  // re-encoding relies on this: a count of 1 in set 2 means the whole cell showed a single visible
  // mix.
  for (int32_t i = 0; i < FCount[ASet]; ++i)
    if (FColors[ASet][i] == ACode)
      return;
  // A cell shows at most two pure colours per frame and four mixes.
  if (FCount[ASet] < 4)
    FColors[ASet][FCount[ASet]++] = ACode;
}

// Set 2 stays as it is, since a mix is the same whichever frame shows which of its colours.
void TPxZxGigaCellColors::SwapFrames() {
  std::swap(FColors[0], FColors[1]);
  std::swap(FCount[0], FCount[1]);
}

namespace {

// The pure colour of a recorded code; the codes came from the pure colours, so another is a broken state.
int32_t PureIndex(const std::array<uint32_t, 16> &APure, uint32_t ACode) {
  // The lowest index wins. Where colours 0 and 8 share the code of black, black is found as 0, and
  // NormalizeBlack moves it to 8 when its partner is bright.
  for (int32_t i = 0; i < 16; ++i)
    if (APure[i] == ACode)
      return i;
  throw EOSError(13);
}

// Black has no visible bright, but paper and ink share the bright bit: black takes the half of its partner.
void NormalizeBlack(int32_t &AColor, int32_t APartner) {
  // Only AColor is changed. Black 0 beside bright white 15 becomes 8, so that one attribute can
  // hold 8 and 15; black 8 beside colour 2 becomes 0.
  if (AColor == 8 && APartner <= 7)
    AColor = 0;
  else if (AColor == 0 && APartner > 7)
    AColor = 8;
}

// An attribute has one bright bit for paper and ink together, so two colours fit into it only when
// both are in 0..7 or both in 8..15.
bool SameHalf(int32_t A, int32_t B) {
  return (A <= 7) == (B <= 7);
}

void Order(int32_t &A, int32_t &B) {
  if (B < A)
    std::swap(A, B);
}

} // namespace

bool PxZxGigaReencoding(const TPxZxGigaCellColors &AColors, const TPxZxGigaReencodeSettings &ASettings,
                        TPxZxGigaCellCode &ACode) {
  // Works on a copy, so the caller's record keeps its frame order. The exchange lets the
  // one-against-two branch serve two-against-one as well; a cell that is re-encoded gets the same
  // pair in both frames, so it doesn't matter which frame had the single colour.
  TPxZxGigaCellColors colors = AColors;
  if (colors.Count(0) == 2 && colors.Count(1) == 1)
    colors.SwapFrames();
  const std::array<uint32_t, 16> &pure = *ASettings.Pure;
  TPxPalette256 &pairs = *ASettings.PairPalette;
  const auto idx = [&](int32_t ASet, int32_t AIndex) { return PureIndex(pure, colors.Color(ASet, AIndex)); };
  const int32_t n0 = colors.Count(0), n1 = colors.Count(1);
  const bool oneMix = colors.Count(2) == 1;
  const bool notBrightOnly = ASettings.ColorUsage != TPxColorUsage::BrightOnly;
  int32_t A = 0, B = 0, C = 0, D = 0;
  // The black and white cases come first and look only at the mix the cell showed, not at the
  // colours that made it. Pair entry 7 is black with colour 7; when that pair is excluded, the
  // cell falls through to the later cases and the pair is not brought back here.
  if (ASettings.BlackWhiteMixes && notBrightOnly && oneMix && colors.Color(2, 0) == ZxColorCode(pairs.GetStdRGB(7)) &&
      !pairs.GetPColor(7)->Excluded) {
    A = C = 0;
    B = D = 7;
  } else if (ASettings.BlackWhiteMixes && oneMix && colors.Color(2, 0) == ZxColorCode(pairs.GetStdRGB(15))) {
    // When colour 7 alone has the same code as the mix of black and bright white, the cell can
    // show it without flicker: with the pair 0 and 7, every pixel is lit in both frames. That
    // needs no exclusion check, while the pair 8 and 15 (entry 8 * 16 + 15 = 143) does.
    if (notBrightOnly && pure[7] == ZxColorCode(pairs.GetStdRGB(15))) {
      A = C = 0;
      B = D = 7;
    } else if (ASettings.ColorUsage == TPxColorUsage::DarkOnly) {
      throw EOSError(13);
    } else if (!pairs.GetPColor(143)->Excluded) {
      A = C = 8;
      B = D = 15;
    } else {
      A = idx(0, 0);
      C = idx(1, 0);
      NormalizeBlack(A, C);
      if (A == C)
        return false;
      if (!SameHalf(A, C))
        throw EOSError(13);
      B = C;
      D = A;
    }
  } else if (n0 == 1 && n1 == 1) {
    // One colour per frame, so every pixel showed the same mix. Frame 0 all 2 and frame 1 all 5
    // gives A = 2, B = 5, C = 5, D = 2, which the ordering at the end turns into 2, 5 in both
    // frames. If both frames show the same colour there is nothing to gain, and the cell stays.
    A = idx(0, 0);
    C = idx(1, 0);
    NormalizeBlack(A, C);
    if (A == C || !SameHalf(A, C))
      return false;
    B = C;
    D = A;
  } else if (n0 == 1 && n1 == 2) {
    // The single colour of one frame must also occur in the other frame, which then supplies the
    // missing partner. For black against black and 15: C = 0 and D = 15, C becomes 8 beside 15, A
    // follows to 8, A == C, so B = 15 and both frames get 8 and 15. Ordering before normalizing
    // matters, because it puts black 0 into C, the argument that NormalizeBlack may change.
    A = idx(0, 0);
    C = idx(1, 0);
    D = idx(1, 1);
    Order(C, D);
    NormalizeBlack(C, D);
    NormalizeBlack(A, C);
    if (A == D)
      B = C;
    else if (A == C)
      B = D;
    else
      return false;
  } else if (n0 == 2 && n1 == 2) {
    A = idx(0, 0);
    B = idx(0, 1);
    Order(A, B);
    C = idx(1, 0);
    D = idx(1, 1);
    Order(C, D);
    NormalizeBlack(A, B);
    NormalizeBlack(C, D);
    // Both frames already hold the same two colours.
    if (!(SameHalf(A, C) && A == C && B == D))
      return false;
  } else {
    return false;
  }
  // Each path that gets here has the same two colours in both frames, but perhaps in opposite
  // order. Sorting makes A == C and B == D, the test by which ReencodeCell recognizes identical
  // frames.
  Order(A, B);
  Order(C, D);
  ACode = {A, B, C, D};
  return true;
}

void PxZxGigaReencodedBits(uint8_t ACombination, bool AIdentical, bool AOdd, int32_t &ABit0, int32_t &ABit1) {
  // Frames with different colours keep the combination's bits: combination 2 lights the pixel in
  // frame 0 and clears it in frame 1.
  if (!AIdentical) {
    ABit0 = (ACombination >> 1) & 1;
    ABit1 = ACombination & 1;
    return;
  }
  switch (ACombination) {
  case 0: ABit0 = ABit1 = 0; break;
  case 3: ABit0 = ABit1 = 1; break;
  // An even pixel is lit in frame 0 and clear in frame 1, an odd one the other way round. Each
  // pixel still shows both colours over the two frames, so its mix is kept, while neighbours
  // change in opposite directions and their flicker evens out.
  case 1:
    ABit0 = AOdd ? 0 : 1;
    ABit1 = AOdd ? 1 : 0;
    break;
  default: throw EOSError(13); // identical frames show (B, A) as (A, B): combination 2 is never recorded
  }
}

// ---------------------------------------------------------------------------------------------------------
// The gigascreen image

namespace {

void CheckAbort(const std::atomic<uint8_t> *ACancel) {
  // Relaxed order is enough: the flag is only a request to stop and no other data is read on the
  // strength of it.
  if (ACancel && ACancel->load(std::memory_order_relaxed) != 0)
    throw EAbort();
}

// The option's cell method for the length of a conversion, put back afterwards.
class TCellMethodScope {
public:
  TCellMethodScope(TPxDestEngineOptions &AOptions, TPxCellMethod AMethod)
      : FOptions(AOptions), FSaved(AOptions.CellMethod()) {
    FOptions.SetCellMethod(AMethod);
  }
  // Runs on an exception too, so a cancelled conversion also gives the options their cell method
  // back. The options are held by reference and must outlive the scope.
  ~TCellMethodScope() { FOptions.SetCellMethod(FSaved); }
  TCellMethodScope(const TCellMethodScope &) = delete;
  TCellMethodScope &operator=(const TCellMethodScope &) = delete;

private:
  TPxDestEngineOptions &FOptions;
  TPxCellMethod FSaved;
};

} // namespace

TPxZxSpectrumGigascreenImage::TPxZxSpectrumGigascreenImage(int32_t ACellWidth, int32_t ACellHeight,
                                                           const TBitmap32 &ABitmap)
    : TPxCellImage(ACellWidth, ACellHeight, ABitmap), FPure(std::make_unique<TPxPalette256>()) {}

TPxZxSpectrumGigascreenImage::~TPxZxSpectrumGigascreenImage() = default;

TPxCellGigaScreen &TPxZxSpectrumGigascreenImage::GigaScreen(TPxData *AScreen, int32_t AWidth, int32_t AHeight) {
  // The cast also gives null for a null AScreen, so that case ends in the same error.
  auto *screen = dynamic_cast<TPxCellGigaScreen *>(AScreen);
  // The screens do no bounds checks: a picture of another size would write past them.
  if (!screen || screen->Width() != AWidth || screen->Height() != AHeight)
    RaiseInternalError();
  return *screen;
}

void TPxZxSpectrumGigascreenImage::TakeGigaSettings(TPxDestEngineOptions &AOptions) {
  FColorUsage = AOptions.ColorUsage();
  FSafeMode = AOptions.SafeMode();
  TPxPalette256 &pairs = AOptions.GetPalette();
  // The count is checked before the loop, which reads up to entry 15 * 17 = 255. Entry i * 17 is i
  // * 16 + i, colour i paired with itself and therefore the pure colour.
  if (pairs.GetCount() != 256)
    RaiseInternalError();
  FPure->Clear();
  for (int32_t i = 0; i < 16; ++i) {
    const TPxStdRGBColor color = pairs.GetStdRGB(i * 17);
    FPure->AddStdRGB(color);
    FPureCodes[static_cast<size_t>(i)] = ZxColorCode(color);
  }
  FPure->PrepareCaches();
  if (!FScratch)
    FScratch = std::make_unique<TPxZxSpectrumGigascreenPalette>(pairs);
}

std::unique_ptr<TPxBitmap> TPxZxSpectrumGigascreenImage::Convert(const std::atomic<uint8_t> *ACancel,
                                                                 TPxDestEngineOptions &AOptions,
                                                                 TPxDestProgress *AProgress, TPxData *AScreen) {
  TPxCellGigaScreen &screen = GigaScreen(AScreen, Width(), Height());
  TakeGigaSettings(AOptions);
  return ConvertCellsWithV1(ACancel, AOptions, AProgress, screen);
}

std::unique_ptr<TPxBitmap> TPxZxSpectrumGigascreenImage::ConvertCellsWithV1(const std::atomic<uint8_t> *ACancel,
                                                                            TPxDestEngineOptions &AOptions,
                                                                            TPxDestProgress *AProgress,
                                                                            TPxCellScreen &AScreen) {
  std::unique_ptr<TPxBitmap> preview;
  {
    TCellMethodScope v1(AOptions, TPxCellMethod::V1);
    preview = TPxCellImage::Convert(ACancel, AOptions, AProgress, &AScreen);
  }
  // The rows may have been scanned in either direction; with the flags cleared, later readers of
  // the preview and the screen address true columns.
  preview->SetMirror(false);
  AScreen.SetMirror(false);
  return preview;
}

TPxZxSpectrumGigascreenImage::TCellMixes
TPxZxSpectrumGigascreenImage::CellMixes(const TPxZxSpectrumGigascreenPalette &ACell) {
  TCellMixes mixes;
  mixes.Count = ACell.EntryCount();
  // Two colours in each frame make at most four mixes, and duplicates can bring that down to one.
  // Index k means the same entry in Lin, in Codes, in Combination and in FUnionIndex.
  if (mixes.Count < 1 || mixes.Count > 4)
    RaiseInternalError();
  for (int32_t k = 0; k < mixes.Count; ++k) {
    mixes.Lin[k] = ACell.Entry(k).GetLinRGB();
    mixes.Codes[k] = ZxColorCode(ACell.Entry(k).GetStdRGB());
  }
  return mixes;
}

int32_t TPxZxSpectrumGigascreenImage::TCellMixes::Nearest(const TPxLinRGBColor &AColor) const {
  int32_t k = 0;
  double best = std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < Count; ++i) {
    const double r = AColor.R - Lin[i].R, g = AColor.G - Lin[i].G, b = AColor.B - Lin[i].B;
    const double d = r * r + g * g + b * b;
    // Squared distance in linear light is enough for a comparison. On a tie the lower index stays,
    // so the choice is repeatable.
    if (d < best) {
      best = d;
      k = i;
    }
  }
  return k;
}

void TPxZxSpectrumGigascreenImage::BeforeConvert() {
  if (FColorUsage == TPxColorUsage::DarkOnly || FColorUsage == TPxColorUsage::DarkOnlyForceBright)
    LimitLuminance(Palette->GetLinGray(119));
}

TPxCellPaletteList *TPxZxSpectrumGigascreenImage::CreatePaletteList() {
  // The caller takes over the list; the 8 x 1 conversion hands it back through FreePaletteList.
  return new TPxZxSpectrumGigascreenPaletteList(FColorUsage, *Palette, FSafeMode);
}

std::unique_ptr<TPxBitmap> TPxZxSpectrumGigascreenImage::CreatePreviewBitmap() {
  // The palette list must already be set, since the preview is built over its union palette. The
  // two frames added here are those WriteCellFrames fills for each cell.
  auto *list = dynamic_cast<TPxZxSpectrumGigascreenPaletteList *>(PaletteList());
  if (!list)
    RaiseInternalError();
  auto preview = std::make_unique<TPxBitmap8>(Width(), Height(), &list->UnionPalette());
  preview->AddFrame(FPure.get());
  preview->AddFrame(FPure.get());
  return preview;
}

void TPxZxSpectrumGigascreenImage::MapEntriesToUnion(const TPxCellPalette &ACellPalette) {
  TPxPalette256 &palette = static_cast<TPxZxSpectrumGigascreenPaletteList *>(PaletteList())->UnionPalette();
  for (int32_t k = 0; k < ACellPalette.EntryCount(); ++k) {
    // The match must be exact: a mix absent from the union palette means the cell palette did not
    // come from this list.
    FUnionIndex[static_cast<size_t>(k)] = palette.ExactIndexOfStdRGB(ACellPalette.Entry(k).GetStdRGB());
    if (FUnionIndex[static_cast<size_t>(k)] < 0)
      RaiseInternalError();
  }
}

void TPxZxSpectrumGigascreenImage::DitherCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                              const TRect &ARect, TPxCellPalette *ACellPalette,
                                              const TPxLinRGBColor &ARange) {
  TPxCellGigaScreen &screen = GigaScreen(AScreen, Width(), Height());
  const auto &cell = static_cast<const TPxZxSpectrumGigascreenPalette &>(*ACellPalette);
  const bool forceBright = FColorUsage == TPxColorUsage::DarkOnlyForceBright;
  FColors.Clear();
  screen.SetAttr(ACellX, ACellY, ZxAttribute(cell.ColorA(), cell.ColorB(), forceBright));
  screen.SetAttr2(ACellX, ACellY, ZxAttribute(cell.ColorC(), cell.ColorD(), forceBright));
  MapEntriesToUnion(cell);
  const TCellMixes cellMixes = CellMixes(cell);
  const TPxLinRGBColor *mixes = cellMixes.Lin;
  const uint32_t *codes = cellMixes.Codes;
  FCellMixes.clear();
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      CheckAbort(CancelFlag);
      TPxColorValue &q = *GetPixels(x, y);
      const TPxLinRGBColor old = q.GetLinRGB();
      const int32_t k = cellMixes.Nearest(old);
      // Bit 1 of the combination picks paper A or ink B in frame 0, bit 0 picks paper C or ink D
      // in frame 1. Combination 1 thus shows A, then D.
      const uint8_t combination = cell.Combination(k);
      const int32_t bit0 = (combination >> 1) & 1, bit1 = combination & 1;
      screen.SetPixel(x, y, bit0);
      screen.SetPixel2(x, y, bit1);
      FColors.Add(FPureCodes[static_cast<size_t>(bit0 ? cell.ColorB() : cell.ColorA())],
                  FPureCodes[static_cast<size_t>(bit1 ? cell.ColorD() : cell.ColorC())], codes[k]);
      // Pushed in the same row by row order in which ReencodeCell reads the mixes back; both loops
      // must change together.
      FCellMixes.push_back(codes[k]);
      q.SetLinRGB(mixes[k]);
      APreview->SetPixel(x, y, FUnionIndex[static_cast<size_t>(k)]);
      // The error is what the pixel wanted, including error received from earlier pixels, less the
      // mix it got. It has to be taken from old, because q already holds the mix.
      const TPxLinRGBColor error{(old.R - mixes[k].R) * ErrorDiffusionFactor,
                                 (old.G - mixes[k].G) * ErrorDiffusionFactor,
                                 (old.B - mixes[k].B) * ErrorDiffusionFactor};
      DiffuseCellError(x, y, DitherMethod, error, ARange);
    }
  if (ReencodeCell(screen, ACellX, ACellY, ARect))
    BalanceCellFrames(screen, ACellX, ACellY, ARect);
  WriteCellFrames(*APreview, screen, ACellX, ACellY, ARect);
}

bool TPxZxSpectrumGigascreenImage::ReencodeCell(TPxCellGigaScreen &AScreen, int32_t ACellX, int32_t ACellY,
                                                const TRect &ARect) {
  TPxZxGigaReencodeSettings settings;
  settings.Pure = &FPureCodes;
  settings.PairPalette = Palette;
  settings.ColorUsage = FColorUsage;
  TPxZxGigaCellCode code;
  // True here means the cell stays as dithered, so its frames may differ in brightness and
  // DitherCell goes on to balance them.
  if (!PxZxGigaReencoding(FColors, settings, code))
    return true;
  FScratch->SetColors(code.A, code.B, code.C, code.D);
  const bool forceBright = FColorUsage == TPxColorUsage::DarkOnlyForceBright;
  AScreen.SetAttr(ACellX, ACellY, ZxAttribute(code.A, code.B, forceBright));
  AScreen.SetAttr2(ACellX, ACellY, ZxAttribute(code.C, code.D, forceBright));
  const bool identical = code.A == code.C && code.B == code.D;
  uint32_t codes[4];
  const int32_t count = FScratch->EntryCount();
  for (int32_t j = 0; j < count; ++j)
    codes[j] = ZxColorCode(FScratch->Entry(j).GetStdRGB());
  size_t n = 0;
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      // The mix shown is looked up among those of the new pair, so the new bits give the same
      // colour and the preview pixel needs no rewriting. A mix the new pair cannot make is an
      // error.
      const uint32_t mix = FCellMixes[n++];
      int32_t j = 0;
      while (j < count && codes[j] != mix)
        ++j;
      if (j == count)
        throw EOSError(13);
      // Scan column x is screen column Width - 1 - x in a mirrored row: the parity of the true position.
      const bool odd = (((x + y) & 1) != 0) != Mirror();
      int32_t bit0, bit1;
      PxZxGigaReencodedBits(FScratch->Combination(j), identical, odd, bit0, bit1);
      AScreen.SetPixel(x, y, bit0);
      AScreen.SetPixel2(x, y, bit1);
    }
  return !identical;
}

void TPxZxSpectrumGigascreenImage::BalanceCellFrames(TPxCellGigaScreen &AScreen, int32_t ACellX, int32_t ACellY,
                                                     const TRect &ARect) {
  const auto attr0 = static_cast<uint8_t>(AScreen.GetAttr(ACellX, ACellY));
  const auto attr1 = static_cast<uint8_t>(AScreen.GetAttr2(ACellX, ACellY));
  int32_t paper0, ink0, paper1, ink1;
  ZxAttributeColors(attr0, paper0, ink0);
  ZxAttributeColors(attr1, paper1, ink1);
  double sum0 = 0, sum1 = 0;
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      // Sums the light each frame of the cell gives off, using the colours read back from the
      // attributes. Without the balancing, neighbouring cells could all have their brighter frame
      // at the same moment and flicker together.
      sum0 += FPure->GetLinGray(AScreen.GetPixel(x, y) ? ink0 : paper0);
      sum1 += FPure->GetLinGray(AScreen.GetPixel2(x, y) ? ink1 : paper1);
    }
  // Scan column c is screen column 31 - c in a mirrored row, of the other parity.
  const bool odd = ((ACellX + ACellY) & 1) != 0;
  // Nearly equal sums are left alone. Otherwise frame 0 should be the brighter one on odd squares.
  // Unmirrored cell (3, 2) is odd, so with sums 10 and 20 its frames are exchanged; scanned
  // mirrored it is true column 28, an even square, and the same sums stay.
  if (std::fabs(sum0 - sum1) <= 1e-5 || ((sum0 > sum1) != odd) == Mirror())
    return;
  // Attributes and bits must be exchanged together, as a bit only has meaning with its own frame's
  // paper and ink. Each pixel then shows the same two colours in the other order, and its mix is
  // unchanged.
  AScreen.SetAttr(ACellX, ACellY, attr1);
  AScreen.SetAttr2(ACellX, ACellY, attr0);
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      const int32_t bit0 = AScreen.GetPixel(x, y);
      AScreen.SetPixel(x, y, AScreen.GetPixel2(x, y));
      AScreen.SetPixel2(x, y, bit0);
    }
}

void TPxZxSpectrumGigascreenImage::WriteCellFrames(TPxBitmap &APreview, TPxCellGigaScreen &AScreen, int32_t ACellX,
                                                   int32_t ACellY, const TRect &ARect) {
  TPxBitmapList *frames = APreview.Frames();
  if (!frames || frames->Count() < 2)
    RaiseInternalError();
  // The frames hold pure colour numbers 0..15, unlike the preview itself, whose pixels are union
  // palette indices written by DitherCell.
  TPxBitmap &frame0 = frames->GetBitmap(0), &frame1 = frames->GetBitmap(1);
  int32_t paper0, ink0, paper1, ink1;
  ZxAttributeColors(static_cast<uint8_t>(AScreen.GetAttr(ACellX, ACellY)), paper0, ink0);
  ZxAttributeColors(static_cast<uint8_t>(AScreen.GetAttr2(ACellX, ACellY)), paper1, ink1);
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      // The frames are not mirrored with the scan.
      const int32_t px = Mirror() ? Width() - 1 - x : x;
      frame0.SetPixel(px, y, AScreen.GetPixel(x, y) ? ink0 : paper0);
      frame1.SetPixel(px, y, AScreen.GetPixel2(x, y) ? ink1 : paper1);
    }
}
