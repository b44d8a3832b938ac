/*
 * Converts a 32-bit picture into QL files: raw screen memory for modes 4 and 8, and a header with
 * pixels for the GD2 modes 16, 32 and 33. An engine's Convert allocates the output stream, lays a
 * screen object over its memory and passes that to an image conversion, which returns the preview.
 * Modes 4, 8 and 16 pick from a palette through TPxImage; modes 32 and 33 search the nearest
 * storable colour per pixel in TPxSinclairQLTrueColorImage. The caller's stream list is assigned
 * as the last step, so a cancelled or failed conversion leaves it as it was.
 */
#include "PxSavePlatformSinclairQL.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformSinclairQL.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------
// Screens

namespace {

// Clears as well as sets, so the result does not depend on what the masked bits held before.
void SetBits(uint8_t &AByte, uint8_t AMask, bool AOn) {
  AByte = static_cast<uint8_t>(AOn ? (AByte | AMask) : (AByte & ~AMask));
}

} // namespace

TPxSinclairQL4Screen::TPxSinclairQL4Screen(uint8_t *ABits, TPxPaletteMode APaletteMode)
    : TPxScreen4(QlMode4Width, QlScreenHeight, ABits), FPaletteMode(APaletteMode) {
  // Set in the body, after the base constructor, so that this value stands: 512 pixels of 2 bits
  // take 128 bytes.
  FBytesPerLine = QlBytesPerLine;
}

int32_t TPxSinclairQL4Screen::GetPixel(int32_t, int32_t) const {
  return 0;
}

void TPxSinclairQL4Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  // Turns the palette index into the QL colour number (0 black, 1 green, 2 red, 3 white). The
  // cases mirror the palettes that TPxSinclairQL4Engine::Convert builds: with black, red, white,
  // index 1 becomes 2 and index 2 becomes 3. Change both places together.
  switch (FPaletteMode) {
  case TPxPaletteMode::BlackWhite: color = color == 1 ? 3 : color; break;
  case TPxPaletteMode::GrayGreen: color = color == 2 ? 3 : color; break;
  case TPxPaletteMode::GrayRed: color = color == 1 ? 2 : color == 2 ? 3 : color; break;
  default: break;
  }
  // Colour 2 at (10, 1) goes to byte 128 + 2 = 130 with mask 20h: the bit is cleared in byte 130
  // (green) and set in byte 131 (red).
  const int32_t at = QlMode4Byte(x, y);
  const uint8_t mask = QlMode4Mask(x);
  SetBits(FBits[at], mask, (color & 1) != 0);
  SetBits(FBits[at + 1], mask, (color & 2) != 0);
}

TPxSinclairQL8Screen::TPxSinclairQL8Screen(uint8_t *ABits, TPxPaletteMode APaletteMode)
    : TPxScreen4(QlMode8Width, QlScreenHeight, ABits), FPaletteMode(APaletteMode) {
  FBytesPerLine = QlBytesPerLine;
  // SetPixel never touches the flash bits, so without this fill they would keep whatever the
  // memory held. ABits must have room for the full 32768 bytes.
  std::fill_n(ABits, QlScreenSize, uint8_t(0));
}

int32_t TPxSinclairQL8Screen::GetPixel(int32_t, int32_t) const {
  return 0;
}

void TPxSinclairQL8Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  // The two-colour conversion delivers 1 for the light colour, which would be blue here; 7 is
  // white.
  if (FPaletteMode == TPxPaletteMode::BlackWhite && color > 0)
    color = 7;
  // Colour 5 (magenta) at (5, 0) goes to byte 2 with mask 20h: bit 5 of byte 2 is cleared, and
  // bits 5 and 4 of byte 3 are set for red and blue.
  const int32_t at = QlMode8Byte(x, y);
  const uint8_t mask = QlMode8Mask(x);
  SetBits(FBits[at], mask, (color & 2) != 0);
  SetBits(FBits[at + 1], mask, (color & 4) != 0);
  SetBits(FBits[at + 1], static_cast<uint8_t>(mask >> 1), (color & 1) != 0);
}

// ---------------------------------------------------------------------------------------------------------
// GD2 colours

void FillQlMode16PaletteLinear(TPxPalette256 &APalette) {
  // The same colours in the same order as FillQlMode16Palette, but kept as linear values instead
  // of rounded sRGB bytes, for the converter to compare with. The index must stay equal to the
  // colour number, because it is what the file stores.
  APalette.Clear();
  for (int32_t value = 0; value < 256; ++value) {
    int32_t red, green, blue;
    QlMode16Levels(static_cast<uint8_t>(value), red, green, blue);
    APalette.AddLinRGB(MakeLinRGBColor(SRGB3BitToLinear(red), SRGB3BitToLinear(green), SRGB3BitToLinear(blue)));
  }
  APalette.PrepareCaches();
}

