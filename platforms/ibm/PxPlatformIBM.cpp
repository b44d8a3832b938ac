/*
 * Holds the CGA colour tables and builds a four-colour palette from them. The chosen background
 * goes in first as entry 0, and the three colours that belong to the palette type follow as
 * entries 1..3.
 */
#include "PxPlatformIBM.h"

#include "PxPalette.h"
#include "SysUtils.h"

const std::array<TPxCgaBackground, 15> CgaBackgroundColors = {{
    {"Black", 0x000000},
    {"Low blue", 0x0000AA},
    {"Low green", 0x00AA00},
    {"Low cyan", 0x00AAAA},
    {"Low red", 0xAA0000},
    {"Low magenta", 0xAA00AA},
    {"Brown", 0xAA5500},
    {"Gray", 0xAAAAAA},
    {"Blue", 0x5555FF},
    {"Green", 0x55FF55},
    {"Cyan", 0x55FFFF},
    {"Red", 0xFF5555},
    {"Magenta", 0xFF55FF},
    {"Yellow", 0xFFFF55},
    {"White", 0xFFFFFF},
}};

// The order has to match the rows of CgaColors, which FillCgaPalette picks by distance from the
// first type.
const std::array<TPxPaletteType, 6> CgaPaletteTypes = {ptBackGreenRedYellowLow,   ptBackGreenRedYellowHigh,
                                                       ptBackCyanMagentaWhiteLow, ptBackCyanMagentaWhiteHigh,
                                                       ptBackCyanRedWhiteLow,     ptBackCyanRedWhiteHigh};

namespace {

// Colours 1..3 of each CGA palette, in the order of CgaPaletteTypes.
constexpr uint32_t CgaColors[6][3] = {
    {0x00AA00, 0xAA0000, 0xAA5500}, {0x55FF55, 0xFF5555, 0xFFFF55}, {0x00AAAA, 0xAA00AA, 0xAAAAAA},
    {0x55FFFF, 0xFF55FF, 0xFFFFFF}, {0x00AAAA, 0xAA0000, 0xAAAAAA}, {0x55FFFF, 0xFF5555, 0xFFFFFF},
};

void AddQuad(TPxPalette256 &APalette, uint32_t AColor) {
  APalette.AddRGB(static_cast<uint8_t>(AColor >> 16), static_cast<uint8_t>(AColor >> 8), static_cast<uint8_t>(AColor));
}

} // namespace

void FillCgaPalette(TPxPalette256 &APalette, TPxPaletteType AType, int32_t ABackground) {
  // Cleared before the checks, so a rejected type or background leaves the caller with an empty
  // palette.
  APalette.Clear();
  if (AType < ptBackGreenRedYellowLow || AType > ptBackCyanRedWhiteHigh)
    throw EOSError(86);
  if (ABackground < 0 || ABackground >= static_cast<int32_t>(CgaBackgroundColors.size()))
    throw EOSError(87);
  AddQuad(APalette, CgaBackgroundColors[static_cast<size_t>(ABackground)].Color);
  // Type 46 less 43 picks row 3: 55FFFF, FF55FF, FFFFFF.
  for (uint32_t color : CgaColors[AType - ptBackGreenRedYellowLow])
    AddQuad(APalette, color);
}
