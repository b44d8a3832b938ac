/*
 * Checks the palette tables and the load-file header that the BK readers and writers share,
 * without converting a picture. Palettes are filled by number into a caller's object and compared
 * as sRGB quads, while mixes are compared in linear RGB, where the averaging is done. The header
 * test builds a file from a screen and passes the result to the header check.
 */
#include "PxPlatformBK0010.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

uint32_t Rgb(TPxPalette256 &APalette, int32_t AIndex) {
  return APalette.GetRGBQuad(AIndex);
}

// Rows of the BK-0011M palette table (sRGB): the first, the default two-colour one, a grey-like one, the
// two with the darker levels and the last.
TEST(BkPalettes, NumbersOneToSixteen) {
  const struct {
    int32_t Number;
    uint32_t Colors[4];
  } rows[] = {
      {1, {0x000000, 0x0000FF, 0x00FF00, 0xFF0000}},  {5, {0x000000, 0xFF00FF, 0x00FFFF, 0xFFFFFF}},
      {7, {0x000000, 0xC00000, 0x900000, 0xFF0000}},  {10, {0x000000, 0x90FF00, 0x9000FF, 0x900000}},
      {11, {0x000000, 0xC0FF00, 0xC000FF, 0xC00000}}, {16, {0x000000, 0x00FFFF, 0x00FF00, 0xFFFFFF}},
  };
  // One object serves all rows, so a count of 4 after each fill also shows that a fill replaces
  // the earlier colours instead of appending.
  auto palette = std::make_unique<TPxPalette256>();
  for (const auto &row : rows) {
    FillBkPalette(row.Number, *palette);
    ASSERT_EQ(palette->GetCount(), 4) << row.Number;
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(Rgb(*palette, i), row.Colors[i]) << row.Number << ", colour " << i;
  }
  // The palette still holds number 16 here, so a count of 0 means that 0 clears it.
  FillBkPalette(0, *palette);
  EXPECT_EQ(palette->GetCount(), 0) << "Auto";
  for (int32_t number : {17, -1, 255})
    EXPECT_EQ(OSErrorCodeOf([&] { FillBkPalette(number, *palette); }), 87u) << number;
  for (int32_t number = 1; number <= 16; ++number)
    EXPECT_EQ(IsBkGrayLikePalette(number), number >= 6 && number <= 9) << number;
}

// Entry 4 A + B mixes colour A of the first frame with colour B of the second.
TEST(BkPalettes, MixPaletteOfTwoFrames) {
  auto colors = std::make_unique<TPxPalette256>(), mix = std::make_unique<TPxPalette256>();
  FillBkPalette(1, *colors);
  FillBkMixPalette(1, 100, *mix);
  ASSERT_EQ(mix->GetCount(), 16);
  // Entry 15 mixes colour 3 with itself and so stays pure red.
  EXPECT_EQ(mix->GetRGBQuad(4 * 3 + 3), 0xFF0000u);
  const TPxLinRGBColor expected = AverageLinRGB(colors->GetLinRGB(1), colors->GetLinRGB(2));
  // Entry 6 is A = 1, B = 2; entry 9 is the same pair swapped, and just one of the two stays
  // selectable.
  EXPECT_EQ(mix->GetLinRGB(4 * 1 + 2), expected);
  EXPECT_FALSE(mix->GetPColor(4 * 1 + 2)->Excluded);
  EXPECT_TRUE(mix->GetPColor(4 * 2 + 1)->Excluded) << "mirrored pair";
}

TEST(BkBinFile, HeaderIsTheSwappedLoadAddressAndLength) {
  std::vector<uint8_t> screen(BkScreenSize), file(BkBinFileSize);
  for (size_t i = 0; i < screen.size(); ++i)
    screen[i] = static_cast<uint8_t>(i * 7);
  BuildBkBinFile(file.data(), BkScreenAddress, BkScreenLength, screen.data());
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4), (std::vector<uint8_t>{0x40, 0x00, 0x40, 0x00}));
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), file.begin() + 4));
  EXPECT_TRUE(CheckBkBinHeader(file.data(), 4));
  // The same two words with the low byte first, which the check must refuse.
  const uint8_t swapped[] = {0x00, 0x40, 0x00, 0x40};
  EXPECT_FALSE(CheckBkBinHeader(swapped, 4));
  EXPECT_FALSE(CheckBkBinHeader(file.data(), 3)) << "too short to hold the header";
}

} // namespace
