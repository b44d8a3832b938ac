// The Specialist screen reader: any file of exactly 12288 bytes, column-major bytes.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

// Feeds the reader byte vectors built in memory. Recognition turns on the length, since 12287 or
// 12289 bytes bring no offer, while the extension only moves the number after the colon between 10
// and 8. Decoding is then checked on a black screen with a few set bits whose pixel positions are
// known.
TEST(SpecialistReader, Recognition) {
  const std::vector<uint8_t> screen(12288, 0x5A);
  struct Row {
    const char *Name;
    size_t Size;
    std::vector<std::string> Expected;
  } rows[] = {
      {"x.sps", 12288, {"TPxSpecialistEngine:10"}},
      {"X.SPS", 12288, {"TPxSpecialistEngine:10"}},
      {"x.bin", 12288, {"TPxSpecialistEngine:8"}},
      {"x.sps", 12287, {}},
      {"x.sps", 12289, {}},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> bytes(r.Size, 0x5A);
    EXPECT_EQ(OffersOf("TPxSpecialist", r.Name, bytes), r.Expected) << r.Name << " " << r.Size;
  }
}

// Byte 0 is the top-left 8 pixels, byte 1 the 8 below them; column 1 starts at byte 256.  A set bit is
// white.
TEST(SpecialistReader, ColumnMajorBytes) {
  std::vector<uint8_t> screen(12288, 0);
  screen[0] = 0x81;
  screen[1] = 0x40;
  screen[256 + 3] = 0x40; // pixel (9, 3)
  // The last byte is 47 * 256 + 255: column 47 starts at x = 376, and bit 0 is its eighth pixel.
  screen[12287] = 0x01;   // pixel (383, 255)
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.sps", screen, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Specialist 384x256x1 B/W image");
  ASSERT_EQ(bitmap->Width(), 384);
  ASSERT_EQ(bitmap->Height(), 256);
  ASSERT_EQ(bitmap->Palette().GetCount(), 2);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(0), 0x000000u);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(1), 0xFFFFFFu);
  int32_t lit = 0;
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 384; ++x)
      lit += bitmap->GetPixel(x, y);
  // 0x81 lights two pixels and the other three bytes one each, so a total of 5 leaves no stray
  // pixel.
  EXPECT_EQ(lit, 5);
  EXPECT_EQ(bitmap->GetPixel(0, 0), 1);
  EXPECT_EQ(bitmap->GetPixel(7, 0), 1);
  EXPECT_EQ(bitmap->GetPixel(1, 1), 1);
  EXPECT_EQ(bitmap->GetPixel(9, 3), 1);
  EXPECT_EQ(bitmap->GetPixel(383, 255), 1);
}
