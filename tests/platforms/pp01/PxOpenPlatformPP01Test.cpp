// The PP01 ".01s" reader: the exact size, and the planes red at 0, green at 8192, blue at 16384.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

TEST(PP01Reader, Recognition) {
  EXPECT_EQ(OffersOf("TPxPP01", "x.01s", std::vector<uint8_t>(24576)), (std::vector<std::string>{"TPxPP01Engine:10"}));
  EXPECT_EQ(OffersOf("TPxPP01", "x.bin", std::vector<uint8_t>(24576)), (std::vector<std::string>{"TPxPP01Engine:8"}));
  EXPECT_TRUE(Offers("x.01s", std::vector<uint8_t>(24575)).empty());
  EXPECT_TRUE(Offers("x.01s", std::vector<uint8_t>(24577)).empty());
}

TEST(PP01Reader, Planes) {
  // The plane at 0 alone lit: every pixel red (value 2).
  std::vector<uint8_t> red(24576, 0);
  std::fill(red.begin(), red.begin() + 8192, 0xFF);
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.01s", red, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "PP01 256x256x3 image");
  const uint32_t colours[8] = {0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};
  ASSERT_EQ(bitmap->Palette().GetCount(), 8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(bitmap->Palette().GetRGBQuad(i), colours[i]) << i;
  for (int32_t y = 0; y < 256; y += 51)
    for (int32_t x = 0; x < 256; x += 17)
      ASSERT_EQ(bitmap->GetPixel(x, y), 2) << x << ", " << y;

  // One pixel in each plane, most significant bit leftmost: (0, 0) green, (9, 1) blue, (255, 255) all.
  std::vector<uint8_t> file(24576, 0);
  file[8192] = 0x80;
  file[16384 + 32 + 1] = 0x40;
  for (int32_t plane : {0, 8192, 16384})
    file[plane + 8191] = 0x01;
  bitmap = DecodeFirst("x.01s", file);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->GetPixel(0, 0), 4);
  EXPECT_EQ(bitmap->GetPixel(9, 1), 1);
  EXPECT_EQ(bitmap->GetPixel(255, 255), 7);
  EXPECT_EQ(bitmap->GetPixel(1, 0), 0);
}
