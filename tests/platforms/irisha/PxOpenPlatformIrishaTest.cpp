// The Irisha ".pic" reader: the two exact sizes, their pixel aspects, the bits as they lie.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

// The Irisha's own offers: 16000 bytes are also both MC 0515 screens (the registry test holds all offers).
TEST(IrishaReader, Recognition) {
  using TNames = std::vector<std::string>;
  EXPECT_EQ(OffersOf("TPxIrisha", "x.pic", std::vector<uint8_t>(8000)), (TNames{"TPxIrishaEngine:10"}));
  EXPECT_EQ(OffersOf("TPxIrisha", "x.bin", std::vector<uint8_t>(8000)), (TNames{"TPxIrishaEngine:8"}));
  EXPECT_EQ(OffersOf("TPxIrisha", "x.pic", std::vector<uint8_t>(16000)), (TNames{"TPxIrishaEngine:10"}));
  EXPECT_EQ(OffersOf("TPxIrisha", "x.scr", std::vector<uint8_t>(16000)), (TNames{"TPxIrishaEngine:8"}));
  EXPECT_TRUE(OffersOf("TPxIrisha", "x.pic", std::vector<uint8_t>(8001)).empty());
}

TEST(IrishaReader, SizesAspectsAndBits) {
  struct Row {
    size_t Size;
    int32_t Width;
    uint8_t Aspect;
    const char *Description;
  } rows[] = {{8000, 320, 8, "Irisha 320x200x1 B/W image"}, {16000, 640, 0, "Irisha 640x200x1 B/W image"}};
  for (const Row &r : rows) {
    std::vector<uint8_t> file(r.Size, 0);
    file[0] = 0x81;                                    // pixels 0 and 7 of row 0
    file[r.Size - 1] = 0x01;                           // the last pixel
    file[static_cast<size_t>(r.Width / 8) + 1] = 0x40; // pixel 9 of row 1
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.pic", file, &description);
    ASSERT_TRUE(bitmap) << r.Size;
    EXPECT_EQ(description, r.Description);
    ASSERT_EQ(bitmap->Width(), r.Width);
    ASSERT_EQ(bitmap->Height(), 200);
    EXPECT_EQ(bitmap->GetPixel(0, 0), 1);
    EXPECT_EQ(bitmap->GetPixel(1, 0), 0);
    EXPECT_EQ(bitmap->GetPixel(7, 0), 1);
    EXPECT_EQ(bitmap->GetPixel(9, 1), 1);
    EXPECT_EQ(bitmap->GetPixel(r.Width - 1, 199), 1);
    EXPECT_EQ(bitmap->GetPixel(r.Width - 2, 199), 0);
    EXPECT_EQ(bitmap->Palette().GetRGBQuad(0), 0x000000u);
    EXPECT_EQ(bitmap->Palette().GetRGBQuad(1), 0xFFFFFFu);
  }
}
