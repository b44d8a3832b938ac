// The Okean-240 ".oks" readers: the four sizes, the palette byte, the column planes and the two frames.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> File(size_t ASize, uint8_t ALast = 0) {
  std::vector<uint8_t> file(ASize, 0);
  file.back() = ALast;
  return file;
}

} // namespace

TEST(Okean240Readers, Recognition) {
  struct Row {
    const char *Name;
    std::vector<uint8_t> Bytes;
    std::vector<std::string> First; // the leading offers
  } rows[] = {
      {"x.oks", File(16385, 0), {"TPxOkean240SourceEngine:10"}},
      {"x.oks", File(16385, 6), {"TPxOkean240SourceEngine:10"}},
      {"x.bin", File(16385, 3), {"TPxOkean240SourceEngine:8"}},
      {"x.oks", File(16385, 7), {}},
      {"x.oks", File(16385, 0xFF), {}},
      {"x.oks", File(32769, 6), {"TPxOkean240ExSourceEngine:10"}},
      {"x.oks", File(32769, 7), {}},
      {"x.oks", File(16384, 0xFF), {"TPxOkean240BWSourceEngine:10"}},
      {"x.bin", File(16384, 0xFF), {"TPxOkean240BWSourceEngine:8"}},
      {"x.oks", File(32768, 0xFF), {"TPxOkean240BWExSourceEngine:10"}},
      {"x.bin", File(32768, 0xFF), {"TPxOkean240BWExSourceEngine:8"}},
      {"x.oks", File(16386), {}},
      {"x.oks", File(32767), {}},
  };
  for (const Row &r : rows) {
    // Its own offers: other readers of the same sizes are the registry test's.
    std::vector<std::string> offers;
    for (const std::string &offer : Offers(r.Name, r.Bytes))
      if (offer.find("Okean") != std::string::npos)
        offers.push_back(offer);
    EXPECT_EQ(offers, r.First) << r.Name << ", " << r.Bytes.size() << " bytes, last " << int(r.Bytes.back());
    if (r.First.empty()) {
      for (const std::string &offer : Offers(r.Name, r.Bytes))
        EXPECT_EQ(offer.find("Okean"), std::string::npos) << offer;
    }
  }
}

// Pixel x is bit x mod 8 of its column's bytes: colour bit 0 in the first 256, bit 1 in the next.
TEST(Okean240Readers, ColourScreenAndPaletteByte) {
  std::vector<uint8_t> file = File(16385, 0);
  file[5] = 0x01;              // x 0, line 5: bit 0
  file[256 + 5] = 0x81;        // x 0 and 7: bit 1
  file[31 * 512 + 256] = 0x80; // x 255, line 0: bit 1
  for (auto [last, set] : {std::pair{0, std::vector<uint32_t>{0x000000, 0xFF0000, 0x00FF00, 0x0000FF}},
                           std::pair{6, std::vector<uint32_t>{0x00FF00, 0xFFFFFF, 0xFFFF00, 0x0000FF}}}) {
    file.back() = static_cast<uint8_t>(last);
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.oks", file, &description);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(description, "Okean-240 256x256x2 palette " + std::to_string(last) + " image");
    EXPECT_EQ(PaletteQuads(bitmap->Palette()), set);
    EXPECT_EQ(bitmap->GetPixel(0, 5), 3);
    EXPECT_EQ(bitmap->GetPixel(7, 5), 2);
    EXPECT_EQ(bitmap->GetPixel(1, 5), 0);
    EXPECT_EQ(bitmap->GetPixel(255, 0), 2);
    EXPECT_EQ(bitmap->GetPixel(248, 0), 0);
  }
  TPxMemoryLoadSource source("x.oks", file.data(), static_cast<int32_t>(file.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() >= 1); // the Okean reader ranks first with its extension
  TPxSourceEngine &reader = offers->GetEngine(0);
  EXPECT_EQ(reader.PixelAspect, 13);
  reader.GetBitmap();
  EXPECT_EQ(reader.PaletteColumns, 4);
}

// Entry 4f + g: f from the first screen, g from the second; the frames show each.
TEST(Okean240Readers, ColourGigascreen) {
  std::vector<uint8_t> file = File(32769, 2);
  file[512 + 3] = 0x01;               // x 8, line 3, first screen: bit 0
  file[16384 + 512 + 256 + 3] = 0x01; // second screen: bit 1
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.oks", file, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Okean-240 256x256x4 palette 2 gigascreen image");
  EXPECT_EQ(bitmap->Palette().GetCount(), 16);
  EXPECT_EQ(bitmap->GetPixel(8, 3), 1 * 4 + 2);
  ASSERT_TRUE(bitmap->Frames() && bitmap->Frames()->Count() == 2);
  EXPECT_EQ(bitmap->Frames()->GetBitmap(0).GetPixel(8, 3), 1);
  EXPECT_EQ(bitmap->Frames()->GetBitmap(1).GetPixel(8, 3), 2);
  EXPECT_EQ(PaletteQuads(bitmap->Frames()->GetBitmap(0).Palette()),
            (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x00FFFF, 0xFFFF00}));
  // The mix of red (first frame) and cyan (second) in linear light.
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(0 * 4 + 2), 0xBCBCBCu);
}

// x 0 is bit 0 of the file's byte and bit 7 of the picture's; the frames' bits b (first screen) and a
// (second) give entry 2b + a.
TEST(Okean240Readers, MonochromeScreens) {
  std::vector<uint8_t> mono = File(16384, 0);
  mono[63 * 256 + 255] = 0x01; // x 504, line 255
  mono[7] = 0x80;              // x 7, line 7
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.oks", mono, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Okean-240 512x256x1 B/W image");
  EXPECT_EQ(bitmap->BitsPerPixel(), 1);
  EXPECT_EQ(bitmap->GetScanline(255)[63], 0x80);
  EXPECT_EQ(bitmap->GetPixel(504, 255), 1);
  EXPECT_EQ(bitmap->GetPixel(7, 7), 1);
  EXPECT_EQ(bitmap->GetPixel(0, 7), 0);

  std::vector<uint8_t> giga = File(32768, 0);
  giga[256 + 1] = 0x02;         // x 9, line 1: first screen
  giga[16384 + 256 + 1] = 0x06; // x 9 and 10: second screen
  bitmap = DecodeFirst("x.oks", giga, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Okean-240 512x256x2 B/W gigascreen image");
  EXPECT_EQ(bitmap->GetPixel(9, 1), 3);
  EXPECT_EQ(bitmap->GetPixel(10, 1), 1);
  EXPECT_EQ(bitmap->GetPixel(8, 1), 0);
  ASSERT_TRUE(bitmap->Frames() && bitmap->Frames()->Count() == 2);
  EXPECT_EQ(bitmap->Frames()->GetBitmap(0).GetPixel(10, 1), 0);
  EXPECT_EQ(bitmap->Frames()->GetBitmap(1).GetPixel(10, 1), 1);
}
