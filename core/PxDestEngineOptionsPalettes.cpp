// The built-in palettes of the options: black and white, the ZX Spectrum colour models with their
// two-frame mixes, and the fixed palettes of the Spectra modes.
#include "PxDestEngineOptions.h"

#include "PxPalette.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

#include <cmath>

namespace {

// One ZX colour model.  Levels (0..255) per channel state:
//   0 off, 1 two-frame mix of off and normal on, 2 normal on, 3 mix of normal and bright on,
//   4 bright on, 5 mix of off and bright on.
// The matrix maps the (red, green, blue) levels to output bytes: out = Matrix x levels / 255.
struct TZxModel {
  int32_t L[6];
  int32_t Matrix[3][3];
};

// Rows for ptPulsar .. ptOrthodox, in that order.  The levels are the measured output of each make of
// machine and emulator colour scheme; Orthodox adds the unequal channel gains of the original monitor.
constexpr TZxModel ZxModels[] = {
    {{0, 118, 205, 233, 255, 159}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}, // ptPulsar
    {{0, 150, 188, 232, 255, 188}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}, // ptColoredLinear
    {{0, 96, 160, 224, 255, 160}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},  // ptAlone
    {{0, 150, 128, 232, 255, 188}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}, // ptStdRGBMiddle
    {{0, 118, 205, 233, 255, 159}, {{208, 0, 0}, {0, 228, 0}, {0, 0, 255}}}, // ptOrthodox
};

// Any other palette type reads as the linear model.
const TZxModel &ZxModelOf(TPxPaletteType AType) {
  if (AType >= ptPulsar && AType <= ptOrthodox)
    return ZxModels[AType - ptPulsar];
  return ZxModels[ptColoredLinear - ptPulsar];
}

// ZX colour index bits.
constexpr int BlueBit = 1, RedBit = 2, GreenBit = 4, BrightBit = 8;

TPxStdRGBColor ApplyMatrix(const TZxModel &AModel, int32_t AR, int32_t AG, int32_t AB) {
  uint8_t out[3];
  for (int row = 0; row < 3; ++row) {
    const int32_t sum = AR * AModel.Matrix[row][0] + AG * AModel.Matrix[row][1] + AB * AModel.Matrix[row][2];
    out[row] = static_cast<uint8_t>(Round(sum / 255.0));
  }
  return MakeStdRGBColor(out[0], out[1], out[2]);
}

TPxStdRGBColor ZxModelColor(const TZxModel &AModel, int AIndex) {
  const int32_t on = (AIndex & BrightBit) ? AModel.L[4] : AModel.L[2];
  const int32_t off = AModel.L[0];
  return ApplyMatrix(AModel, (AIndex & RedBit) ? on : off, (AIndex & GreenBit) ? on : off,
                     (AIndex & BlueBit) ? on : off);
}

// Appends model colours AFrom .. ATo - 1 in index order.
void AppendZxModelColors(TPxPalette256 &APalette, const TZxModel &AModel, int AFrom, int ATo) {
  for (int i = AFrom; i < ATo; ++i)
    APalette.AddStdRGB(ZxModelColor(AModel, i));
}

// Level of one channel seen when colours AP and AQ alternate, for the channel bit AChannel.
int32_t MixLevel(const TZxModel &AModel, int AP, int AQ, int AChannel) {
  const bool pSet = AP & AChannel, qSet = AQ & AChannel;
  const bool pBright = AP & BrightBit, qBright = AQ & BrightBit;
  if (!pSet && !qSet)
    return AModel.L[0];
  if (pSet != qSet)
    return (pSet ? pBright : qBright) ? AModel.L[5] : AModel.L[1];
  if (pBright && qBright)
    return AModel.L[4];
  if (!pBright && !qBright)
    return AModel.L[2];
  return AModel.L[3];
}

} // namespace

void TPxDestEngineOptions::BuildBlackWhitePalette() {
  if (FUpdateCount > 0)
    return;
  TPxPalette256 &palette = StartPalette();
  palette.AddUniqueLinRGB(LinBlack);
  palette.AddUniqueLinRGB(LinWhite);
}

void TPxDestEngineOptions::BuildZxModelPalette() {
  if (FUpdateCount > 0)
    return;
  if (FPaletteMode == TPxPaletteMode::BlackWhite) {
    BuildBlackWhitePalette();
    return;
  }
  AppendZxModelColors(StartPalette(), ZxModelOf(FPaletteType), 0, 16);
}

void TPxDestEngineOptions::BuildZxModelPaletteGray() {
  if (FUpdateCount > 0)
    return;
  const TZxModel &model = ZxModelOf(FPaletteType);
  TPxPalette256 &palette = StartPalette();
  if (FPaletteMode != TPxPaletteMode::Gray) {
    AppendZxModelColors(palette, model, 0, 16);
    return;
  }
  for (int i : {0, 7, 8, 15})
    palette.AddStdRGB(ZxModelColor(model, i));
}

