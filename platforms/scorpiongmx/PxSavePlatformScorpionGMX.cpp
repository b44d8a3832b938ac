/*
 * Converts a picture of exactly 640 x 200 or 160 x 200 into a Scorpion GMX "c" stream and a
 * preview bitmap. An engine checks the size, adds the stream, lays a screen over its memory and
 * lets an image class write through that screen: TPxImage for black/white, a ZX cell image for
 * grey and colour. In the 640 file pixels and attributes have separate bytes. In the 160 file they
 * share one, so its screen holds back a pair's pixels until the attribute arrives, and its cell
 * image sends the attribute a second time.
 */
#include "PxSavePlatformScorpionGMX.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPanelBuilder.h"
#include "PxPlatformScorpionGMX.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------------------
// Screens and cell image

TPxScorpionGMX640Screen::TPxScorpionGMX640Screen(uint8_t *ABits) : TPxCellScreen(Gmx640Width, GmxHeight, ABits) {
  // The zero fill covers the 16000 plane bytes and the 384 behind them; the second fill covers the
  // attributes and the file's tail. 71 is 0x47 (bright, paper 0, ink 7), so a plane bit set in a
  // cell without a SetAttr call shows as bright white on black.
  std::fill_n(ABits, Gmx640AttributeOffset, uint8_t(0));
  std::fill_n(ABits + Gmx640AttributeOffset, Gmx640FileSize - Gmx640AttributeOffset, Gmx640BlankAttribute);
}

// GetAttr and SetAttr must map the column alike, or a cell read back during a mirrored row would
// be another one. Mirrored column 0 of row 199 is byte 16384 + 199 * 80 + 79 = 32383, the last
// attribute.
int32_t TPxScorpionGMX640Screen::GetAttr(int32_t cellX, int32_t cellY) const {
  return FBits[Gmx640AttributeAt(FMirror ? GmxBytesPerLine - 1 - cellX : cellX, cellY)];
}

void TPxScorpionGMX640Screen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  FBits[Gmx640AttributeAt(FMirror ? GmxBytesPerLine - 1 - cellX : cellX, cellY)] = static_cast<uint8_t>(attr);
}

TPxScorpionGMX160Screen::TPxScorpionGMX160Screen(uint8_t *ABits, bool ABlackWhite)
    : TPxCellScreen(Gmx160Width, GmxHeight, ABits), FBlackWhite(ABlackWhite) {
  // The fill must come before the header, as it would wipe the signature. Zero pair bytes stand
  // for two black pixels.
  std::fill_n(ABits, Gmx160FileSize, uint8_t(0));
  InitGmxHeader(ABits);
}

int32_t TPxScorpionGMX160Screen::GetPixel(int32_t, int32_t) const {
  RaiseInternalError();
  return 0;
}

void TPxScorpionGMX160Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  if (!FBlackWhite) {
    // Scan column x is physically even (the left pixel) when its evenness differs from the mirror flag.
    const bool left = (x % 2 == 0) != FMirror;
    const auto value = static_cast<uint8_t>(color & 0x0F);
    // Mirroring turns x into 159 - x, which flips evenness: ink at x = 0 gives 0x01 unmirrored,
    // but 0x10 mirrored, where it is physical pixel 159. The other nibble is kept, so the two
    // pixels of a pair may come in either order. No file byte changes here; that is left to
    // SetAttr.
    FPendingPair = left ? static_cast<uint8_t>((FPendingPair & 0xF0) | value)
                        : static_cast<uint8_t>((FPendingPair & 0x0F) | (value << 4));
    return;
  }
  x = MirrorX(x);
  uint8_t &b = FBits[Gmx160PairAt(x / 2, y)];
  const int32_t shift = x % 2 == 0 ? 3 : 0;
  const auto field = static_cast<uint8_t>((color != 0 ? 7 : 0) << shift);
  // Only the pixel's own three bits are cleared, so its neighbour in the byte survives. A white
  // left pixel beside a black one ends as 0x78, two white ones as 0x7F.
  b = static_cast<uint8_t>((b & ~(7 << shift)) | field | 0x40);
}

int32_t TPxScorpionGMX160Screen::GetAttr(int32_t, int32_t) const {
  RaiseInternalError();
  return 0;
}

