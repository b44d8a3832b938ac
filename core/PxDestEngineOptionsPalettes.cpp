// The built-in palettes of the options: black and white, the ZX Spectrum colour models with their
// two-frame mixes, and the fixed palettes of the Spectra modes.
#include "PxDestEngineOptions.h"

#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxZxColorModel.h"
#include "SysUtils.h"

#include <cmath>

namespace {

// Appends model colours AFrom .. ATo - 1 in index order.
void AppendZxModelColors(TPxPalette256 &APalette, const TPxZxColorModel &AModel, int AFrom, int ATo) {
  // ATo itself is left out, so 0 and 16 append the whole model and 8 and 16 only its upper half.
  for (int i = AFrom; i < ATo; ++i)
    APalette.AddStdRGB(PxZxModelColor(AModel, i));
}

} // namespace

void TPxDestEngineOptions::BuildBlackWhitePalette() {
  // While an update is open the palette keeps its present entries, because the return comes before
  // StartPalette clears them.
  if (FUpdateCount > 0)
    return;
  TPxPalette256 &palette = StartPalette();
  palette.AddUniqueLinRGB(LinBlack);
  palette.AddUniqueLinRGB(LinWhite);
}

void TPxDestEngineOptions::BuildZxModelPalette() {
  if (FUpdateCount > 0)
    return;
  // The called builder tests FUpdateCount again, but it is already known not to be above zero
  // here, so the two-colour palette does get built.
  if (FPaletteMode == TPxPaletteMode::BlackWhite) {
    BuildBlackWhitePalette();
    return;
  }
  AppendZxModelColors(StartPalette(), PxZxColorModel(FPaletteType), 0, 16);
}

void TPxDestEngineOptions::BuildZxModelPaletteGray() {
  if (FUpdateCount > 0)
    return;
  const TPxZxColorModel &model = PxZxColorModel(FPaletteType);
  TPxPalette256 &palette = StartPalette();
  // Outside gray mode the result is the same 16 entries as the model palette, with entry i holding
  // model colour i.
  if (FPaletteMode != TPxPaletteMode::Gray) {
    AppendZxModelColors(palette, model, 0, 16);
    return;
  }
  // These are the indices whose low three bits are all clear or all set. The palette then has four
  // entries, so entry 2 is model colour 8 and a palette index is no longer a model index.
  for (int i : {0, 7, 8, 15})
    palette.AddStdRGB(PxZxModelColor(model, i));
}

void TPxDestEngineOptions::BuildZxModelBrightPalette() {
  if (FUpdateCount > 0)
    return;
  // Entry 0 holds model colour 8, so a model index is the palette index plus 8.
  AppendZxModelColors(StartPalette(), PxZxColorModel(FPaletteType), 8, 16);
}

void TPxDestEngineOptions::BuildZxGigaMixPalette(bool AExcludeMirrored) {
  // FMaxFlickering is a percentage, while the gray difference it is compared with below is not: 25
  // becomes 0.25.
  const double limit = FMaxFlickering / 100.0;
  const TPxZxColorModel &model = PxZxColorModel(FPaletteType);
  // The mixes always need all 16 model colours, so the model is built here whatever the palette mode
  // (black/white would give two) and whether or not an update is open (the model builder would skip).
  TPxPalette256 zx;
  AppendZxModelColors(zx, model, 0, 16);
  // A new object replaces the palette here, whereas StartPalette clears the one it gets from
  // GetPalette. A reference to the former palette must not be used for the mixes.
  FPalette = std::make_unique<TPxPalette256>();
  TPxPalette256 &palette = *FPalette;
  const bool darkOnly = FColorUsage == TPxColorUsage::DarkOnly || FColorUsage == TPxColorUsage::DarkOnlyForceBright;
  const bool brightOnly = FColorUsage == TPxColorUsage::BrightOnly;
  const bool grayOnly = FPaletteMode == TPxPaletteMode::Gray;
  const auto isGrayIndex = [](int AIndex) { return AIndex == 0 || AIndex == 7 || AIndex == 8 || AIndex == 15; };
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) {
      // Linear mode averages the two colours as linear RGB. Otherwise each channel gets its own
      // mix level from the model, and the three levels together give the colour.
      if (FMixCalculation == TPxMixCalculation::Linear) {
        palette.AddLinRGB(AverageLinRGB(zx.GetLinRGB(b), zx.GetLinRGB(a)));
      } else {
        palette.AddStdRGB(PxZxModelRGB(model, PxZxMixLevel(model, b, a, PxZxRedBit),
                                       PxZxMixLevel(model, b, a, PxZxGreenBit),
                                       PxZxMixLevel(model, b, a, PxZxBlueBit)));
      }
      // This index is right only because every pass appends exactly one entry to a palette that
      // began empty: a = 2, b = 5 is entry 37. Unwanted pairs are therefore flagged as Excluded
      // and not skipped, which would shift all later entries.
      const int index = 16 * a + b;
      TPxColor &entry = *palette.GetPColor(index);
      const TPxStdRGBColor bytes = entry.GetStdRGB();
      // Pure black and pure white do not count as gray mixes, so FExcludeGrayMixes leaves them
      // alone.
      const bool grayMix = bytes.R == bytes.G && bytes.G == bytes.B && bytes.R > 0 && bytes.R < 255;
      // A gray difference equal to the limit is still allowed. A pair with a in the upper half and
      // b in the lower is always excluded, so of colours 1 and 9 only a = 1, b = 9 (entry 25) can
      // remain, and FSafeMode drops that one too. Pairs that contain colour 7 are exempt from the
      // gray mix rule.
      entry.Excluded = std::abs(zx.GetLinGray(b) - zx.GetLinGray(a)) > limit || (darkOnly && (a > 7 || b > 7)) ||
                       (brightOnly && (a < 8 || b < 8)) || (FExcludeGrayMixes && a != 7 && b != 7 && grayMix) ||
                       (AExcludeMirrored && a > b) || (grayOnly && (!isGrayIndex(a) || !isGrayIndex(b))) ||
                       (FSafeMode && a < 8 && b > 7) || (a > 7 && b < 8);
    }
  }
}