namespace {

// The neighbouring levels of AValue among ACount levels ATable[AFirst + AStep k]: both the first at or
// below it, both the last at or above it, else the first pair that encloses it (lower, upper).  A NaN
// raises EOSError 87.
void LevelPair(const double *ATable, int32_t AFirst, int32_t AStep, int32_t ACount, double AValue, uint8_t &ALow,
               uint8_t &AHigh) {
  // Comparisons with NaN are false, so it would slip through both end tests and the search would
  // quietly return the topmost pair.
  if (std::isnan(AValue))
    RaiseLastOSError(ERROR_INVALID_PARAMETER);
  const auto level = [&](int32_t k) { return ATable[AFirst + AStep * k]; };
  // Diffused error can push a channel beyond either end of the table. Such a value gets the end
  // level twice, so the callers still receive a full pair.
  if (AValue <= level(0)) {
    ALow = AHigh = static_cast<uint8_t>(AFirst);
    return;
  }
  if (AValue >= level(ACount - 1)) {
    ALow = AHigh = static_cast<uint8_t>(AFirst + AStep * (ACount - 1));
    return;
  }
  // The first level at or above AValue (k >= 1 here); the pair is (k - 1, k).
  int32_t lo = 1, hi = ACount - 1;
  // The table must ascend. Throughout the search level(lo - 1) < AValue <= level(hi) holds, so it
  // ends on the first level that is not below AValue. An exact hit on level k comes back as the
  // upper of the pair (k - 1, k).
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (level(mid) >= AValue)
      hi = mid;
    else
      lo = mid + 1;
  }
  // Converts k back to a table index: with AFirst 1 and AStep 2, lo = 5 gives the levels 9 and 11.
  ALow = static_cast<uint8_t>(AFirst + AStep * (lo - 1));
  AHigh = static_cast<uint8_t>(AFirst + AStep * lo);
}

// The eight combinations of three level pairs, red outermost, the upper level first.
int32_t Combine(const uint8_t ARed[2], const uint8_t AGreen[2], const uint8_t ABlue[2], TQlLevels *ACandidates) {
  // Index 0 of each pair is the upper level, as the callers pass element 1 for ALow. Clamped
  // channels produce repeated candidates, which cost time but do not change the choice.
  int32_t n = 0;
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t g = 0; g < 2; ++g)
      for (int32_t b = 0; b < 2; ++b)
        ACandidates[n++] = {ARed[r], AGreen[g], ABlue[b]};
  return n;
}

} // namespace

// In each channel the nearest level is one of the two around the value, so the nearest colour is
// among their combinations. ACandidates must hold 8 entries for mode 32 and 16 for mode 33.
int32_t QlTrueColorCandidates(bool AMode33, const TPxLinRGBColor &AColor, TQlLevels *ACandidates) {
  uint8_t red[2], green[2], blue[2];
  if (!AMode33) {
    const double *t5 = PxLevelTable5Bit(), *t6 = PxLevelTable6Bit();
    LevelPair(t5, 0, 1, 32, AColor.R, red[1], red[0]);
    LevelPair(t6, 0, 1, 64, AColor.G, green[1], green[0]);
    LevelPair(t5, 0, 1, 32, AColor.B, blue[1], blue[0]);
    return Combine(red, green, blue, ACandidates);
  }
  const double *t6 = PxLevelTable6Bit();
  int32_t n = 0;
  // The three channels of mode 33 share their lowest bit, so their levels must be all even or all
  // odd. The first pass takes 0, 2 .. 62 and the second 1, 3 .. 63: a value between levels 10 and
  // 11 yields 10 and 12, then 9 and 11.
  for (int32_t first : {0, 1}) {
    LevelPair(t6, first, 2, 32, AColor.R, red[1], red[0]);
    LevelPair(t6, first, 2, 32, AColor.G, green[1], green[0]);
    LevelPair(t6, first, 2, 32, AColor.B, blue[1], blue[0]);
    n += Combine(red, green, blue, ACandidates + n);
  }
  return n;
}

