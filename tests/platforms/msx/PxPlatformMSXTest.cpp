// The MSX helper module: the BSAVE header as written, palette registers and palettes.
#include "PxPlatformMSX.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The length passed is that of the data alone, and the header stores the address of the last byte,
// not one past it. For SCREEN 5 that is 30375 - 7 = 30368 bytes from address 0, so the end is
// 0x769F, low byte first.
TEST(MsxHelpers, BsaveHeaderWrittenAsBasicSavesIt) {
  uint8_t header[MsxBsaveHeaderSize];
  // The 0xAA fill makes a header byte left unwritten show up, since most expected bytes are zero.
  std::memset(header, 0xAA, sizeof(header));
  WriteBsaveHeader(header, MsxScreen5FileSize - 7, 0);
  EXPECT_EQ(std::vector<uint8_t>(header, header + 7), (std::vector<uint8_t>{0xFE, 0x00, 0x00, 0x9F, 0x76, 0x00, 0x00}));
  // 82 bytes from 0xC000 end at 0xC000 + 82 - 1 = 0xC051.
  WriteBsaveHeader(header, 89 - 7, 0xC000);
  EXPECT_EQ(std::vector<uint8_t>(header, header + 7), (std::vector<uint8_t>{0xFE, 0x00, 0xC0, 0x51, 0xC0, 0x00, 0x00}));
  EXPECT_TRUE(CheckBsaveHeader(header, 7, 89, 0xC000, 0));
}

// Entries 0, 1, 3, 28, 224 and 255 of GGGRRRBB, directly and through the V9958's 5-bit scale.
TEST(MsxHelpers, Screen8PaletteInBothExpansions) {
  // Blue has two bits, spread over the 3-bit levels 0, 2, 4 and 7. Entry 0x5E is 010 111 10: green
  // 2, red 7, blue 2, so directly (255, 73, 146). Through the 5-bit scale, level 2 becomes 9 of
  // 31, which is 74, and blue level 4 becomes 18 of 31, which is 148.
  struct TEntry {
    int Index;
    TPxStdRGBColor Direct, Scale31;
  } const entries[] = {
      {0, {0, 0, 0}, {0, 0, 0}},       {1, {0, 0, 73}, {0, 0, 74}},
      {3, {0, 0, 255}, {0, 0, 255}},   {28, {255, 0, 0}, {255, 0, 0}},
      {224, {0, 255, 0}, {0, 255, 0}}, {255, {255, 255, 255}, {255, 255, 255}},
      {2, {0, 0, 146}, {0, 0, 148}},   {4, {36, 0, 0}, {33, 0, 0}},
      {32, {0, 36, 0}, {0, 33, 0}},    {0x5E, {255, 73, 146}, {255, 74, 148}},
  };
  TPxPalette256 direct, scale31;
  FillMsxScreen8Palette(direct, false);
  FillMsxScreen8Palette(scale31, true);
  ASSERT_EQ(direct.GetCount(), 256);
  ASSERT_EQ(scale31.GetCount(), 256);
  for (const TEntry &e : entries) {
    EXPECT_EQ(direct.GetStdRGB(e.Index), e.Direct) << e.Index;
    EXPECT_EQ(scale31.GetStdRGB(e.Index), e.Scale31) << e.Index;
  }
  // The arguments are red, green and blue as 3-bit levels, so blue 3 gives 109 here, a value no
  // SCREEN 8 entry has.
  EXPECT_EQ(MakeMsxScreen8Color(false, 1, 2, 3), MakeStdRGBColor(36, 73, 109));
  EXPECT_EQ(MakeMsxScreen8Color(true, 4, 5, 6), MakeStdRGBColor(148, 181, 222));
  // The SCREEN 8 colours are colours of the chips' 512-colour models.
  for (auto [type, palette] : {std::pair{ptMSX9938, &direct}, std::pair{ptMSX9958, &scale31}}) {
    auto model = TPxPaletteRGB::CreateFromType(type, false);
    EXPECT_TRUE(model->ContainsAll(palette));
  }
}

