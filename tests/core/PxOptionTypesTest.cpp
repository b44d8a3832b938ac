/*
 * Pins the option tables and helpers to exact values, so that a changed number, a reordered row or
 * a reworded name fails here. The pixel aspect table is checked twice, once against a literal copy
 * and once by parsing each name and comparing its ratio with the stored pair. The remaining tests
 * cover the packing of a size into 64 bits, byte-per-colour sets, and the text shown for enum
 * values, including values that have no name.
 */
#include "PxOptionTypes.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(OptionTypes, PixelAspectTable) {
  // The names state pixel width : pixel height = Second / First.
  struct Row {
    const char *Name;
    uint32_t First, Second;
  };
  // Rows are compared by index, so their order counts too. For "1:2.4" the pair 12, 5 gives 5 / 12
  // = 0.4167, which is 1 / 2.4.
  const Row expected[] = {{"1:2.4", 12, 5},        {"1:2", 2, 1},      {"1.138:2", 1000, 569},
                          {"0.6:1", 5, 3},         {"1:1.37", 48, 35}, {"0.7375:1", 10000, 7375},
                          {"3:4", 4, 3},           {"2:3", 3, 2},      {"1:1.2", 6, 5},
                          {"0.92:1", 100, 92},     {"1:1", 1, 1},      {"1.25:1", 4, 5},
                          {"1.138:1", 500, 569},   {"1:0.75", 3, 4},   {"7:5", 5, 7},
                          {"1.475:1", 1000, 1475}, {"1.5:1", 2, 3},    {"2:1", 1, 2},
                          {"2.276:1", 250, 569},   {"8:3", 3, 8},      {"4:1", 1, 4},
                          {"4.552:1", 500, 2276}};
  // Stops the test on a length mismatch, since the loop indexes both arrays with one bound.
  ASSERT_EQ(std::size(expected), PxPixelAspects.size());
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PxPixelAspects[i].Name, expected[i].Name);
    EXPECT_EQ(PxPixelAspects[i].First, expected[i].First);
    EXPECT_EQ(PxPixelAspects[i].Second, expected[i].Second);
  }
  // The constant is an index into the table, so a row inserted before "1:1" must move it as well.
  EXPECT_EQ(PxPixelAspects[PxSquarePixelAspect].Name, "1:1");
}

TEST(OptionTypes, PixelAspectNamesStateTheRatio) {
  // Parse "a:b" and compare a/b with Second/First; the table's pairs are exact to the name's digits.
  for (const TPxPixelAspect &aspect : PxPixelAspects) {
    const std::string name(aspect.Name);
    const size_t colon = name.find(':');
    ASSERT_NE(colon, std::string::npos) << name;
    const double stated = std::stod(name.substr(0, colon)) / std::stod(name.substr(colon + 1));
    // The cast keeps this from being an integer division, which would turn 5 / 12 into 0.
    const double pair = static_cast<double>(aspect.Second) / aspect.First;
    // The tolerance is needed for "1:1.37": 1 / 1.37 is 0.7299 while 35 / 48 is 0.7292.
    EXPECT_NEAR(stated, pair, 0.002) << name;
  }
}

TEST(OptionTypes, SizesPackWidthLowHeightHigh) {
  EXPECT_EQ(PxMakeSize(8, 8), 0x0000000800000008u);
  EXPECT_EQ(PxMakeSize(256, 192), (uint64_t{192} << 32) | 256u);
  EXPECT_EQ(PxSizeWidth(PxMakeSize(2048, 1)), 2048);
  EXPECT_EQ(PxSizeHeight(PxMakeSize(2048, 1)), 1);
  // Each half reads back as a signed 32-bit number, so all bits set gives -1.
  EXPECT_EQ(PxSizeWidth(PxMakeSize(0xFFFFFFFFu, 7)), -1);
  EXPECT_EQ(PxSizeHeight(PxMakeSize(0, 0x80000000u)), INT32_MIN);
}

TEST(OptionTypes, ColorSets) {
  TPxColorSet a{}, b{};
  EXPECT_EQ(PxColorSetCount(a), 0);
  EXPECT_TRUE(PxColorSetsEqual(a, b));
  a[0] = 1;
  a[4095] = 200; // any non-zero byte is a member
  // Counts members, not byte values: 1 and 200 make 2.
  EXPECT_EQ(PxColorSetCount(a), 2);
  EXPECT_FALSE(PxColorSetsEqual(a, b));
  b = a;
  EXPECT_TRUE(PxColorSetsEqual(a, b));
  b[4095] = 1; // same membership, different byte: not equal
  EXPECT_FALSE(PxColorSetsEqual(a, b));
  PxClearColorSet(a);
  EXPECT_EQ(PxColorSetCount(a), 0);
}

TEST(OptionTypes, ListNames) {
  EXPECT_EQ(PxPositionModeName(TPxPositionMode::Centred), "Centred");
  EXPECT_EQ(PxColorUsageName(TPxColorUsage::DarkOnlyForceBright), "Dark only but force set bright bit");
  EXPECT_EQ(PxFlickerStyleName(TPxFlickerStyle::Mixed), "Mixed");
  EXPECT_EQ(PxMixCalculationName(TPxMixCalculation::Linear), "Linear");
  EXPECT_EQ(PxCellMethodName(TPxCellMethod::V2), "V2");
  // The name holds an en dash, spelled as its three UTF-8 bytes, not a hyphen.
  EXPECT_EQ(PxDitherMethodName(TPxDitherMethod::FloydSteinberg), "Floyd\xE2\x80\x93Steinberg");
  EXPECT_EQ(PxDitherMethodName(TPxDitherMethod::Atkinson), "Atkinson");
  // Methods 3 to 7 by number, as the settings panel's list shows a method and as its kernel is named.
  const std::string_view Methods3To7[] = {"Burkes", "Sierra", "Two-row Sierra", "Sierra Lite", "Stucki"};
  for (int method = 3; method <= 7; ++method)
    EXPECT_EQ(PxDitherMethodName(static_cast<TPxDitherMethod>(method)), Methods3To7[method - 3]) << method;
  // A value outside the list yields an empty name.
  EXPECT_EQ(PxDitherMethodName(static_cast<TPxDitherMethod>(10)), "");
  EXPECT_EQ(PxPaletteModeName(TPxPaletteMode::BlackWhite), "Black/white");
  EXPECT_EQ(PxPaletteModeName(TPxPaletteMode::Color64), "Color (64 colors, slow)");
  // 13..15 begin with the Cyrillic Es (D0 A1 in UTF-8), the others with a Latin C.
  EXPECT_EQ(PxPaletteModeName(TPxPaletteMode::ColorBright), "\xD0\xA1olor (bright)");
  EXPECT_EQ(PxPaletteModeName(TPxPaletteMode::Color), "\xD0\xA1olor");
  EXPECT_EQ(PxPaletteModeName(TPxPaletteMode::ColorWithoutGray), "\xD0\xA1olor without gray");
  EXPECT_EQ(PxPaletteModeName(TPxPaletteMode::Custom), "Custom");
  EXPECT_EQ(PxPaletteModeName(static_cast<TPxPaletteMode>(21)), "");
  EXPECT_EQ(PxPaletteUsageName(1), "Black + 15 colors");
  EXPECT_EQ(PxPaletteUsageName(3), "");
}
