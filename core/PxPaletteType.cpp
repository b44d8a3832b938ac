/*
 * Turns a palette type into one of two texts: an identifier spelled like the type's enumerator, or
 * a label for display. Both public functions go through one checked lookup into a constant table
 * whose row number is the type's numeric value, so the order of the rows is part of the contract.
 * The table is built at compile time and never written, so lookups need no set-up call, no lock
 * and no allocation. A value that is not a palette type ends in "Internal error" rather than in a
 * text.
 */
#include "PxPaletteType.h"

#include "PxColor.h"

namespace {

// One row of the table. Both members are views of string literals, which live as long as the
// program, so a row owns nothing and can be copied or returned freely. A row left out at the end
// of the table would still compile and give two empty views, while a row too many is a compile
// error. A row inserted or dropped in the middle shifts the texts of all types after it.
struct TPaletteTypeText {
  // Distinct for each row, so it can identify a type, unlike the display text. Case matters in
  // comparisons: row 81 is "ptPentEvoPWM3" with a capital E, while rows 78 to 80 begin
  // "ptPentevo".
  std::string_view Name;
  // Not unique: rows 37 and 63 both read "MSX", so a type cannot be recovered from this text
  // alone. Its size counts bytes, not characters: row 15 shows five letters but holds six bytes,
  // because its first letter takes two, and it does not compare equal to a "Color" typed in Latin
  // letters.
  std::string_view DisplayName;
};

// Indexed by the type's value.  The texts are the program's own and are shown exactly so; "Сolor"
// starts with the Cyrillic Es (UTF-8 D0 A1).
constexpr TPaletteTypeText PaletteTypeTexts[PaletteTypeCount] = {
    {"ptRGB888", "RGB888"},                                                  // 0
    {"ptRGB777", "RGB777"},                                                  // 1
    {"ptRGB666", "RGB666"},                                                  // 2
    {"ptRGB565", "RGB565"},                                                  // 3
    {"ptRGB555", "RGB555"},                                                  // 4
    {"ptRGB444", "RGB444"},                                                  // 5
    {"ptRGB333", "RGB333"},                                                  // 6
    {"ptRGB332", "RGB332"},                                                  // 7
    {"ptRGB222", "RGB222"},                                                  // 8
    {"ptRGB111", "RGB111"},                                                  // 9
    {"ptBW", "Black/white"},                                                 // 10
    {"ptWB", "White/black"},                                                 // 11
    {"ptFixed", "Fixed"},                                                    // 12
    {"ptOptimized", "Optimized"},                                            // 13
    {"ptAuto", "Auto"},                                                      // 14
    {"ptColored", "Сolor"},                                                  // 15
    {"ptCPCGateArray", "Gate Array (sRGB)"},                                 // 16
    {"ptCPCGateArrayRGB", "Gate Array (RGB)"},                               // 17
    {"ptCPCASIC", "ASIC (sRGB)"},                                            // 18
    {"ptCPCASICRGB", "ASIC (RGB)"},                                          // 19
    {"ptCPCPlus", "CPC Plus"},                                               // 20
    {"ptMSX9938", "Yamaha V9938"},                                           // 21
    {"ptMSX9958", "Yamaha V9958"},                                           // 22
    {"ptMSXYJK", "YJK"},                                                     // 23
    {"ptMSXYJK_YAE", "YJK+YAE"},                                             // 24
    {"ptMSXYUV", "YUV"},                                                     // 25
    {"ptPulsar", "Pulsar (205)"},                                            // 26
    {"ptColoredLinear", "Linear"},                                           // 27
    {"ptAlone", "Alone (160)"},                                              // 28
    {"ptStdRGBMiddle", "RGB (128)"},                                         // 29
    {"ptOrthodox", "Orthodox"},                                              // 30
    {"ptColored15", "15 colors"},                                            // 31
    {"ptColored16of256", "16 from 256 colors"},                              // 32
    {"ptColored15x1", "15 colors (single byte)"},                            // 33
    {"ptColored15x2", "15 colors (double byte)"},                            // 34
    {"ptColored64x1", "64 colors (single byte)"},                            // 35
    {"ptColored64x2", "64 colors (double byte)"},                            // 36
    {"ptColoredMSX", "MSX"},                                                 // 37
    {"ptColoredCPC", "Amstrad CPC"},                                         // 38
    {"ptColoredEMU", "EMU"},                                                 // 39
    {"ptColoredEMUStudio", "EmuStudio"},                                     // 40
    {"ptColoredVirtualVector", "Virtual Vector"},                            // 41
    {"ptColoredDDp", "DDp"},                                                 // 42
    {"ptBackGreenRedYellowLow", "B/Green/Red/Brown (low intensity)"},        // 43
    {"ptBackGreenRedYellowHigh", "B/Green/Red/Yellow (high intensity)"},     // 44
    {"ptBackCyanMagentaWhiteLow", "B/Cyan/Magenta/Gray (low intensity)"},    // 45
    {"ptBackCyanMagentaWhiteHigh", "B/Cyan/Magenta/White (high intensity)"}, // 46
    {"ptBackCyanRedWhiteLow", "B/Cyan/Red/Gray (low intensity)"},            // 47
    {"ptBackCyanRedWhiteHigh", "B/Cyan/Red/White (high intensity)"},         // 48
    {"ptV10", "v1.0"},                                                       // 49
    {"ptV11", "v1.1"},                                                       // 50
    {"ptV11Gray", "v1.1 (Gray)"},                                            // 51
    {"ptColored5", "5 colors"},                                              // 52
    {"ptColored8", "8 colors"},                                              // 53
    {"ptColored16", "16 colors"},                                            // 54
    {"ptColoredBRGB", "Black + RGB"},                                        // 55
    {"ptColoredWRGB", "White + RGB"},                                        // 56
    {"ptColored4096", "4096 colors"},                                        // 57
    {"ptGray8", "8 colors (gray)"},                                          // 58
    {"ptGray16", "16 colors (gray)"},                                        // 59
    {"ptGrayBRGB", "Black + Gray"},                                          // 60
    {"ptGrayWRGB", "White + Gray"},                                          // 61
    {"ptTI99Calculated", "Calculated"},                                      // 62
    {"ptTI99MSX", "MSX"},                                                    // 63
    {"ptTI99Adam", "Coleco ADAM"},                                           // 64
    {"ptTI99Convert9918", "Convert9918"},                                    // 65
    {"ptPMD85A", "Standard"},                                                // 66
    {"ptPMD85B", "Gray (PMD 85-3)"},                                         // 67
    {"ptPMD85C", "Gray (Didaktik Alfa)"},                                    // 68
    {"ptPMD85D", "Color RGB (PMD 85-1/2/2A)"},                               // 69
    {"ptPMD85E", "Color RGB (PMD 85-3)"},                                    // 70
    {"ptPMD85F", "Color TV (PMD 85-3)"},                                     // 71
    {"ptPMD85GCustom", "Custom"},                                            // 72
    {"ptPMD85H", "ColorAce"},                                                // 73
    {"ptEvoEGA", "EGA (00, 55, AA, FF)"},                                    // 74
    {"ptEvoEGAPWM1", "EGA + PWM 1 bit"},                                     // 75
    {"ptEvoEGAPWM2", "EGA + PWM 2 bit"},                                     // 76
    {"ptEvoEGAPWM3", "EGA + PWM 3 bit"},                                     // 77
    {"ptPentevo", "Pentevo (00, 5D, A2, FF)"},                               // 78
    {"ptPentevoPWM1", "Pentevo + PWM 1 bit"},                                // 79
    {"ptPentevoPWM2", "Pentevo + PWM 2 bit"},                                // 80
    {"ptPentEvoPWM3", "Pentevo + PWM 3 bit"},                                // 81
    {"ptVideoDAC", "Video DAC"},                                             // 82
    {"ptCommandore64Dark", "Dark"},                                          // 83
    {"ptCommandore64Light", "Light"},                                        // 84
};

// The single place where a type becomes a row number, shared by both public functions so that they
// accept and refuse the same values. It returns a reference into the constant table, not a copy,
// and that reference stays valid for the whole run.
const TPaletteTypeText &TextOf(TPxPaletteType AType) {
  // Must come before the indexing: an enum variable can hold a number that names no type, for
  // instance after a cast from a stored integer, and the array access itself checks no bounds.
  if (!IsPaletteType(AType))
    RaiseInternalError();
  // The enum value converts to the index directly, with no offset or search: value 7 picks row 7,
  // whose texts are "ptRGB332" and "RGB332".
  return PaletteTypeTexts[AType];
}

} // namespace

// Returns the view by value; its characters belong to the literal, so the caller may keep it
// without copying and must not free it. For value 74 the result is "EGA (00, 55, AA, FF)". Use the
// other function where the text has to tell types apart.
std::string_view PaletteTypeDisplayName(TPxPaletteType AType) {
  return TextOf(AType).DisplayName;
}

// Same lookup and lifetime as the display text, but with the identifier of the row: value 63 gives
// "ptTI99MSX" here, where the display text is just "MSX".
std::string_view PaletteTypeName(TPxPaletteType AType) {
  return TextOf(AType).Name;
}
