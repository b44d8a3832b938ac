// The Lvov ".lvs" reader: the three sizes, the port byte or its default, the pixel format.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

TEST(LvovReader, SizesPortsAndDescriptions) {
  using TNames = std::vector<std::string>;
  struct Row {
    size_t Size;
    int Port; // the last byte; -1: none
    int32_t Width, Height;
    const char *Description;
    std::vector<uint32_t> Palette;
  } rows[] = {
      {16384, -1, 256, 256, "Lvov 256x256x2 palette 15 image", {0x000000, 0x0000FF, 0x00FF00, 0xFF0000}},
      {16385, 0, 256, 256, "Lvov 256x256x2 palette 0 image", {0xFF00FF, 0xFF00FF, 0x00FF00, 0xFFFF00}},
      {16385, 255, 256, 256, "Lvov 256x256x2 palette 255 image", {0xFFFFFF, 0xFFFF00, 0xFF00FF, 0x00FFFF}},
      {11251, 94, 200, 225, "Lvov 200x225x2 palette 94 image", {0xFF00FF, 0x000000, 0xFFFFFF, 0x0000FF}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Description);
    std::vector<uint8_t> file(r.Size, 0);
    if (r.Port >= 0)
      file.back() = static_cast<uint8_t>(r.Port);
    EXPECT_EQ(OffersOf("TPxLvov", "x.lvs", file), (TNames{"TPxLvovEngine:10"}));
    EXPECT_EQ(OffersOf("TPxLvov", "x.bin", file), (TNames{"TPxLvovEngine:8"}));
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.lvs", file, &description);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(description, r.Description);
    EXPECT_EQ(bitmap->Width(), r.Width);
    EXPECT_EQ(bitmap->Height(), r.Height);
    ASSERT_EQ(bitmap->Palette().GetCount(), 4);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(bitmap->Palette().GetRGBQuad(i), r.Palette[i]) << i;
  }
  EXPECT_TRUE(OffersOf("TPxLvov", "x.lvs", std::vector<uint8_t>(16386)).empty());
  EXPECT_TRUE(OffersOf("TPxLvov", "x.lvs", std::vector<uint8_t>(11250)).empty());
}

// Pixel k of a byte is 2 x bit (7 - k) + bit (3 - k); lines of width / 4 bytes.
TEST(LvovReader, PixelFormat) {
  std::vector<uint8_t> file(11251, 0);
  file[0] = 0x85;       // 2, 1, 0, 1
  file[50 + 49] = 0x88; // the last byte of line 1: pixel 196 is 3
  file[11249] = 0x11;   // the last pixel is 3
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.lvs", file);
  ASSERT_TRUE(bitmap);
  const int32_t first[] = {2, 1, 0, 1, 0};
  for (int32_t x = 0; x < 5; ++x)
    EXPECT_EQ(bitmap->GetPixel(x, 0), first[x]) << x;
  EXPECT_EQ(bitmap->GetPixel(196, 1), 3);
  EXPECT_EQ(bitmap->GetPixel(197, 1), 0);
  EXPECT_EQ(bitmap->GetPixel(199, 224), 3);
  EXPECT_EQ(bitmap->GetPixel(198, 224), 0);
}