// Byte levels of the Spectra interface's 2-bit DAC.
static constexpr uint8_t SpectraLevels[4] = {0x00, 0x59, 0xB9, 0xFF};

void FillSpectra16Palette(TPxPalette256 &APalette) {
  // The position in the table is the palette index. Black stands at both 0 and 8 so that each
  // bright colour lies 8 above its dark one.
  static const TPxLinRGBColor Colors[16] = {
      LinBlack, LinDarkBlue, LinDarkRed, LinDarkMagenta, LinDarkGreen, LinDarkCyan, LinDarkYellow, LinGray,
      LinBlack, LinBlue,     LinRed,     LinMagenta,     LinGreen,     LinCyan,     LinYellow,     LinWhite};
  APalette.Clear();
  for (const TPxLinRGBColor &c : Colors)
    APalette.AddLinRGB(c);
}

void FillSpectra64Palette(TPxPalette256 &APalette) {
  APalette.Clear();
  // Green is the outermost loop and blue the innermost, so the index is 16 * green + 4 * red +
  // blue in level numbers. Levels green 1, red 2, blue 3 give entry 27 with the bytes B9, 59, FF.
  for (uint8_t g : SpectraLevels)
    for (uint8_t r : SpectraLevels)
      for (uint8_t b : SpectraLevels)
        APalette.AddRGB(r, g, b);
}

void TPxDestEngineOptions::BuildLinearZxPalette() {
  FillSpectra16Palette(StartPalette());
}

void TPxDestEngineOptions::BuildRGB64Palette() {
  FillSpectra64Palette(StartPalette());
}

void TPxDestEngineOptions::BuildThreeGrayPalette() {
  TPxPalette256 &palette = StartPalette();
  palette.AddLinRGB(LinBlack);
  palette.AddLinRGB(LinGray);
  palette.AddLinRGB(LinWhite);
}

void TPxDestEngineOptions::BuildFourGrayPalette() {
  TPxPalette256 &palette = StartPalette();
  // The grays use the same four levels as the 64-colour palette, where they are entries 0, 21, 42
  // and 63.
  for (uint8_t v : SpectraLevels)
    palette.AddRGB(v, v, v);
}

void TPxDestEngineOptions::BuildSpectraPalette() {
  const bool gray = FPaletteMode == TPxPaletteMode::Gray;
  // The two 15-colour types get the 16-entry palette or three grays; every other type gets 64
  // colours or four grays. None of these four builders tests FUpdateCount, so they also build
  // while an update is open.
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

// The reference is to the palette in use, not to a copy, so it is empty from here until the caller
// has added its colours.
TPxPalette256 &TPxDestEngineOptions::StartPalette() {
  TPxPalette256 &palette = GetPalette();
  palette.Clear();
  return palette;
}