uint16_t QlTrueColorWord(bool AMode33, const TQlLevels &ALevels) {
  if (!AMode33)
    return static_cast<uint16_t>((ALevels.R << 11) | (ALevels.G << 5) | ALevels.B);
  // The common lowest bit is taken from blue alone, which is right only for levels of equal
  // parity, as QlTrueColorCandidates makes them. Levels R 62, G 0, B 0 form 07C0h, returned as
  // C007h: mode 33 is stored high byte first, mode 32 low byte first, and the swap lets both use
  // one kind of screen.
  return SwapWord(static_cast<uint16_t>(((ALevels.G & 0x3E) << 10) | ((ALevels.R & 0x3E) << 5) | ALevels.B));
}

// Works through the picture pixel by pixel: reads the colour with the error it has received, takes
// the nearest candidate, writes it to preview and screen, and spreads the difference. The image's
// own pixels are overwritten on the way, so an object serves for one conversion.
std::unique_ptr<TPxBitmap> TPxSinclairQLTrueColorImage::Convert(const std::atomic<uint8_t> *ACancel,
                                                                const TPxDestEngineOptions &AOptions,
                                                                TPxData *AScreen) {
  // Must precede the loop, which matches the adjusted pixels.
  ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  const TPxDitherMethod method = AOptions.DitherMethod();
  const bool serpentine = AOptions.SerpentineScanning();
  const double strength = AOptions.ErrorDiffusion() / 100.0;
  auto preview = std::make_unique<TPxBitmap24>(Width(), Height());
  const double *t5 = PxLevelTable5Bit(), *t6 = PxLevelTable6Bit();
  // These must be the tables QlTrueColorCandidates searched, since the levels it returns are
  // indices into them. Green has 64 levels in both modes.
  const double *redTable = FMode33 ? t6 : t5, *blueTable = FMode33 ? t6 : t5;
  // The preview bytes of every level, so that no pixel converts its colour back to sRGB.
  uint8_t bytes5[32], bytes6[64];
  for (int32_t i = 0; i < 64; ++i) {
    if (i < 32)
      bytes5[i] = LinearToSRGBByte(t5[i]);
    bytes6[i] = LinearToSRGBByte(t6[i]);
  }
  const uint8_t *redBytes = FMode33 ? bytes6 : bytes5, *blueBytes = FMode33 ? bytes6 : bytes5;
  TQlLevels candidates[16];
  bool mirror = false;
  for (int32_t y = 0; y < Height(); ++y) {
    // Preview, screen and image are all addressed by scan column j, so they must run in the same
    // direction; one left out would have its mirrored rows reversed.
    preview->SetMirror(mirror);
    if (AScreen)
      AScreen->SetMirror(mirror);
    SetMirror(mirror);
    for (int32_t j = 0; j < Width(); ++j) {
      // A null ACancel means the conversion cannot be stopped. Relaxed order is enough, as no
      // other data is read on the strength of the flag.
      if (ACancel && ACancel->load(std::memory_order_relaxed))
        throw EAbort();
      // The image mirrors the column itself: scan column j is the physical pixel of this row's direction.
      TPxColorValue &pixel = *GetPixels(j, y);
      // A copy is needed: the pixel is overwritten below, and the error is computed from this
      // earlier value.
      const TPxLinRGBColor l = pixel.GetLinRGB();
      const int32_t count = QlTrueColorCandidates(FMode33, l, candidates);
      int32_t best = 0;
      double bestDistance = 0;
      for (int32_t k = 0; k < count; ++k) {
        const double dr = l.R - redTable[candidates[k].R], dg = l.G - t6[candidates[k].G],
                     db = l.B - blueTable[candidates[k].B];
        // Squared distance in linear light with equal channel weights. The strict comparison keeps
        // the first of equally near candidates, which favours the upper levels.
        const double distance = dr * dr + dg * dg + db * db;
        if (k == 0 || distance < bestDistance) {
          best = k;
          bestDistance = distance;
        }
      }
      const TQlLevels &chosen = candidates[best];
      const TPxLinRGBColor c = MakeLinRGBColor(redTable[chosen.R], t6[chosen.G], blueTable[chosen.B]);
      pixel.SetLinRGB(c);
      preview->SetPixel(j, y, (redBytes[chosen.R] << 16) | (bytes6[chosen.G] << 8) | blueBytes[chosen.B]);
      if (AScreen)
        AScreen->SetPixel(j, y, QlTrueColorWord(FMode33, chosen));
      // Passes on the part that the chosen colour missed: with red 0.50 wanted, 0.47 chosen and a
      // strength of 0.9, 0.027 is spread.
      DiffuseError(j, y, method, {(l.R - c.R) * strength, (l.G - c.G) * strength, (l.B - c.B) * strength});
    }
    if (serpentine)
      mirror = !mirror;
  }
  // With serpentine scanning and an even height the last row runs mirrored; without this reset the
  // caller would address the preview's columns backwards.
  preview->SetMirror(false);
  if (AScreen)
    AScreen->SetMirror(false);
  SetMirror(false);
  return preview;
}

