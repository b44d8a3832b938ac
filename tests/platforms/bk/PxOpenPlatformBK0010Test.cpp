#include "PxOpenPlatformBK0010.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformBK0010.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using TOffers = std::vector<std::string>;

// A screen file of ASize bytes whose bytes differ from place to place, the tail set to ATail.
std::vector<uint8_t> Screen(size_t ASize, std::vector<uint8_t> ATail = {}) {
  std::vector<uint8_t> bytes(ASize);
  for (size_t i = 0; i < ASize; ++i)
    bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 9));
  std::copy(ATail.begin(), ATail.end(), bytes.end() - static_cast<std::ptrdiff_t>(ATail.size()));
  return bytes;
}

std::vector<uint8_t> Bin() {
  std::vector<uint8_t> bytes = Screen(BkBinFileSize);
  bytes[0] = 0x40;
  bytes[1] = 0x00;
  bytes[2] = 0x40;
  bytes[3] = 0x00;
  return bytes;
}

// Which readers offer a file, best first: exact sizes answer 10 with the extension and 8 without; the
// ".bin" header check adds 1.  A 16384-byte file is a black-and-white ".bks" and a ".pic"; a ".bin" is
// both colour and black and white.
TEST(BkReaders, OffersBySizeContentAndExtension) {
  std::vector<uint8_t> swapped = Bin();
  swapped[0] = 0x00;
  swapped[1] = 0x40;
  swapped[2] = 0x00;
  swapped[3] = 0x40;
  const struct {
    const char *Name;
    std::vector<uint8_t> Bytes;
    TOffers Expected;
  } cases[] = {
      {"a.bks", Screen(16385, {15}), {"TPxBK0010BKSSourceEngine:10"}},
      {"a.bin", Screen(16385, {0}), {"TPxBK0010BKSSourceEngine:8"}},
      {"a.bks", Screen(16385, {16}), {}},
      {"a.bks", Screen(32770, {3, 7}), {"TPxBK0010BKSExSourceEngine:10"}},
      {"a.bks", Screen(32770, {3, 16}), {}},
      {"a.bks", Screen(32768), {"TPxBK0010BKSBWExSourceEngine:10"}},
      {"a.bks", Screen(16384), {"TPxBK0010BKSBWSourceEngine:10", "TPxBK0010PICSourceEngine:8"}},
      {"a.pic", Screen(16384), {"TPxBK0010PICSourceEngine:10", "TPxBK0010BKSBWSourceEngine:8"}},
      {"a.scr", Screen(16384), {"TPxBK0010BKSBWSourceEngine:8", "TPxBK0010PICSourceEngine:8"}},
      {"a.bin", Bin(), {"TPxBK0010BINSourceEngine:11", "TPxBK0010BINBWSourceEngine:11"}},
      {"a.dat", Bin(), {"TPxBK0010BINSourceEngine:9", "TPxBK0010BINBWSourceEngine:9"}},
      {"a.bin", swapped, {}},
      {"a.bks", Screen(16383), {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Offers(c.Name, c.Bytes), c.Expected) << c.Name << ", " << c.Bytes.size() << " bytes";
}

// Depth is the decoded bitmap's depth: 4 for every colour and two-frame picture.
TEST(BkReaders, DescriptionsAndPictureSizes) {
  const struct {
    const char *Name;
    std::vector<uint8_t> Bytes;
    const char *Description;
    int32_t Width, Depth;
  } cases[] = {
      {"a.bks", Screen(16385, {5}), "BK-0011 256x256x2 palette 5 image", 256, 4},
      {"a.bks", Screen(32770, {3, 3}), "BK-0011 256x256x2 palette 3 gigascreen image", 256, 4},
      {"a.bks", Screen(32770, {3, 7}), "BK-0011 256x256x2 palette 3/7 gigascreen image", 256, 4},
      {"a.bks", Screen(16384), "BK-0011 512x256x1 B/W image", 512, 1},
      {"a.bks", Screen(32768), "BK-0011 512x256x2 B/W gigascreen image", 512, 4},
      {"a.pic", Screen(16384), "BK-0010 256x256x2 palette 0 image", 256, 4},
      {"a.bin", Bin(), "BK-0010 256x256x2 palette 0 image", 256, 4},
  };
  for (const auto &c : cases) {
    std::string description;
    const std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(c.Name, c.Bytes, &description);
    ASSERT_TRUE(bitmap) << c.Description;
    EXPECT_EQ(description, c.Description);
    EXPECT_EQ(bitmap->Width(), c.Width) << c.Description;
    EXPECT_EQ(bitmap->Height(), 256) << c.Description;
    EXPECT_EQ(bitmap->BitsPerPixel(), c.Depth) << c.Description;
  }
}

// Colour pixels come from the little-endian words, lowest bits leftmost; palette byte 15 is palette 16.
TEST(BkReaders, ColourScreenInItsPalette) {
  std::vector<uint8_t> bytes(16385);
  bytes[0] = 0x1B; // pixels 0..3: 3, 2, 1, 0
  bytes[1] = 0x40; // pixel 7: 1
  bytes[64] = 0x02;
  bytes[16384] = 15;
  const std::unique_ptr<TPxBitmap> d = DecodeFirst("a.bks", bytes);
  ASSERT_TRUE(d);
  const int32_t expected[] = {3, 2, 1, 0, 0, 0, 0, 1};
  for (int32_t x = 0; x < 8; ++x)
    EXPECT_EQ(d->GetPixel(x, 0), expected[x]) << x;
  EXPECT_EQ(d->GetPixel(0, 1), 2);
  TPxPalette256 &palette = d->Palette();
  ASSERT_EQ(palette.GetCount(), 4);
  EXPECT_EQ(palette.GetRGBQuad(1), 0x00FFFFu);
  EXPECT_EQ(palette.GetRGBQuad(3), 0xFFFFFFu);
}

// Two colour frames: 4 A + B over the 16 mixes of both palettes (mirrored pairs excluded), and the frames
// in their own palettes.
TEST(BkReaders, TwoColourFramesAndTheirPairPalette) {
  std::vector<uint8_t> bytes(32770);
  bytes[0] = 0x02;     // frame A, pixel 0: 2
  bytes[16384] = 0x01; // frame B, pixel 0: 1
  bytes[32768] = 0;    // palette 1 in frame A
  bytes[32769] = 4;    // palette 5 in frame B
  const std::unique_ptr<TPxBitmap> d = DecodeFirst("a.bks", bytes);
  ASSERT_TRUE(d && d->Frames());
  EXPECT_EQ(d->GetPixel(0, 0), 9);
  ASSERT_EQ(d->Frames()->Count(), 2);
  EXPECT_EQ(d->Frames()->GetBitmap(0).GetPixel(0, 0), 2);
  EXPECT_EQ(d->Frames()->GetBitmap(1).GetPixel(0, 0), 1);
  EXPECT_EQ(d->Frames()->GetBitmap(1).Palette().GetRGBQuad(1), 0xFF00FFu);
  auto a = std::make_unique<TPxPalette256>(), b = std::make_unique<TPxPalette256>(),
       pairs = std::make_unique<TPxPalette256>();
  FillBkPalette(1, *a);
  FillBkPalette(5, *b);
  BuildBkPairPalette(*pairs, *a, *b);
  ASSERT_EQ(pairs->GetCount(), 16);
  EXPECT_EQ(pairs->GetLinRGB(9), AverageLinRGB(a->GetLinRGB(2), b->GetLinRGB(1)));
  EXPECT_TRUE(pairs->GetPColor(9)->Excluded);
  EXPECT_FALSE(pairs->GetPColor(6)->Excluded);
  EXPECT_EQ(d->Palette().GetRGBQuad(9), pairs->GetRGBQuad(9));
}

// Black and white: each byte's bit 0 is its leftmost pixel; two frames give 2 A + B.
TEST(BkReaders, BlackAndWhiteBitsLeastSignificantFirst) {
  std::vector<uint8_t> one(16384), two(32768);
  one[0] = 0x01;
  one[65] = 0x80;
  const std::unique_ptr<TPxBitmap> d = DecodeFirst("a.bks", one);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetPixel(0, 0), 1);
  EXPECT_EQ(d->GetPixel(1, 0), 0);
  EXPECT_EQ(d->GetPixel(15, 1), 1);
  two[1] = 0x04;
  two[16384 + 1] = 0x0C;
  const std::unique_ptr<TPxBitmap> g = DecodeFirst("a.bks", two);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->GetPixel(10, 0), 3);
  EXPECT_EQ(g->GetPixel(11, 0), 1);
  EXPECT_EQ(g->GetPixel(12, 0), 0);
  EXPECT_EQ(g->Palette().GetCount(), 4);
}

} // namespace