// Turns the cell's ink and paper plus the recorded pair into two direct colours and replaces the
// whole byte, so a later call for the same cell simply overrides an earlier one. With attr 0x46
// (bright, paper 0, ink 6) and pair 0x01, left is 6 and right 0, which gives 0x40 | 0x30 | 0 =
// 0x70.
void TPxScorpionGMX160Screen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  const int32_t ink = attr & 7, paper = (attr >> 3) & 7;
  int32_t left, right;
  switch (FPendingPair) {
  case 0x00: left = right = paper; break;
  case 0x01: left = ink, right = paper; break;
  case 0x10: left = paper, right = ink; break;
  case 0x11: left = right = ink; break;
  default: RaiseInternalError();
  }
  FBits[Gmx160PairAt(FMirror ? GmxBytesPerLine - 1 - cellX : cellX, cellY)] =
      static_cast<uint8_t>((attr & 0x40) | (left << 3) | right);
}

// The base call sets the attribute while the pair still holds the previous cell's pixels, so the
// byte it leaves is provisional. Its pixels then fill both nibbles, and the second encoding writes
// the final byte. For attribute 0x6A (bright, paper 5, ink 2) with ink left and paper right, the
// pair is 0x01 and the byte becomes 0x55.
void TPxScorpionGMX160ColorImage::DitherCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                             const TRect &ARect, TPxCellPalette *ACellPalette,
                                             const TPxLinRGBColor &ARange) {
  TPxSpectrumZxColorImage::DitherCell(APreview, AScreen, ACellX, ACellY, ARect, ACellPalette, ARange);
  EncodeCellAttribute(AScreen, ACellX, ACellY, ACellPalette);
}

// Needs the same order as DitherCell: encoding before the base call would combine this cell's
// attribute with the pixels of the one before.
void TPxScorpionGMX160ColorImage::MapCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                          const TRect &ARect, TPxCellPalette *ACellPalette) {
  TPxSpectrumZxColorImage::MapCell(APreview, AScreen, ACellX, ACellY, ARect, ACellPalette);
  EncodeCellAttribute(AScreen, ACellX, ACellY, ACellPalette);
}

namespace {

// ---------------------------------------------------------------------------------------------------------
// Options and engines

constexpr std::string_view GmxPlatformName = "Scorpion GMX";

// "1:2" and "2:1" in the pixel-aspect table.
constexpr uint8_t Gmx640Aspect = 1;
constexpr uint8_t Gmx160Aspect = 17;

// Both modes: a fixed size, the ZX colour models, "Сolor" with the error limits off.
template <int32_t Width, uint8_t Aspect, TPxDitherMethod Method>
class TPxScorpionGMXEngineOptions final : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  // Must agree with the size that the engine's CheckSize demands, since Convert raises an error
  // for a picture of other dimensions.
  TPxSize64 GetNativeSize() const override { return PxMakeSize(Width, GmxHeight); }
  // The widths match the cell images that the engines construct, 8 x 1 and 2 x 1; change them
  // together.
  int32_t GetCellWidth() const override { return Width == Gmx640Width ? 8 : 2; }

protected:
  // Black/white has no branch of its own and takes the colour palette.
  void DoUpdatePalette() override {
    if (PaletteMode() == TPxPaletteMode::Gray)
      BuildZxModelPaletteGray();
    else
      BuildZxModelPalette();
  }
  void Create() override {
    // The base runs first so that the values set below have the last word over its defaults.
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(Aspect);
    SetPaletteType(ptColoredLinear);
    SetPaletteMode(TPxPaletteMode::Color);
    SetLimitErrorInsideBlock(false);
    SetLimitErrorAtBlockBoundary(false);
    SetDitherMethod(Method);
    SetErrorDiffusion(90);
  }
};

using TPxScorpionGMX640ColorEngineOptions =
    TPxScorpionGMXEngineOptions<Gmx640Width, Gmx640Aspect, TPxDitherMethod::JarvisJudiceNinke>;
using TPxScorpionGMX160ColorEngineOptions =
    TPxScorpionGMXEngineOptions<Gmx160Width, Gmx160Aspect, TPxDitherMethod::FloydSteinberg>;