// ---------------------------------------------------------------------------------------------------------
// Options and engines

namespace {

constexpr std::string_view QlPlatformName = "Sinclair QL";

// "2:3" and "1:0.75" in the pixel-aspect table.
constexpr uint8_t QlMode4Aspect = 7;
constexpr uint8_t QlMode8Aspect = 13;

class TPxSinclairQL4EngineOptions final : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(QlMode4Width, QlScreenHeight); }

protected:
  // The base must run first, so that these values replace its defaults.
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(QlMode4Aspect);
    SetPaletteMode(TPxPaletteMode::Color);
    SetErrorDiffusion(90);
  }
};

class TPxSinclairQL8EngineOptions final : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(QlMode8Width, QlScreenHeight); }

protected:
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(QlMode8Aspect);
    SetPaletteMode(TPxPaletteMode::Color);
    SetErrorDiffusion(90);
  }
};

// Modes 16, 32 and 33: 512 x 480, the size editable.
class TPxSinclairQLPicEngineOptions final : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(QlPicNativeWidth, QlPicNativeHeight); }
};

// The screens do no bounds checks: a picture of another size would write past them.
void CheckScreenSize(const TBitmap32 &ASource, int32_t AWidth) {
  if (ASource.Width() != AWidth || ASource.Height() != QlScreenHeight)
    RaiseInternalError();
}

class TPxSinclairQLScreenEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return QlPlatformName; }
  // Offers no dimension controls, because the screen size is fixed; the derived classes supply the
  // masks of the choices their mode allows.
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(AspectMask());
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(PaletteModeMask());
    ABuilder.AddDitheringControls(false, false);
  }

protected:
  virtual uint32_t AspectMask() const = 0;
  virtual uint32_t PaletteModeMask() const = 0;
};

// "QL 4 512x256x2": black, green, red, white (or two of them and black in the grey modes).
class TPxSinclairQL4Engine final : public TPxSinclairQLScreenEngine {
public:
  std::string_view ModeName() const override { return "QL 4 512x256x2"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxSinclairQL4EngineOptions>();
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const TPxPaletteMode mode = AOptions.PaletteMode();
    // The check must come before the screen is written, as SetPixel computes offsets for exactly
    // this size.
    CheckScreenSize(ASource, QlMode4Width);
    auto streams = std::make_unique<TPxStreamList>();
    // The screen writes straight into the stream's memory, so the stream list must live until the
    // conversion is done.
    TPxSinclairQL4Screen screen(streams->Add("scr4", QlScreenSize).Memory(), mode);
    TPxImage image(ASource);
    std::unique_ptr<TPxBitmap> preview;
    if (mode == TPxPaletteMode::BlackWhite) {
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    } else {
      // The palette belongs to the options, so the colours used remain there after the conversion.
      TPxPalette256 &palette = AOptions.GetPalette();
      palette.Clear();
      switch (mode) {
      case TPxPaletteMode::GrayGreen:
      case TPxPaletteMode::GrayRed:
        // The order black, green or red, white is what SetPixel expects when it maps indices to QL
        // colours.
        palette.AddRGB(0x00, 0x00, 0x00);
        if (mode == TPxPaletteMode::GrayGreen)
          palette.AddRGB(0x00, 0xFF, 0x00);
        else
          palette.AddRGB(0xFF, 0x00, 0x00);
        palette.AddRGB(0xFF, 0xFF, 0xFF);
        AOptions.SetUseAsGrayPalette(true);
        break;
      case TPxPaletteMode::Color: FillQlMode4Palette(palette); break;
      default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
      }
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &palette, nullptr);
    }
    AStreams = std::move(streams);
    return preview;
  }

protected:
  // 1152 = 2^7 + 2^10, one bit per entry of the pixel-aspect table; bit 7 is QlMode4Aspect and
  // must be included for the default to be selectable.
  uint32_t AspectMask() const override { return 1152; } // "2:3", "1:1"
  uint32_t PaletteModeMask() const override {
    return PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::GrayGreen) |
           PxPaletteModeBit(TPxPaletteMode::GrayRed) | PxPaletteModeBit(TPxPaletteMode::Color);
  }
};

