#include "PxPlatformTMS9918Palettes.h"

#include "PxColor.h"
#include "PxPalette.h"

namespace {

// The TMS9918 colours as the MSX2 VDP shows them in its default palette (MSX2 technical handbook);
// entry 1 is one level above entry 0 in every channel.
constexpr uint8_t MsxDefaultColors[16][3] = {{0, 0, 0},      {1, 1, 1},       {62, 184, 73},   {116, 208, 125},
                                             {89, 85, 224},  {128, 118, 241}, {185, 94, 81},   {101, 219, 239},
                                             {219, 101, 89}, {255, 137, 125}, {204, 195, 94},  {222, 208, 135},
                                             {58, 162, 65},  {183, 102, 181}, {204, 204, 204}, {255, 255, 255}};

// A 3-bit level as a byte: directly (round(v x 255 / 7)) or through the V9958's 5-bit scale (the 5-bit
// level round(v x 31 / 7), then round(w x 255 / 31)).
constexpr uint8_t Level3Direct[8] = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr uint8_t Level3Scale31[8] = {0, 33, 74, 107, 148, 181, 222, 255};
// The 3-bit levels of SCREEN 8's 2-bit blue.
constexpr int32_t Screen8BlueLevels[4] = {0, 2, 4, 7};

} // namespace

void FillMsxDefaultPalette(TPxPalette256 &APalette) {
  TPxPaletteUpdate update(APalette);
  APalette.Clear();
  for (const auto &c : MsxDefaultColors)
    APalette.AddRGB(c[0], c[1], c[2]);
}

void FillMsxThreeGrayPalette(TPxPalette256 &APalette) {
  TPxPaletteUpdate update(APalette);
  APalette.Clear();
  for (int32_t i : {1, 14, 15})
    APalette.AddRGB(MsxDefaultColors[i][0], MsxDefaultColors[i][1], MsxDefaultColors[i][2]);
}

TPxStdRGBColor MakeMsxScreen8Color(bool AScale31, int32_t ARed, int32_t AGreen, int32_t ABlue) {
  const uint8_t *levels = AScale31 ? Level3Scale31 : Level3Direct;
  return MakeStdRGBColor(levels[ARed & 7], levels[AGreen & 7], levels[ABlue & 7]);
}

void FillMsxScreen8Palette(TPxPalette256 &APalette, bool AScale31) {
  TPxPaletteUpdate update(APalette);
  APalette.Clear();
  for (int32_t index = 0; index < 256; ++index)
    APalette.AddStdRGB(MakeMsxScreen8Color(AScale31, (index >> 2) & 7, (index >> 5) & 7, Screen8BlueLevels[index & 3]));
}
