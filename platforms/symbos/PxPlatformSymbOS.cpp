/*
 * Holds the SymbOS colours once, as levels, and turns them into palettes. The reader calls the
 * fill functions, while the writer takes the levels through SymbOSColorLevels and does its own
 * conversion.
 */
#include "PxPlatformSymbOS.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "SysUtils.h"

namespace {

// The SymbOS colours as levels of red, green and blue.
constexpr TSymbOSLevels SymbOSColors[16] = {
    {2, 2, 1}, {0, 0, 0}, {2, 1, 0}, {1, 0, 0}, {0, 2, 2}, {0, 0, 1}, {1, 1, 2}, {0, 0, 2},
    {2, 2, 2}, {0, 1, 0}, {0, 2, 0}, {2, 0, 2}, {2, 2, 0}, {1, 1, 1}, {2, 1, 1}, {2, 0, 0},
};

} // namespace

// Only the low four bits of the index count, so 16 gives colour 0 again.
TSymbOSLevels SymbOSColorLevels(int32_t AIndex) {
  return SymbOSColors[AIndex & 15];
}

void RaiseSymbOSPaletteError() {
  throw EOSError(ERROR_INVALID_PASSWORD, "SymbOS pictures have no such palette type or palette mode.");
}

void FillSymbOSGrayPalette(TPxPalette256 &APalette) {
  APalette.Clear();
  for (uint8_t level : {0x00, 0x55, 0xAA, 0xFF})
    APalette.AddRGB(level, level, level);
}

void FillSymbOSPalette(TPxPalette256 &APalette, TPxPaletteType APaletteType) {
  // Stays unset for ptColoredLinear, whose branch below does not read it.
  uint8_t bytes[3];
  switch (APaletteType) {
  case ptColoredLinear: break;
  case ptColoredMSX: bytes[0] = 0x00, bytes[1] = 0x92, bytes[2] = 0xFF; break;
  case ptColoredCPC: bytes[0] = 0x00, bytes[1] = 0x88, bytes[2] = 0xFF; break;
  // The throw comes before Clear, so a refused type leaves APalette as it was.
  default: RaiseSymbOSPaletteError();
  }
  APalette.Clear();
  for (const TSymbOSLevels &c : SymbOSColors)
    if (APaletteType == ptColoredLinear)
      APalette.AddLinRGB(MakeLinRGBColor(c.R / 2.0, c.G / 2.0, c.B / 2.0));
    else
      APalette.AddStdRGB(MakeStdRGBColor(bytes[c.R], bytes[c.G], bytes[c.B]));
}