// Grey or colour through the cell image AImage: the ZX model palette, the grey conversion (the result
// palette then holding the greys) or the colour one.
template <class TImage>
std::unique_ptr<TPxBitmap> ConvertCells(TPxCancel ACancel, TImage &AImage, TPxDestEngineOptions &AOptions,
                                        TPxDestProgress &AProgress, TPxCellScreen &AScreen) {
  // Needed for grey as well: ConvertGray runs with the colour palette in the options, and the
  // greys replace it only afterwards.
  AOptions.BuildZxModelPalette();
  std::unique_ptr<TPxBitmap> preview;
  if (AOptions.PaletteMode() == TPxPaletteMode::Gray) {
    preview = AImage.ConvertGray(ACancel, AOptions, &AProgress, &AScreen);
    AOptions.BuildZxModelPaletteGray();
  } else {
    preview = AImage.Convert(ACancel, AOptions, &AProgress, &AScreen);
  }
  // The serpentine scan leaves the direction of the last cell row in both.
  preview->SetMirror(false);
  AScreen.SetMirror(false);
  return preview;
}

class TPxScorpionGMXEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return GmxPlatformName; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddZxPaletteControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                  PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
    ABuilder.AddColorUsageControls(true);
    ABuilder.AddDitheringControls(true, true);
  }
  // The colour usage counts only in "Сolor"; the block limits only where there are cells to limit.
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    UpdateZxSpectrumColorUsageState(AControls, AOptions);
    // Black/white goes through the two-colour conversion, which has no cells, so the two block
    // limits are greyed out there.
    const bool cells = AOptions.PaletteMode() != TPxPaletteMode::BlackWhite;
    for (TPxPanelControl control :
         {TPxPanelControl::LimitErrorInsideBlockCheckBox, TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox})
      if (AControls.HasControl(control))
        AControls.SetControlEnabled(control, cells);
  }

protected:
  // The screens do no bounds checks: a picture of another size would write past them.
  static void CheckSize(const TBitmap32 &ASource, int32_t AWidth) {
    if (ASource.Width() != AWidth || ASource.Height() != GmxHeight)
      RaiseInternalError();
  }
};

class TPxScorpionGMX640Engine final : public TPxScorpionGMXEngine {
public:
  std::string_view ModeName() const override { return "640x200x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxScorpionGMX640ColorEngineOptions>();
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckSize(ASource, Gmx640Width);
    auto streams = std::make_unique<TPxStreamList>();
    // The screen writes straight into the stream's memory, so the list is declared before it and
    // lives longer. Moving the list to AStreams at the end hands over its ownership without moving
    // those bytes.
    TPxScorpionGMX640Screen screen(streams->Add("c", Gmx640FileSize).Memory());
    std::unique_ptr<TPxBitmap> preview;
    if (AOptions.PaletteMode() == TPxPaletteMode::BlackWhite) {
      TPxImage image(ASource);
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    } else {
      TPxSpectrumZxColorImage image(8, 1, ASource);
      preview = ConvertCells(ACancel, image, AOptions, AProgress, screen);
    }
    // Reached only when the conversion has returned; if it throws, AStreams keeps what it held and
    // the local list frees the partial file.
    AStreams = std::move(streams);
    return preview;
  }
};

class TPxScorpionGMX160Engine final : public TPxScorpionGMXEngine {
public:
  std::string_view ModeName() const override { return "160x200x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxScorpionGMX160ColorEngineOptions>();
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckSize(ASource, Gmx160Width);
    // One flag picks both the screen's mode and the image class, and the two must agree. A
    // two-colour conversion on a screen without the flag would only record pairs and write no
    // pixel byte. A cell image on a screen with it would find the pair still 0x00 in SetAttr and
    // paint both pixels in paper.
    const bool blackWhite = AOptions.PaletteMode() == TPxPaletteMode::BlackWhite;
    auto streams = std::make_unique<TPxStreamList>();
    TPxScorpionGMX160Screen screen(streams->Add("c", Gmx160FileSize).Memory(), blackWhite);
    std::unique_ptr<TPxBitmap> preview;
    if (blackWhite) {
      TPxImage image(ASource);
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    } else {
      TPxScorpionGMX160ColorImage image(2, 1, ASource);
      preview = ConvertCells(ACancel, image, AOptions, AProgress, screen);
    }
    AStreams = std::move(streams);
    return preview;
  }
};

// Both engines are constants with static lifetime, so the references passed to AddEngine stay
// valid after registration returns.
const TPxScorpionGMX640Engine ScorpionGMX640Engine;
const TPxScorpionGMX160Engine ScorpionGMX160Engine;

} // namespace

void RegisterPlatformScorpionGMX(TPxDestEngineList &AList) {
  AList.AddEngine(ScorpionGMX640Engine);
  AList.AddEngine(ScorpionGMX160Engine);
}
