// The Oric HIRES reader: the exact size, pixel bytes, serial attributes reset on every line, inverse.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TNames = std::vector<std::string>;

TEST(OricReader, OffersAndDescription) {
  const std::vector<uint8_t> screen(8000, 0x40);
  EXPECT_EQ(OffersOf("TPxOric", "x.hir", screen), (TNames{"TPxOricEngine:10"}));
  EXPECT_EQ(OffersOf("TPxOric", "x.HRS", screen), (TNames{"TPxOricEngine:10"}));
  EXPECT_EQ(OffersOf("TPxOric", "x.scr", screen), (TNames{"TPxOricEngine:8"}));
  EXPECT_EQ(OffersOf("TPxOric", "x.hir", std::vector<uint8_t>(7999)), TNames{});
  EXPECT_EQ(OffersOf("TPxOric", "x.hir", std::vector<uint8_t>(8001)), TNames{});
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.hir", screen, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Oric 240x200x3 image");
  EXPECT_EQ(bitmap->Width(), 240);
  EXPECT_EQ(bitmap->Height(), 200);
  const uint32_t colors[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  ASSERT_EQ(bitmap->Palette().GetCount(), 8);
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(bitmap->Palette().GetRGBQuad(i), colors[i]) << i;
}

// One line's bytes and the colours of its first pixels; the next line starts again at white ink on black
// paper.
TEST(OricReader, AttributesAndInverse) {
  struct TCase {
    const char *Name;
    std::vector<uint8_t> Bytes;
    std::vector<int32_t> Pixels;
  } cases[] = {
      {"pixels: bit 5 leftmost, white ink on black", {0x65}, {7, 0, 0, 7, 0, 7}},
      {"paper 4: blue, also under later pixel bytes", {0x14, 0x61}, {4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 7}},
      {"ink 2", {0x02, 0x60}, {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}},
      {"ink 3, inverse: paper's inverse", {0x11, 0x83}, {1, 1, 1, 1, 1, 1, 6, 6, 6, 6, 6, 6}},
      {"inverse pixels", {0x13, 0x05, 0xE1}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 4, 4, 4, 4, 2}},
      {"mode change 0x1A leaves the colours", {0x12, 0x03, 0x1A, 0x70}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                                                         2, 2, 2, 2, 2, 2, 3, 3, 2, 2, 2, 2}},
      {"character set 0x0A leaves the colours",
       {0x15, 0x0A, 0x60},
       {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 7, 5, 5, 5, 5, 5}},
      {"attribute bits 6 and 7: 0x3F changes nothing", {0x3F, 0x7F}, {0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> screen(8000, 0x40);
    std::copy(c.Bytes.begin(), c.Bytes.end(), screen.begin() + 40);
    screen[80] = 0x7F; // line 2: white ink, black paper again
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.hir", screen);
    ASSERT_TRUE(bitmap);
    for (size_t x = 0; x < c.Pixels.size(); ++x)
      EXPECT_EQ(bitmap->GetPixel(static_cast<int32_t>(x), 1), c.Pixels[x]) << x;
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(bitmap->GetPixel(x, 2), 7) << x;
    EXPECT_EQ(bitmap->GetPixel(6, 2), 0);
  }
}

} // namespace
