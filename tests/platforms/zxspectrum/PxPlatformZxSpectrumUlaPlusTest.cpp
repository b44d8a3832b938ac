// The ULAplus colour code and palettes: the blue rows of the two hardware versions, the grey type,
// the exact grey palettes and the place of each working entry among the file's palette bytes.
#include "PxPlatformZxSpectrumUlaPlus.h"
#include "ExpectRaises.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using C = TPxStdRGBColor;

std::vector<C> Colors(TPxPalette256 &APalette) {
  std::vector<C> colors;
  for (int i = 0; i < APalette.GetCount(); ++i)
    colors.push_back(APalette.GetStdRGB(i));
  return colors;
}

} // namespace

TEST(UlaPlusPalettes, ColorOfEveryBlueCodeUnderEveryType) {
  // Blue codes 0..3 take levels 0, 3, 4, 7 in v1.0 and 0, 3, 5, 7 in v1.1; the grey type shows the
  // v1.1 colour as the sRGB grey of its luminance (pure blue 109, 182, 255 -> 27, 52, 76).
  struct Row {
    uint8_t Code;
    C V10, V11, V11Gray;
  } rows[] = {
      {0x00, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {0x01, {0, 0, 109}, {0, 0, 109}, {27, 27, 27}},
      {0x02, {0, 0, 146}, {0, 0, 182}, {52, 52, 52}},
      {0x03, {0, 0, 255}, {0, 0, 255}, {76, 76, 76}},
      // green in bits 7-5, red in bits 4-2: green 5 (182), red 2 (73), blue code 2
      {0xAA, {73, 182, 146}, {73, 182, 182}, {166, 166, 166}},
      {0xFF, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
      {0x1C, {255, 0, 0}, {255, 0, 0}, {127, 127, 127}},
      {0xE0, {0, 255, 0}, {0, 255, 0}, {220, 220, 220}},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(UlaPlusColorToRgb(r.Code, ptV10), r.V10) << int(r.Code);
    EXPECT_EQ(UlaPlusColorToRgb(r.Code, ptV11), r.V11) << int(r.Code);
    EXPECT_EQ(UlaPlusColorToRgb(r.Code, ptV11Gray), r.V11Gray) << int(r.Code);
    // Any other type reads the first blue row.
    EXPECT_EQ(UlaPlusColorToRgb(r.Code, ptRGB888), r.V10) << int(r.Code);
  }
  const uint8_t levels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  for (int32_t v = 0; v < 8; ++v)
    EXPECT_EQ(UlaPlusExpand3To8(v), levels[v]) << v;
}

TEST(UlaPlusPalettes, FullPalettesFollowTheCodes) {
  for (TPxPaletteType type : {ptV10, ptV11, ptV11Gray}) {
    TPxPalette256 palette;
    palette.AddRGB(1, 2, 3); // cleared first
    FillUlaPlusPalette(palette, type);
    ASSERT_EQ(palette.GetCount(), 256) << int(type);
    std::set<uint32_t> distinct;
    for (int code = 0; code < 256; ++code) {
      EXPECT_EQ(palette.GetStdRGB(code), UlaPlusColorToRgb(static_cast<uint8_t>(code), type))
          << int(type) << " code " << code;
      distinct.insert(palette.GetRGBQuad(code));
    }
    // Every colour of the two colour types is distinct; the grey type repeats its greys.
    if (type == ptV11Gray)
      EXPECT_LT(distinct.size(), 256u);
    else
      EXPECT_EQ(distinct.size(), 256u) << int(type);
  }
}

TEST(UlaPlusPalettes, ExactGreysOfEachType) {
  struct Row {
    TPxPaletteType Type;
    std::vector<C> Greys;
  } rows[] = {
      {ptV10, {{0, 0, 0}, {109, 109, 109}, {146, 146, 146}, {255, 255, 255}}},
      {ptV11, {{0, 0, 0}, {109, 109, 109}, {182, 182, 182}, {255, 255, 255}}},
  };
  for (const Row &r : rows) {
    TPxPalette256 palette;
    palette.AddRGB(1, 2, 3);
    BuildUlaPlusGrayPalette(palette, r.Type);
    EXPECT_EQ(Colors(palette), r.Greys) << int(r.Type);
  }
  TPxPalette256 palette;
  ExpectOSError([&] { BuildUlaPlusGrayPalette(palette, ptV11Gray); }, 87u, nullptr,
                "the grey type has no grey palette of its own");
}

TEST(UlaPlusPalettes, PaletteBytesHoldInksBeforePapers) {
  // Working entries: block k papers 16k..16k+7, inks 16k+8..16k+15; file: each block's inks first.
  const int32_t rows[][2] = {{0, 8}, {7, 15}, {8, 0}, {15, 7}, {16, 24}, {24, 16}, {40, 32}, {63, 55}, {48, 56}};
  for (const auto &r : rows)
    EXPECT_EQ(UlaPlusPaletteBytePosition(r[0]), r[1]) << "entry " << r[0];
}