TEST(MsxHelpers, DefaultAndGreyPalettes) {
  TPxPalette256 palette;
  // The stray colour proves that filling replaces what the palette held: the count must be 16, not
  // 17.
  palette.AddRGB(9, 9, 9);
  FillMsxDefaultPalette(palette);
  ASSERT_EQ(palette.GetCount(), 16);
  EXPECT_EQ(palette.GetStdRGB(0), MakeStdRGBColor(0, 0, 0));
  EXPECT_EQ(palette.GetStdRGB(1), MakeStdRGBColor(1, 1, 1));
  EXPECT_EQ(palette.GetStdRGB(2), MakeStdRGBColor(62, 184, 73));
  EXPECT_EQ(palette.GetStdRGB(9), MakeStdRGBColor(255, 137, 125));
  EXPECT_EQ(palette.GetStdRGB(15), MakeStdRGBColor(255, 255, 255));
  // Entry 1 is (1, 1, 1) and not pure black, so a lookup by colour can tell it from entry 0.
  EXPECT_EQ(palette.IndexOfStdRGB(MakeStdRGBColor(1, 1, 1)), 1);
  FillMsxThreeGrayPalette(palette);
  ASSERT_EQ(palette.GetCount(), 3);
  EXPECT_EQ(palette.GetStdRGB(0), MakeStdRGBColor(1, 1, 1));
  EXPECT_EQ(palette.GetStdRGB(1), MakeStdRGBColor(204, 204, 204));
  EXPECT_EQ(palette.GetStdRGB(2), MakeStdRGBColor(255, 255, 255));
}

// A register is (red level shl 4) or blue level, then the green level, the levels of the chip's model.
TEST(MsxHelpers, PaletteRegisters) {
  auto v9938 = TPxPaletteRGB::CreateFromType(ptMSX9938, false);
  auto v9958 = TPxPaletteRGB::CreateFromType(ptMSX9958, false);
  // For example (219, 0, 109) on the V9938 is red 6, green 0, blue 3, which gives 0x63, 0x00.
  struct TCase {
    const TPxPaletteRGB *Model;
    TPxStdRGBColor Color;
    uint8_t Byte0, Byte1;
  } const cases[] = {
      {v9938.get(), {0, 0, 0}, 0x00, 0x00},     {v9938.get(), {255, 255, 255}, 0x77, 0x07},
      {v9938.get(), {36, 73, 255}, 0x17, 0x02}, {v9938.get(), {219, 0, 109}, 0x63, 0x00},
      {v9958.get(), {33, 74, 255}, 0x17, 0x02}, {v9958.get(), {181, 222, 107}, 0x53, 0x06},
  };
  for (const TCase &c : cases) {
    uint8_t entry[2] = {0xEE, 0xEE};
    EncodeMsxPaletteEntry(*c.Model, c.Color, entry);
    EXPECT_EQ(entry[0], c.Byte0) << int(c.Color.R) << "," << int(c.Color.G) << "," << int(c.Color.B);
    EXPECT_EQ(entry[1], c.Byte1) << int(c.Color.R) << "," << int(c.Color.G) << "," << int(c.Color.B);
  }
  uint8_t entry[2];
  // A colour off the model's levels raises instead of being rounded: 33 is level 1 of the V9958
  // only, 36 is level 1 of the V9938 only.
  EXPECT_THROW(EncodeMsxPaletteEntry(*v9938, MakeStdRGBColor(33, 0, 0), entry), Exception);
  EXPECT_THROW(EncodeMsxPaletteEntry(*v9958, MakeStdRGBColor(36, 0, 0), entry), Exception);

  // A palette of 3 colours fills 6 bytes and leaves the rest as it was.
  TPxPalette256 three;
  three.AddRGB(0, 0, 0);
  three.AddRGB(255, 0, 0);
  three.AddRGB(0, 36, 0);
  std::vector<uint8_t> area(MsxPaletteAreaSize, 0x55);
  WriteMsxPalette(*v9938, three, 16, area.data());
  EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + 8),
            (std::vector<uint8_t>{0x00, 0x00, 0x70, 0x00, 0x00, 0x01, 0x55, 0x55}));
  // The count limits how many colours are written, so a limit of 1 stores two bytes although the
  // palette has three colours.
  WriteMsxPalette(*v9938, three, 1, area.data() + 8);
  EXPECT_EQ(area[8], 0x00);
  EXPECT_EQ(area[10], 0x55);
}
