/*
 * Turns the stored setting bytes into the names the settings lists show, and holds the colour-set
 * helpers and the pixel-aspect table. Each name function casts its enumeration to its byte and
 * hands it, with the matching table, to one bounds-checked lookup, so a byte beyond the table
 * gives an empty view. The views point at string literals and stay valid for the whole run. The
 * tables are constant and the colour-set functions work only on the caller's arrays, so no call
 * depends on an earlier one.
 */
#include "PxOptionTypes.h"

#include <algorithm>
#include <cstring>

namespace {

// N is deduced from the table passed in, so the bound follows when a name is added. Any byte can
// be stored, hence the check: with the four position names, 3 gives "Centred" and 4 an empty view.
// That view's data() is null, unlike a literal's, so callers must go by its length.
template <size_t N> std::string_view NameAt(const std::string_view (&ANames)[N], uint8_t AIndex) {
  return AIndex < N ? ANames[AIndex] : std::string_view();
}

// In this and the following tables a name's place is its enumerator's number, so a name inserted
// or moved in the middle would relabel stored settings.
const std::string_view PositionModeNames[] = {"Fit source in result", "Fit result in source", "Stretched", "Centred"};
const std::string_view ColorUsageNames[] = {"Dark and bright", "Dark only", "Dark only but force set bright bit",
                                            "Bright only"};
const std::string_view FlickerStyleNames[] = {"Lines", "Chessboard", "Mixed"};
const std::string_view MixCalculationNames[] = {"Standard", "Linear"};
const std::string_view CellMethodNames[] = {"V1", "V2"};
// The dash of "Floyd–Steinberg" is U+2013.
const std::string_view DitherMethodNames[] = {"None",
                                              "Floyd\u2013Steinberg",
                                              "Jarvis, Judice & Ninke",
                                              "Burkes",
                                              "Sierra",
                                              "Two-row Sierra",
                                              "Sierra Lite",
                                              "Stucki",
                                              "Atkinson",
                                              "Ordered 2x2"};
// The first letter of "Сolor" in 13, 14 and 15 is the Cyrillic capital Es (U+0421), as the lists have it.
const std::string_view PaletteModeNames[] = {"Black/white",
                                             "Gray",
                                             "Gray (green)",
                                             "Gray (red)",
                                             "Gray (17 colors)",
                                             "Gray (32 colors)",
                                             "5 colors",
                                             "8 colors",
                                             "8 from 15 colors",
                                             "8 from 16 colors",
                                             "Color (17 colors)",
                                             "Color (32 colors, slow)",
                                             "Color (64 colors, slow)",
                                             "\u0421olor (bright)",
                                             "\u0421olor",
                                             "\u0421olor without gray",
                                             "4 colors per image",
                                             "4 colors per line",
                                             "RGB",
                                             "GRB",
                                             "Custom"};
// No enumeration stands behind this table; the raw byte is the index.
const std::string_view PaletteUsageNames[] = {"15 colors", "Black + 15 colors", "16 colors"};

} // namespace

std::string_view PxPositionModeName(TPxPositionMode AValue) {
  return NameAt(PositionModeNames, static_cast<uint8_t>(AValue));
}
std::string_view PxColorUsageName(TPxColorUsage AValue) {
  return NameAt(ColorUsageNames, static_cast<uint8_t>(AValue));
}
std::string_view PxFlickerStyleName(TPxFlickerStyle AValue) {
  return NameAt(FlickerStyleNames, static_cast<uint8_t>(AValue));
}
std::string_view PxMixCalculationName(TPxMixCalculation AValue) {
  return NameAt(MixCalculationNames, static_cast<uint8_t>(AValue));
}
std::string_view PxCellMethodName(TPxCellMethod AValue) {
  return NameAt(CellMethodNames, static_cast<uint8_t>(AValue));
}
// The index is the stored number, not the method's place in the panel's list: 9 gives "Ordered
// 2x2", 10 an empty view.
std::string_view PxDitherMethodName(TPxDitherMethod AValue) {
  return NameAt(DitherMethodNames, static_cast<uint8_t>(AValue));
}
// For 13 to 15 the name starts with a Cyrillic letter, so comparing it with a Latin "Color" fails.
std::string_view PxPaletteModeName(TPxPaletteMode AValue) {
  return NameAt(PaletteModeNames, static_cast<uint8_t>(AValue));
}
std::string_view PxPaletteUsageName(uint8_t AValue) {
  return NameAt(PaletteUsageNames, AValue);
}

// A TPxColorSet declared without an initialiser holds indeterminate bytes, so clear it before
// setting single flags.
void PxClearColorSet(TPxColorSet &ASet) noexcept {
  ASet.fill(0);
}

// Any non-zero flag counts once, whatever its value: flags 1, 0 and 255 make 2.
int32_t PxColorSetCount(const TPxColorSet &ASet) noexcept {
  return static_cast<int32_t>(std::count_if(ASet.begin(), ASet.end(), [](uint8_t AFlag) { return AFlag != 0; }));
}

// Compares bytes, not membership: two sets with the same members differ if one flags a colour with
// 1 and the other with 2. The array's size serves as the byte count because each element is one
// byte.
bool PxColorSetsEqual(const TPxColorSet &A, const TPxColorSet &B) noexcept {
  return std::memcmp(A.data(), B.data(), A.size()) == 0;
}

// Pixel shapes of the supported machines' video modes; the pair gives the ratio exactly (for example
// 1.138:1 is 569/500, 2.276:1 its double).
const std::array<TPxPixelAspect, PxPixelAspectCount> PxPixelAspects = {{
    {"1:2.4", 12, 5},        {"1:2", 2, 1},      {"1.138:2", 1000, 569},
    {"0.6:1", 5, 3},         {"1:1.37", 48, 35}, {"0.7375:1", 10000, 7375},
    {"3:4", 4, 3},           {"2:3", 3, 2},      {"1:1.2", 6, 5},
    {"0.92:1", 100, 92},     {"1:1", 1, 1},      {"1.25:1", 4, 5},
    {"1.138:1", 500, 569},   {"1:0.75", 3, 4},   {"7:5", 5, 7},
    {"1.475:1", 1000, 1475}, {"1.5:1", 2, 3},    {"2:1", 1, 2},
    {"2.276:1", 250, 569},   {"8:3", 3, 8},      {"4:1", 1, 4},
    {"4.552:1", 500, 2276},
}};
