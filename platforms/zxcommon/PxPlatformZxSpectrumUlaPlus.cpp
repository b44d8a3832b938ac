/*
 * Turns ULAplus colour codes into RGB colours and into palettes. Single colours and the full
 * palette both go through CodeColor, and under ptV11Gray the greying follows as a second step. The
 * grey palette is found by testing eight grey levels against a freshly built full palette.
 */
#include "PxPlatformZxSpectrumUlaPlus.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

namespace {

// The two blue rows of the ULAplus hardware versions: the first (v1.0) spreads the four codes over levels 0,
// 3, 4, 7, the revised one (v1.1) over 0, 3, 5, 7, which makes 182 a grey of the palette.
constexpr int32_t BlueLevels[2][4] = {{0, 3, 4, 7}, {0, 3, 5, 7}};

TPxStdRGBColor CodeColor(uint8_t ACode, TPxPaletteType AType) {
  return {UlaPlusExpand3To8((ACode >> 2) & 7), UlaPlusExpand3To8((ACode >> 5) & 7),
          UlaPlusExpand3To8(UlaPlusBlueLevel(ACode & 3, AType))};
}

} // namespace

int32_t UlaPlusBlueLevel(int32_t ABlueCode, TPxPaletteType AType) {
  return BlueLevels[(AType == ptV11 || AType == ptV11Gray) ? 1 : 0][ABlueCode & 3];
}

TPxStdRGBColor UlaPlusColorToRgb(uint8_t ACode, TPxPaletteType AType) {
  TPxStdRGBColor color = CodeColor(ACode, AType);
  if (AType == ptV11Gray) {
    TPxColor grey;
    grey.InitStdRGB(color);
    grey.MakeGray();
    color = grey.GetStdRGB();
  }
  return color;
}

void FillUlaPlusPalette(TPxPalette256 &APalette, TPxPaletteType AType) {
  APalette.Clear();
  for (int32_t code = 0; code < 256; ++code)
    APalette.AddStdRGB(CodeColor(static_cast<uint8_t>(code), AType));
  if (AType == ptV11Gray)
    APalette.MakeGray();
}

void BuildUlaPlusGrayPalette(TPxPalette256 &APalette, TPxPaletteType AType) {
  if (AType == ptV11Gray)
    throw EOSError(87);
  TPxPalette256 full;
  FillUlaPlusPalette(full, AType);
  APalette.Clear();
  for (int32_t j = 0; j < 8; ++j) {
    const uint8_t level = UlaPlusExpand3To8(j);
    const TPxStdRGBColor grey{level, level, level};
    // The search returns the closest entry even if it is not grey, so the comparison below
    // decides. Under "v1.0" level 3 gives 109, which blue code 1 also reaches, and is kept; level
    // 1 gives 36, which no blue code reaches.
    const int nearest = full.FindNearestStdRGB(grey);
    if (full.GetStdRGB(nearest) == grey)
      APalette.AddUniqueStdRGB(grey);
  }
  APalette.SortByLuminance(0);
}
