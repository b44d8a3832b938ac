// The Apple II hi-res reader: the exact size, the interleaved line addresses, 7 pixels a byte.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TNames = std::vector<std::string>;

TEST(AppleIIReader, OffersAndDescription) {
  const std::vector<uint8_t> page(8192, 0);
  EXPECT_EQ(OffersOf("TPxAppleII", "x.hgr", page), (TNames{"TPxAppleIIEngine:10"}));
  EXPECT_EQ(OffersOf("TPxAppleII", "x.bin", page), (TNames{"TPxAppleIIEngine:8"}));
  EXPECT_EQ(OffersOf("TPxAppleII", "x.hgr", std::vector<uint8_t>(8191)), TNames{});
  EXPECT_EQ(OffersOf("TPxAppleII", "x.hgr", std::vector<uint8_t>(8193)), TNames{});
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.hgr", page, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Apple II 280x192x1 B/W image");
  EXPECT_EQ(bitmap->Width(), 280);
  EXPECT_EQ(bitmap->Height(), 192);
  ASSERT_EQ(bitmap->Palette().GetCount(), 2);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(0), 0x000000u);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(1), 0xFFFFFFu);
}

// Line y starts at (y and 7) x 1024 + ((y shr 3) and 7) x 128 + (y div 64) x 40 (the hi-res memory map);
// bit 0 is the leftmost of a byte's 7 pixels and bit 7 is not shown.
TEST(AppleIIReader, LineAddressesAndPixels) {
  struct TCase {
    int32_t Line, Offset;
  } lines[] = {{0, 0}, {1, 1024}, {8, 128}, {63, 7 * 1024 + 7 * 128}, {64, 40}, {191, 7 * 1024 + 7 * 128 + 80}};
  for (const TCase &c : lines) {
    SCOPED_TRACE(c.Line);
    std::vector<uint8_t> page(8192, 0);
    page[c.Offset] = 0x85;      // pixels 0 and 2 of the line
    page[c.Offset + 39] = 0xC0; // pixel 6 of the last byte: x 279
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.hgr", page);
    ASSERT_TRUE(bitmap);
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x : {0, 1, 2, 3, 6, 7, 273, 278, 279}) {
        const bool set = y == c.Line && (x == 0 || x == 2 || x == 279);
        EXPECT_EQ(bitmap->GetPixel(x, y), set ? 1 : 0) << x << ", " << y;
      }
  }
  // Bytes 0x80 and 0x00 show the same 7 black pixels.
  std::vector<uint8_t> high(8192, 0x80);
  std::unique_ptr<TPxBitmap> a = DecodeFirst("x.hgr", high), b = DecodeFirst("x.hgr", std::vector<uint8_t>(8192, 0));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(CompareBitmaps(*b, *a), "");
}

} // namespace
