// The Apple II hi-res reader: the exact size and the saved forms, the interleaved line addresses, 7 pixels a
// byte.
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

// The forms pages are saved in: without the last screen hole (BSAVE A$2000,L$1FF8: 8184 bytes) or its last
// 4 bytes (8188), the missing bytes zero; a DOS 3.3 binary file (load address, length 8192, the page).  Each
// shows the fixture's page; named otherwise, or with another length in the header, none is offered.
TEST(AppleIIReader, SavedForms) {
  const std::vector<uint8_t> page = ReadTestFile("appleii/screen.hgr");
  ASSERT_EQ(page.size(), 8192u);
  std::unique_ptr<TPxBitmap> expected = DecodeFirst("x.hgr", page);
  ASSERT_TRUE(expected);
  const auto dos = [&](uint16_t AAddress, uint16_t ALength) {
    std::vector<uint8_t> file{static_cast<uint8_t>(AAddress), static_cast<uint8_t>(AAddress >> 8),
                              static_cast<uint8_t>(ALength), static_cast<uint8_t>(ALength >> 8)};
    file.insert(file.end(), page.begin(), page.end());
    return file;
  };
  const std::vector<uint8_t> cut8184(page.begin(), page.begin() + 8184), cut8188(page.begin(), page.begin() + 8188);
  struct TCase {
    const char *Name;
    std::vector<uint8_t> Bytes;
    TNames Offers;
  } const cases[] = {
      {"x.hgr", cut8184, {"TPxAppleIIEngine:10"}},
      {"x.hgr", cut8188, {"TPxAppleIIEngine:10"}},
      {"x.hgr", dos(0x2000, 0x2000), {"TPxAppleIIEngine:11"}},
      {"x.hgr", dos(0x4000, 0x2000), {"TPxAppleIIEngine:11"}},
      {"x.hgr", dos(0x2000, 0x1FF8), {}},
      {"x.hgr", std::vector<uint8_t>(page.begin(), page.begin() + 8183), {}},
      {"x.hgr", std::vector<uint8_t>(page.begin(), page.begin() + 8190), {}},
      {"x.bin", cut8184, {}},
      {"x.bin", dos(0x2000, 0x2000), {}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(c.Bytes.size()) + " bytes");
    EXPECT_EQ(OffersOf("TPxAppleII", c.Name, c.Bytes), c.Offers);
    if (c.Offers.empty())
      continue;
    std::string className;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(c.Name, c.Bytes, nullptr, &className);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(className, "TPxAppleIIEngine");
    EXPECT_EQ(CompareBitmaps(*expected, *bitmap), "");
  }
  // The bytes a short file leaves out are zero: the last line's last byte lies at 8183.
  std::vector<uint8_t> lit(8184, 0);
  lit[8183] = 0x40;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.hgr", lit);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->GetPixel(279, 191), 1);
  EXPECT_EQ(bitmap->GetPixel(278, 191), 0);
}

} // namespace
