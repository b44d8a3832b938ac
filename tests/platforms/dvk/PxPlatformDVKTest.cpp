/*
 * Checks the DVK picture helpers directly on byte buffers, without a reader or writer. The palette
 * test pins colours by palette type, the header test feeds sizes and registers to the validators,
 * and the layout test sets pixels and looks at the raw bytes.
 */
#include "PxPlatformDVK.h"

#include "PxPalette.h"
#include "PxPaletteType.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Index blue * 16 + green * 4 + red, by the levels of the palette type.
TEST(DvkPalette, SixtyFourColoursByType) {
  const struct {
    TPxPaletteType Type;
    int32_t Index;
    uint32_t Rgb;
  } rows[] = {
      {ptColoredLinear, 1, 0x550000},     {ptColoredLinear, 4, 0x005500},     {ptColoredLinear, 16, 0x000055},
      {ptColoredLinear, 21, 0x555555},    {ptColoredLinear, 63, 0xFFFFFF},    {ptColoredEMUStudio, 1, 0x800000},
      {ptColoredEMUStudio, 42, 0xC0C0C0}, {ptColoredEMUStudio, 48, 0x0000FF}, {ptColoredEMUStudio, 63, 0xFFFFFF},
  };
  auto palette = std::make_unique<TPxPalette256>();
  for (const auto &row : rows) {
    palette->AddRGB(1, 2, 3); // cleared first
    FillDvkPalette(row.Type, *palette);
    ASSERT_EQ(palette->GetCount(), 64);
    EXPECT_EQ(palette->GetRGBQuad(row.Index), row.Rgb) << int(row.Type) << ", " << row.Index;
  }
}

std::vector<uint8_t> Header(int32_t AWidth, int32_t AHeight, int64_t ASize) {
  // At least four bytes, so the header writes below stay inside the vector for any ASize.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(ASize, 4)));
  bytes[0] = static_cast<uint8_t>(AWidth);
  bytes[1] = static_cast<uint8_t>(AWidth >> 8);
  bytes[2] = static_cast<uint8_t>(AHeight);
  bytes[3] = static_cast<uint8_t>(AHeight >> 8);
  return bytes;
}

TEST(DvkChecks, HeaderSizesAndRegisters) {
  // Lengths must match exactly: 400x240 is 200 * 240 + 20 = 48020, and one byte more or less is
  // refused. The rows with a zero side or 241 lines have the length their sizes call for (241 *
  // 200 + 20 = 48220), so the dimension itself gets them refused.
  const struct {
    int32_t Width, Height;
    int64_t Size;
    bool Accepted;
  } rows[] = {
      {400, 240, 48020, true}, {5, 1, 24, true},         {1, 1, 22, true},
      {0, 240, 20, false},     {401, 240, 48260, false}, {400, 241, 48220, false},
      {400, 0, 20, false},     {400, 240, 48021, false}, {400, 240, 48019, false},
  };
  for (const auto &row : rows) {
    const std::vector<uint8_t> bytes = Header(row.Width, row.Height, row.Size);
    EXPECT_EQ(CheckDvkPicHeader(bytes.data(), row.Size), row.Accepted)
        << row.Width << "x" << row.Height << ", " << row.Size;
  }
  EXPECT_EQ(DvkFileSize(400, 240), 48020);
  EXPECT_EQ(DvkFileSize(5, 3), 2 * 2 * 3 + 20);
  EXPECT_FALSE(CheckDvkPicHeader(Header(1, 1, 4).data(), 3)) << "shorter than the size words";
  std::vector<uint8_t> registers(16, 63);
  EXPECT_TRUE(CheckDvkPaletteRegisters(registers.data()));
  // Registers index 64 colours, so 63 is the highest value; one bad register refuses the whole
  // set.
  registers[9] = 64;
  EXPECT_FALSE(CheckDvkPaletteRegisters(registers.data()));
}

// A line is words of four pixels, the leftmost in the top nibble; line 0 of the picture is the last line
// of the file.
TEST(DvkLayout, WordsAndLinesBottomUp) {
  std::vector<uint8_t> pixels(2 * 2 * 3);
  SetDvkPixel(DvkLine(pixels.data(), 5, 3, 2), 0, 0xA);
  SetDvkPixel(DvkLine(pixels.data(), 5, 3, 2), 3, 0x5);
  SetDvkPixel(DvkLine(pixels.data(), 5, 3, 0), 4, 0xC);
  EXPECT_EQ(pixels[0], 0x05);
  EXPECT_EQ(pixels[1], 0xA0);
  EXPECT_EQ(pixels[2 * 4 + 3], 0xC0);
  EXPECT_EQ(GetDvkPixel(DvkLine(pixels.data(), 5, 3, 0), 4), 0xC);
}

} // namespace
