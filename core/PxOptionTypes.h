// Value types of one conversion's settings: the byte enumerations the options store, colour sets, sizes
// packed into 64 bits and the pixel-aspect table.  Plain values and constant tables; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The numbers are the stored values: settings panels store list positions and every algorithm switches
// on them, so they never change.  Any byte is storable; values beyond the named ones are kept as given.

// How the source region is fitted into the result.
enum class TPxPositionMode : uint8_t { FitSourceInResult = 0, FitResultInSource = 1, Stretched = 2, Centred = 3 };

// Which half of an attribute palette a cell may use.
enum class TPxColorUsage : uint8_t { DarkAndBright = 0, DarkOnly = 1, DarkOnlyForceBright = 2, BrightOnly = 3 };

// Pattern of two-frame (flicker) modes.
enum class TPxFlickerStyle : uint8_t { Lines = 0, Chessboard = 1, Mixed = 2 };

// Colour of a two-frame mix: Standard mixes the channel levels through the colour model's matrix,
// Linear takes the mean of the two linear colours.
enum class TPxMixCalculation : uint8_t { Standard = 0, Linear = 1 };

// Attribute-cell algorithm.
enum class TPxCellMethod : uint8_t { V1 = 0, V2 = 1 };

// Error-diffusion method, named after its kernel and as the settings panel's list names it (the list
// shows the methods in an order of its own).  Ordered2x2 exists in cell conversions only; elsewhere it
// diffuses nothing, like None.
enum class TPxDitherMethod : uint8_t {
  None = 0,
  FloydSteinberg = 1,
  JarvisJudiceNinke = 2,
  Burkes = 3,
  Sierra = 4,
  TwoRowSierra = 5,
  SierraLite = 6,
  Stucki = 7,
  Atkinson = 8,
  Ordered2x2 = 9,
};

// Which palette a mode builds; each engine offers a subset.
enum class TPxPaletteMode : uint8_t {
  BlackWhite = 0,
  Gray = 1,
  GrayGreen = 2,
  GrayRed = 3,
  Gray17 = 4,
  Gray32 = 5,
  Colors5 = 6,
  Colors8 = 7,
  Colors8From15 = 8,
  Colors8From16 = 9,
  Color17 = 10,
  Color32 = 11,
  Color64 = 12,
  ColorBright = 13,
  Color = 14,
  ColorWithoutGray = 15,
  FourColorsPerImage = 16,
  FourColorsPerLine = 17,
  RGB = 18,
  GRB = 19,
  Custom = 20,
};

// The bit of a palette mode in a set of palette modes.
constexpr uint32_t PxPaletteModeBit(TPxPaletteMode AMode) {
  return 1u << static_cast<uint32_t>(AMode);
}

// Names shown in the settings lists (UTF-8); "" for a value without a name.
std::string_view PxPositionModeName(TPxPositionMode AValue);
std::string_view PxColorUsageName(TPxColorUsage AValue);
std::string_view PxFlickerStyleName(TPxFlickerStyle AValue);
std::string_view PxMixCalculationName(TPxMixCalculation AValue);
std::string_view PxCellMethodName(TPxCellMethod AValue);
std::string_view PxDitherMethodName(TPxDitherMethod AValue);
std::string_view PxPaletteModeName(TPxPaletteMode AValue);
// The palette usage (a byte, PaletteUsage): 0 "15 colors", 1 "Black + 15 colors", 2 "16 colors".
std::string_view PxPaletteUsageName(uint8_t AValue);

// A subset of a colour space of up to 4096 colours: one flag byte per colour index, non-zero = member.
using TPxColorSet = std::array<uint8_t, 4096>;

void PxClearColorSet(TPxColorSet &ASet) noexcept;
// Number of non-zero flags.
int32_t PxColorSetCount(const TPxColorSet &ASet) noexcept;
// True when all 4096 bytes are equal.
bool PxColorSetsEqual(const TPxColorSet &A, const TPxColorSet &B) noexcept;

// Sizes (minimum, maximum, native) and pixel-aspect pairs travel as one 64-bit value: the width (or
// first number) in the low 32 bits, the height (or second number) in the high 32 bits.
using TPxSize64 = uint64_t;

constexpr TPxSize64 PxMakeSize(uint32_t AWidth, uint32_t AHeight) noexcept {
  return uint64_t{AWidth} | (uint64_t{AHeight} << 32);
}
constexpr int32_t PxSizeWidth(TPxSize64 ASize) noexcept {
  return static_cast<int32_t>(ASize & 0xFFFFFFFFu);
}
constexpr int32_t PxSizeHeight(TPxSize64 ASize) noexcept {
  return static_cast<int32_t>(ASize >> 32);
}

// One entry of the pixel-aspect list.  The ratio the name states (pixel width : pixel height) equals
// Second / First.
struct TPxPixelAspect {
  std::string_view Name;
  uint32_t First;
  uint32_t Second;
};

inline constexpr int32_t PxPixelAspectCount = 22;
// Index of "1:1", the default of every mode without a native aspect.
inline constexpr uint8_t PxSquarePixelAspect = 10;

extern const std::array<TPxPixelAspect, PxPixelAspectCount> PxPixelAspects;
