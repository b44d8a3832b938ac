#include "PxPlatformPMD85.h"

#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

namespace {

constexpr TPxStdRGBColor White = {0xFF, 0xFF, 0xFF};

// The colours of lit pixels by attribute 0..3 as the PMD 85-1/2/2A/3 and Didaktik Alfa monitors show them
// (R, G, B bytes).  "Standard" has only the colours of attributes 0 and 1: bit 7 has no effect.
constexpr TPxStdRGBColor StandardColors[2] = {White, {0xBF, 0xBF, 0xBF}};
constexpr TPxStdRGBColor AttributeColors[5][4] = {
    {White, {0xDF, 0xDF, 0xDF}, {0xBF, 0xBF, 0xBF}, {0xA0, 0xA0, 0xA0}},              // Gray (PMD 85-3)
    {{0xA0, 0xA0, 0xA0}, {0xBF, 0xBF, 0xBF}, {0xDF, 0xDF, 0xDF}, White},              // Gray (Didaktik Alfa)
    {{0x50, 0xFF, 0x50}, {0xFF, 0xFF, 0x50}, {0x50, 0xFF, 0xFF}, White},              // Color RGB (PMD 85-1/2/2A)
    {{0x50, 0xFF, 0x50}, {0xFF, 0x50, 0x50}, {0x50, 0x50, 0xFF}, {0xFF, 0x50, 0xFF}}, // Color RGB (PMD 85-3)
    {White, {0x00, 0xA0, 0x00}, {0xFF, 0x50, 0x50}, {0xA0, 0x00, 0x00}},              // Color TV (PMD 85-3)
};

// The ColorAce colours, entry 0 black (unlit pixels), from the ColorAce interface's description.
constexpr TPxStdRGBColor ColorAceColors[8] = {
    {0x00, 0x00, 0x00}, {0x50, 0x50, 0xFF}, {0xFF, 0x50, 0x50}, {0xFF, 0x50, 0xFF},
    {0x50, 0xFF, 0x50}, {0x50, 0xFF, 0xFF}, {0xFF, 0xFF, 0x00}, White};

// The colour a byte pair shows: row = this byte's attribute, column = the other byte's.
constexpr uint8_t ColorAceTable[4][4] = {{4, 6, 5, 7}, {6, 2, 3, 3}, {5, 3, 1, 3}, {7, 3, 3, 3}};
// The code of colours 0..7 (bits 0-1 the even line's attribute, bits 2-3 the odd line's): one entry of
// the table above for each colour.
constexpr uint8_t ColorAceCodes[8] = {0, 10, 5, 15, 0, 8, 4, 12};

void AddColor(TPxPalette256 &APalette, const TPxStdRGBColor &AColor) {
  // White as the exact linear 1.0, as black is the exact 0.0.
  if (AColor.R == 0xFF && AColor.G == 0xFF && AColor.B == 0xFF)
    APalette.AddLinRGB({1, 1, 1});
  else
    APalette.AddStdRGB(AColor);
}

} // namespace

void FillPmd85Palette(const TPxDestEngineOptions *AOptions, TPxPalette256 &APalette, TPxPaletteType APaletteType) {
  if (APaletteType < ptPMD85A || APaletteType > ptPMD85GCustom)
    throw EOSError(87);
  if (APaletteType == ptPMD85GCustom && !AOptions)
    RaiseInternalError();
  APalette.Clear();
  APalette.AddLinRGB({0, 0, 0});
  switch (APaletteType) {
  case ptPMD85A:
    for (const TPxStdRGBColor &color : StandardColors)
      AddColor(APalette, color);
    break;
  case ptPMD85GCustom:
    for (int32_t i = 0; i < 4; ++i)
      APalette.AddStdRGB(AOptions->AttributeColor(i));
    break;
  default:
    for (const TPxStdRGBColor &color : AttributeColors[APaletteType - ptPMD85B])
      AddColor(APalette, color);
  }
}

void FillPmd85ColorAcePalette(TPxPalette256 &APalette) {
  APalette.Clear();
  APalette.AddLinRGB({0, 0, 0});
  for (int32_t i = 1; i < 8; ++i)
    AddColor(APalette, ColorAceColors[i]);
}

int32_t Pmd85ColorAceColor(uint8_t AThis, uint8_t AOther) {
  return ColorAceTable[AThis >> 6][AOther >> 6];
}

int32_t Pmd85ColorAceCode(int32_t AColor) {
  if (AColor < 0 || AColor > 7)
    RaiseInternalError();
  return ColorAceCodes[AColor];
}

std::string Pmd85FileExtension(TPxPaletteType APaletteType) {
  if (APaletteType < ptPMD85A || APaletteType > ptPMD85H)
    throw EOSError(87);
  return std::string("85") + static_cast<char>('A' + (APaletteType - ptPMD85A));
}
