/*
 * Pins the number, name and display text of TPxPaletteType values. Sample rows are compared
 * exactly, then a loop over the whole range checks what must hold for every value, and the last
 * lines check that numbers outside the range are refused. The two tests share no state.
 */
#include "PxPaletteType.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Rows from every region of the enumeration; the values are stored in options by number.
TEST(PaletteType, ValuesNamesAndDisplayNames) {
  struct {
    TPxPaletteType Type;
    int Value;
    // In the ptColored row the bytes D0 A1 are one UTF-8 character; the second escape ends there
    // because the following "o" is not a hex digit.
    const char *Name, *DisplayName;
  } cases[] = {
      {ptRGB888, 0, "ptRGB888", "RGB888"},
      {ptRGB111, 9, "ptRGB111", "RGB111"},
      {ptBW, 10, "ptBW", "Black/white"},
      {ptWB, 11, "ptWB", "White/black"},
      {ptColored, 15, "ptColored", "\xD0\xA1olor"},
      {ptCPCGateArray, 16, "ptCPCGateArray", "Gate Array (sRGB)"},
      {ptMSXYJK_YAE, 24, "ptMSXYJK_YAE", "YJK+YAE"},
      {ptPulsar, 26, "ptPulsar", "Pulsar (205)"},
      {ptColored16of256, 32, "ptColored16of256", "16 from 256 colors"},
      {ptColoredMSX, 37, "ptColoredMSX", "MSX"},
      {ptColoredEMUStudio, 40, "ptColoredEMUStudio", "EmuStudio"},
      {ptBackGreenRedYellowLow, 43, "ptBackGreenRedYellowLow", "B/Green/Red/Brown (low intensity)"},
      {ptBackCyanRedWhiteHigh, 48, "ptBackCyanRedWhiteHigh", "B/Cyan/Red/White (high intensity)"},
      {ptV11Gray, 51, "ptV11Gray", "v1.1 (Gray)"},
      {ptGrayWRGB, 61, "ptGrayWRGB", "White + Gray"},
      {ptTI99MSX, 63, "ptTI99MSX", "MSX"},
      {ptPMD85D, 69, "ptPMD85D", "Color RGB (PMD 85-1/2/2A)"},
      {ptEvoEGA, 74, "ptEvoEGA", "EGA (00, 55, AA, FF)"},
      {ptPentevo, 78, "ptPentevo", "Pentevo (00, 5D, A2, FF)"},
      {ptPentEvoPWM3, 81, "ptPentEvoPWM3", "Pentevo + PWM 3 bit"},
      {ptVideoDAC, 82, "ptVideoDAC", "Video DAC"},
      {ptCommandore64Light, 84, "ptCommandore64Light", "Light"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(static_cast<int>(c.Type), c.Value) << c.Name;
    EXPECT_EQ(PaletteTypeName(c.Type), c.Name);
    EXPECT_EQ(PaletteTypeDisplayName(c.Type), c.DisplayName) << c.Name;
  }
  // Checked at compile time, so a wider underlying type stops the build.
  static_assert(sizeof(TPxPaletteType) == 1);
}

// Over all 85 values: names unique and of the "pt" form; display names unique except "MSX" twice; the one
// non-ASCII character is the Cyrillic Es of "Сolor".
TEST(PaletteType, AllValuesHaveTexts) {
  std::set<std::string> names, displayNames;
  int msx = 0, nonAscii = 0;
  for (int v = 0; v < PaletteTypeCount; ++v) {
    const auto t = static_cast<TPxPaletteType>(v);
    const std::string name(PaletteTypeName(t)), display(PaletteTypeDisplayName(t));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind("pt", 0), 0u) << v;
    EXPECT_FALSE(display.empty()) << name;
    EXPECT_TRUE(names.insert(name).second) << name;
    // Values 37 and 63 share this text, so it is counted instead of going through the uniqueness
    // check.
    if (display == "MSX")
      ++msx;
    else
      EXPECT_TRUE(displayNames.insert(display).second) << display;
    // With a signed plain char, bytes from 0x80 up would be negative and never counted.
    for (unsigned char ch : display)
      nonAscii += ch >= 0x80;
  }
  // The literal also pins PaletteTypeCount: a new value must be reflected here and in the limits
  // below.
  EXPECT_EQ(names.size(), 85u);
  EXPECT_EQ(msx, 2);
  EXPECT_EQ(nonAscii, 2); // the two bytes of U+0421
  EXPECT_FALSE(IsPaletteType(85));
  EXPECT_FALSE(IsPaletteType(-1));
  EXPECT_TRUE(IsPaletteType(84));
  EXPECT_THROW(PaletteTypeDisplayName(static_cast<TPxPaletteType>(85)), Exception);
  EXPECT_THROW(PaletteTypeName(static_cast<TPxPaletteType>(255)), Exception);
}
