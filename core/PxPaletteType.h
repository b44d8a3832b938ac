// The palette types by which engines, options and the settings panel name palettes.
#pragma once

#include <cstdint>
#include <string_view>

// One byte in the options.  The values are stored and compared by number; keep them in this order.
// A plain enumeration, so the values are written unqualified (ptRGB888) as everywhere in the program.
enum TPxPaletteType : uint8_t {
  ptRGB888 = 0,
  ptRGB777 = 1,
  ptRGB666 = 2,
  ptRGB565 = 3,
  ptRGB555 = 4,
  ptRGB444 = 5,
  ptRGB333 = 6,
  ptRGB332 = 7,
  ptRGB222 = 8,
  ptRGB111 = 9,
  ptBW = 10,
  ptWB = 11,
  ptFixed = 12,
  ptOptimized = 13,
  ptAuto = 14,
  ptColored = 15,
  ptCPCGateArray = 16,
  ptCPCGateArrayRGB = 17,
  ptCPCASIC = 18,
  ptCPCASICRGB = 19,
  ptCPCPlus = 20,
  ptMSX9938 = 21,
  ptMSX9958 = 22,
  ptMSXYJK = 23,
  ptMSXYJK_YAE = 24,
  ptMSXYUV = 25,
  ptPulsar = 26,
  ptColoredLinear = 27,
  ptAlone = 28,
  ptStdRGBMiddle = 29,
  ptOrthodox = 30,
  ptColored15 = 31,
  ptColored16of256 = 32,
  ptColored15x1 = 33,
  ptColored15x2 = 34,
  ptColored64x1 = 35,
  ptColored64x2 = 36,
  ptColoredMSX = 37,
  ptColoredCPC = 38,
  ptColoredEMU = 39,
  ptColoredEMUStudio = 40,
  ptColoredVirtualVector = 41,
  ptColoredDDp = 42,
  ptBackGreenRedYellowLow = 43,
  ptBackGreenRedYellowHigh = 44,
  ptBackCyanMagentaWhiteLow = 45,
  ptBackCyanMagentaWhiteHigh = 46,
  ptBackCyanRedWhiteLow = 47,
  ptBackCyanRedWhiteHigh = 48,
  ptV10 = 49,
  ptV11 = 50,
  ptV11Gray = 51,
  ptColored5 = 52,
  ptColored8 = 53,
  ptColored16 = 54,
  ptColoredBRGB = 55,
  ptColoredWRGB = 56,
  ptColored4096 = 57,
  ptGray8 = 58,
  ptGray16 = 59,
  ptGrayBRGB = 60,
  ptGrayWRGB = 61,
  ptTI99Calculated = 62,
  ptTI99MSX = 63,
  ptTI99Adam = 64,
  ptTI99Convert9918 = 65,
  ptPMD85A = 66,
  ptPMD85B = 67,
  ptPMD85C = 68,
  ptPMD85D = 69,
  ptPMD85E = 70,
  ptPMD85F = 71,
  ptPMD85GCustom = 72,
  ptPMD85H = 73,
  ptEvoEGA = 74,
  ptEvoEGAPWM1 = 75,
  ptEvoEGAPWM2 = 76,
  ptEvoEGAPWM3 = 77,
  ptPentevo = 78,
  ptPentevoPWM1 = 79,
  ptPentevoPWM2 = 80,
  ptPentEvoPWM3 = 81,
  ptVideoDAC = 82,
  ptCommandore64Dark = 83,
  ptCommandore64Light = 84,
};

// Number of palette types; a larger value is not a palette type (palette combo boxes rely on this).
inline constexpr int PaletteTypeCount = 85;

inline constexpr bool IsPaletteType(int AValue) noexcept {
  return AValue >= 0 && AValue < PaletteTypeCount;
}

// The UTF-8 text that lists and combo boxes show for a palette type.  Texts are not unique ("MSX"
// twice), and the first letter of ptColored's "Сolor" is the Cyrillic Es (U+0421).
// "Internal error" for a value that is not a palette type.
std::string_view PaletteTypeDisplayName(TPxPaletteType AType);

// The identifier of a palette type ("ptRGB888"), for logs and diagnostics.
// "Internal error" for a value that is not a palette type.
std::string_view PaletteTypeName(TPxPaletteType AType);
