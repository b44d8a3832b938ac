/*
 * Checks the KR-04 helpers directly on byte buffers, without a reader or a writer. The header
 * tests fix the byte layout and the exact file length that the check accepts. The palette test
 * ties colour levels to the two-bit codes stored in the header, and the last test fixes where each
 * pixel's bits lie.
 */
#include "PxPlatformElektronikaKR04.h"

#include "PxPalette.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The buffer never gets shorter than a header, because InitKr04Header writes into it whatever size
// the test goes on to announce.
std::vector<uint8_t> File(uint8_t AFlags, uint16_t AWidth, uint16_t AHeight, int64_t ASize) {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(ASize, Kr04HeaderSize)));
  InitKr04Header(bytes.data(), AFlags, 0, AWidth, AHeight);
  return bytes;
}

TEST(Kr04Header, LayoutAndBorderBits) {
  // The 0xEE filler shows that the call also writes the zero bytes. Byte 4 holds the flags in bits
  // 0 to 2 and the border in bits 3 and 4; the sizes are low byte first.
  std::vector<uint8_t> header(Kr04HeaderSize, 0xEE);
  InitKr04Header(header.data(), 7, 2, 240, 224);
  EXPECT_EQ(header, (std::vector<uint8_t>{'K', 'R', '0', '4', 7 | (2 << 3), 0, 0, 0, 240, 0, 224, 0}));
  // 5 is cut to 1, which replaces the old border 2 and leaves the flags alone.
  SetKr04Border(header.data(), 5); // only its two bits count
  EXPECT_EQ(header[4], 7 | (1 << 3));
}

// The check accepts exactly the size the flags and the size words announce.
TEST(Kr04Header, CheckDemandsTheExactSize) {
  // The size is 12 + bytes per row * height, doubled by flag 4, with rows rounded up to whole
  // bytes: 240 pixels at two bits take 60 bytes, and 60 * 224 + 12 = 13452. Flag 2 adds nothing. A
  // zero width or height is refused although 12 bytes would match the arithmetic.
  const struct {
    uint8_t Flags;
    uint16_t Width, Height;
    int64_t Size;
    bool Accepted;
  } rows[] = {
      {0, 480, 224, 12 + 60 * 224, true},
      {4, 480, 224, 12 + 2 * 60 * 224, true},
      {1, 240, 224, 13452, true},
      {7, 240, 224, 26892, true},
      {0, 8, 8, 20, true},
      {1, 8, 8, 28, true},
      {0, 9, 1, 14, true},
      {1, 5, 1, 14, true},
      {1, 240, 224, 13453, false},
      {1, 240, 224, 13451, false},
      {0, 0, 224, 12, false},
      {0, 480, 0, 12, false},
      {3, 240, 224, 13452, true},
      {5, 240, 224, 13452, false},
  };
  for (const auto &row : rows) {
    const std::vector<uint8_t> bytes = File(row.Flags, row.Width, row.Height, row.Size);
    EXPECT_EQ(CheckKr04Header(bytes.data(), row.Size), row.Accepted)
        << int(row.Flags) << ": " << row.Width << "x" << row.Height << ", " << row.Size;
  }
  std::vector<uint8_t> wrongMagic = File(0, 8, 8, 20);
  // The length stays right, so only the signature can cause the refusal.
  wrongMagic[3] = '5';
  EXPECT_FALSE(CheckKr04Header(wrongMagic.data(), 20));
  EXPECT_FALSE(CheckKr04Header(wrongMagic.data(), 11)) << "shorter than a header";
}

TEST(Kr04Palette, LevelCodesAndHeaderColours) {
  const uint8_t levels[] = {0, 85, 170, 255};
  for (uint8_t code = 0; code < 4; ++code)
    EXPECT_EQ(Kr04LevelCode(levels[code]), code);
  // Levels between the multiples of 85 are refused, not rounded, even one step away.
  for (uint8_t offGrid : {1, 84, 86, 87, 128, 254})
    EXPECT_EQ(OSErrorCodeOf([&] { Kr04LevelCode(offGrid); }), 87u) << int(offGrid);
  std::vector<uint8_t> header(Kr04HeaderSize);
  // Each channel has one byte, and colour n has its code at bit 2 * n. Red therefore holds 3 << 2
  // for colour 1 and 2 << 6 for colour 3, and setting the second colour must not disturb the
  // first.
  SetKr04HeaderColor(header.data(), 1, 255, 85, 0);
  SetKr04HeaderColor(header.data(), 3, 170, 0, 255);
  EXPECT_EQ(header[Kr04BlueAt], 3 << 6);
  EXPECT_EQ(header[Kr04GreenAt], 1 << 2);
  EXPECT_EQ(header[Kr04RedAt], (3 << 2) | (2 << 6));
  uint8_t r, g, b;
  Kr04HeaderColor(header.data(), 3, r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{170, 0, 255}));
  // The 87 passed in is a green level off the grid; the 87u is the error code.
  EXPECT_EQ(OSErrorCodeOf([&] { SetKr04HeaderColor(header.data(), 0, 0, 87, 0); }), 87u);
  auto palette = std::make_unique<TPxPalette256>();
  FillKr04BrgbPalette(*palette);
  EXPECT_EQ((std::vector<uint32_t>{palette->GetRGBQuad(0), palette->GetRGBQuad(1), palette->GetRGBQuad(2),
                                   palette->GetRGBQuad(3)}),
            (std::vector<uint32_t>{0x000000, 0x0000FF, 0x00FF00, 0xFF0000}));
  FillKr04GrayPalette(*palette);
  EXPECT_EQ(palette->GetRGBQuad(1), 0x555555u);
  FillKr04BrightPalette(*palette);
  // Without this an empty palette would pass the loop unchecked.
  ASSERT_GT(palette->GetCount(), 0);
  for (int32_t i = 0; i < palette->GetCount(); ++i)
    for (int shift : {0, 8, 16})
      EXPECT_NO_THROW(Kr04LevelCode(static_cast<uint8_t>(palette->GetRGBQuad(i) >> shift))) << i;
}

// One bit: pixel X is bit X % 8.  Two bits: bit X % 4 and bit X % 4 + 4 of byte X / 4.
TEST(Kr04Pixels, BitPositions) {
  uint8_t line[2] = {};
  // Pixel 9 is bit 1 of byte 1, hence 0x02.
  SetKr04Pixel1(line, 9, 1);
  SetKr04Pixel1(line, 0, 1);
  EXPECT_EQ(line[0], 0x01);
  EXPECT_EQ(line[1], 0x02);
  uint8_t colour[2] = {};
  // Colour 3 at pixel 1 sets bits 1 and 5, giving 0x22. In the next byte pixel 4 sets only its
  // high bit, 0x10, and pixel 7 only its low bit, 0x08, giving 0x18.
  SetKr04Pixel2(colour, 1, 3);
  SetKr04Pixel2(colour, 4, 2);
  SetKr04Pixel2(colour, 7, 1);
  EXPECT_EQ(colour[0], 0x22);
  EXPECT_EQ(colour[1], 0x18);
  EXPECT_EQ(GetKr04Pixel2(colour, 4), 2);
  EXPECT_EQ(GetKr04Pixel2(colour, 7), 1);
}

} // namespace