// "QL 8 256x256x3": the eight primaries.
class TPxSinclairQL8Engine final : public TPxSinclairQLScreenEngine {
public:
  std::string_view ModeName() const override { return "QL 8 256x256x3"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxSinclairQL8EngineOptions>();
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const TPxPaletteMode mode = AOptions.PaletteMode();
    // Refused up front, since the code below treats each mode other than BlackWhite as colour.
    if (mode != TPxPaletteMode::BlackWhite && mode != TPxPaletteMode::Color)
      RaiseLastOSError(ERROR_INVALID_PARAMETER);
    CheckScreenSize(ASource, QlMode8Width);
    auto streams = std::make_unique<TPxStreamList>();
    TPxSinclairQL8Screen screen(streams->Add("scr8", QlScreenSize).Memory(), mode);
    TPxImage image(ASource);
    std::unique_ptr<TPxBitmap> preview;
    if (mode == TPxPaletteMode::BlackWhite) {
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    } else {
      TPxPalette256 &palette = AOptions.GetPalette();
      // The entries must be in the order B + 2G + 4R, because SetPixel splits the index into those
      // bits.
      palette.FillPrimaries8RGB();
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &palette, nullptr);
    }
    AStreams = std::move(streams);
    return preview;
  }

protected:
  // 9216 = 2^10 + 2^13; bit 13 is QlMode8Aspect.
  uint32_t AspectMask() const override { return 9216; } // "1:1", "1:0.75"
  uint32_t PaletteModeMask() const override {
    return PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::Color);
  }
};

// The GD2 modes: a ".pic" header, then the pixels.
class TPxSinclairQLPicEngine : public TPxDestEngineClass {
public:
  // AMode must be 16, 32 or 33: ModeName takes anything else for 33, and GetQlPicSize raises on
  // it.
  explicit TPxSinclairQLPicEngine(int32_t AMode) : FMode(AMode) {}
  std::string_view PlatformName() const override { return QlPlatformName; }
  std::string_view ModeName() const override {
    return FMode == 16 ? "GD2 16 512x480x8" : FMode == 32 ? "GD2 32 512x480x16" : "GD2 33 512x480x16";
  }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxSinclairQLPicEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(0);
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The greatest width is 32767, whose line of 65534 bytes still fits the header field. The
    // limit holds for mode 16 too, although its lines are half as long.
    const int32_t width = ASource.Width(), height = ASource.Height();
    // The header stores 16-bit sizes and line lengths.
    if (width < 1 || height < 1 || 2 * width > 0xFFFF || height > 0xFFFF)
      RaiseLastOSError(ERROR_INVALID_PARAMETER);
    auto streams = std::make_unique<TPxStreamList>();
    // A 512 x 480 picture takes 245770 bytes in mode 16 and 491530 in modes 32 and 33. The pixels
    // start right after the ten header bytes, with no padding between lines.
    uint8_t *bytes = streams->Add("pic", GetQlPicSize(width, height, FMode)).Memory();
    InitQlPicHeader(bytes, width, height, FMode);
    std::unique_ptr<TPxBitmap> preview;
    if (FMode == 16) {
      TPxPalette256 &palette = AOptions.GetPalette();
      FillQlMode16PaletteLinear(palette);
      TPxImage image(ASource);
      TPxScreen8 screen(width, height, bytes + QlPicHeaderSize);
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &palette, nullptr);
    } else {
      // Mode 33's result palette shows the 256 mode-16 colours; the conversion does not use it.
      if (FMode == 33)
        FillQlMode16PaletteLinear(AOptions.GetPalette());
      TPxSinclairQLTrueColorImage image(ASource, FMode == 33);
      TPxScreen16 screen(width, height, bytes + QlPicHeaderSize);
      preview = image.Convert(ACancel, AOptions, &screen);
    }
    AStreams = std::move(streams);
    return preview;
  }

private:
  int32_t FMode;
};

// Convert is const and keeps its working state in locals and in the options, so one object per
// mode is enough.
const TPxSinclairQL4Engine SinclairQL4Engine;
const TPxSinclairQL8Engine SinclairQL8Engine;
const TPxSinclairQLPicEngine SinclairQL16Engine(16);
const TPxSinclairQLPicEngine SinclairQL32Engine(32);
const TPxSinclairQLPicEngine SinclairQL33Engine(33);

} // namespace

void RegisterPlatformSinclairQL(TPxDestEngineList &AList) {
  AList.AddEngine(SinclairQL4Engine);
  AList.AddEngine(SinclairQL8Engine);
  AList.AddEngine(SinclairQL16Engine);
  AList.AddEngine(SinclairQL32Engine);
  AList.AddEngine(SinclairQL33Engine);
}