void TPxDestEngineOptions::BuildZxModelBrightPalette() {
  if (FUpdateCount > 0)
    return;
  AppendZxModelColors(StartPalette(), ZxModelOf(FPaletteType), 8, 16);
}

void TPxDestEngineOptions::BuildZxGigaMixPalette(bool AExcludeMirrored) {
  const double limit = FMaxFlickering / 100.0;
  const TZxModel &model = ZxModelOf(FPaletteType);
  // The mixes always need all 16 model colours, so the model is built here whatever the palette mode
  // (black/white would give two) and whether or not an update is open (the model builder would skip).
  TPxPalette256 zx;
  AppendZxModelColors(zx, model, 0, 16);
  FPalette = std::make_unique<TPxPalette256>();
  TPxPalette256 &palette = *FPalette;
  const bool darkOnly = FColorUsage == TPxColorUsage::DarkOnly || FColorUsage == TPxColorUsage::DarkOnlyForceBright;
  const bool brightOnly = FColorUsage == TPxColorUsage::BrightOnly;
  const bool grayOnly = FPaletteMode == TPxPaletteMode::Gray;
  const auto isGrayIndex = [](int AIndex) { return AIndex == 0 || AIndex == 7 || AIndex == 8 || AIndex == 15; };
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) {
      if (FMixCalculation == TPxMixCalculation::Linear) {
        palette.AddLinRGB(AverageLinRGB(zx.GetLinRGB(b), zx.GetLinRGB(a)));
      } else {
        palette.AddStdRGB(ApplyMatrix(model, MixLevel(model, b, a, RedBit), MixLevel(model, b, a, GreenBit),
                                      MixLevel(model, b, a, BlueBit)));
      }
      const int index = 16 * a + b;
      TPxColor &entry = *palette.GetPColor(index);
      const TPxStdRGBColor bytes = entry.GetStdRGB();
      const bool grayMix = bytes.R == bytes.G && bytes.G == bytes.B && bytes.R > 0 && bytes.R < 255;
      entry.Excluded = std::abs(zx.GetLinGray(b) - zx.GetLinGray(a)) > limit || (darkOnly && (a > 7 || b > 7)) ||
                       (brightOnly && (a < 8 || b < 8)) || (FExcludeGrayMixes && a != 7 && b != 7 && grayMix) ||
                       (AExcludeMirrored && a > b) || (grayOnly && (!isGrayIndex(a) || !isGrayIndex(b))) ||
                       (FSafeMode && a < 8 && b > 7) || (a > 7 && b < 8);
    }
  }
}

void TPxDestEngineOptions::BuildLinearZxPalette() {
  static const TPxLinRGBColor Colors[16] = {
      LinBlack, LinDarkBlue, LinDarkRed, LinDarkMagenta, LinDarkGreen, LinDarkCyan, LinDarkYellow, LinGray,
      LinBlack, LinBlue,     LinRed,     LinMagenta,     LinGreen,     LinCyan,     LinYellow,     LinWhite};
  TPxPalette256 &palette = StartPalette();
  for (const TPxLinRGBColor &c : Colors)
    palette.AddLinRGB(c);
}

// Byte levels of the Spectra interface's 2-bit DAC.
static constexpr uint8_t SpectraLevels[4] = {0x00, 0x59, 0xB9, 0xFF};

void TPxDestEngineOptions::BuildRGB64Palette() {
  TPxPalette256 &palette = StartPalette();
  for (uint8_t g : SpectraLevels)
    for (uint8_t r : SpectraLevels)
      for (uint8_t b : SpectraLevels)
        palette.AddRGB(r, g, b);
}

void TPxDestEngineOptions::BuildThreeGrayPalette() {
  TPxPalette256 &palette = StartPalette();
  palette.AddLinRGB(LinBlack);
  palette.AddLinRGB(LinGray);
  palette.AddLinRGB(LinWhite);
}

void TPxDestEngineOptions::BuildFourGrayPalette() {
  TPxPalette256 &palette = StartPalette();
  for (uint8_t v : SpectraLevels)
    palette.AddRGB(v, v, v);
}

void TPxDestEngineOptions::BuildSpectraPalette() {
  const bool gray = FPaletteMode == TPxPaletteMode::Gray;
  if (FPaletteType == ptColored15x1 || FPaletteType == ptColored15x2) {
    if (gray)
      BuildThreeGrayPalette();
    else
      BuildLinearZxPalette();
  } else if (gray) {
    BuildFourGrayPalette();
  } else {
    BuildRGB64Palette();
  }
}

TPxPalette256 &TPxDestEngineOptions::StartPalette() {
  TPxPalette256 &palette = GetPalette();
  palette.Clear();
  return palette;
}
