// The Scorpion GMX readers: recognition by size (and header for 160 x 200), the attribute cells of the
// 640 file and the pairs of the 160 file, in the ZX colour models.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformScorpionGMX.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TBytes = std::vector<uint8_t>;
using TNames = std::vector<std::string>;

TBytes File160() {
  TBytes file(Gmx160FileSize, 0);
  InitGmxHeader(file.data());
  return file;
}

} // namespace

TEST(ScorpionGMXReader, Recognition) {
  const TBytes wide(Gmx640FileSize, 0);
  EXPECT_EQ(OffersOf("TPxScorpior", "x.c", wide), (TNames{"TPxScorpiorGMX640Engine:10"}));
  EXPECT_EQ(OffersOf("TPxScorpior", "x.C", wide), (TNames{"TPxScorpiorGMX640Engine:10"}));
  EXPECT_EQ(OffersOf("TPxScorpior", "x.scr", wide), (TNames{"TPxScorpiorGMX640Engine:8"}));
  EXPECT_TRUE(OffersOf("TPxScorpior", "x.c", TBytes(Gmx640FileSize - 1, 0)).empty());
  TBytes narrow = File160();
  EXPECT_EQ(OffersOf("TPxScorpior", "x.c", narrow), (TNames{"TPxScorpiorGMX160Engine:11"}));
  EXPECT_EQ(OffersOf("TPxScorpior", "x.bin", narrow), (TNames{"TPxScorpiorGMX160Engine:9"}));
  // Only the first five header bytes are tested.
  narrow[100] = 0x33;
  EXPECT_EQ(OffersOf("TPxScorpior", "x.c", narrow), (TNames{"TPxScorpiorGMX160Engine:11"}));
  for (size_t at : {size_t(0), size_t(3), size_t(4)}) {
    TBytes bad = File160();
    bad[at] = 1;
    EXPECT_TRUE(OffersOf("TPxScorpior", "x.c", bad).empty()) << at;
  }
  TBytes longer = File160();
  longer.push_back(0);
  EXPECT_TRUE(OffersOf("TPxScorpior", "x.c", longer).empty());
}

// 640: pixel bits of byte y * 80 + c (bit 7 first) with the attribute at 16384 + y * 80 + c; 160: pixel 2c
// from bits 3-5 and 2c + 1 from bits 0-2, both + 8 with bit 6.
TEST(ScorpionGMXReader, Pixels) {
  TBytes wide(Gmx640FileSize, 0);
  wide[size_t(Gmx640PixelAt(2, 5))] = 0x81;
  wide[size_t(Gmx640AttributeAt(2, 5))] = 0x40 | (1 << 3) | 6; // bright, paper blue, ink yellow
  std::string description;
  auto bitmap = DecodeFirst("x.c", wide, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Scorpion GMX 640x200x4 image");
  EXPECT_EQ(bitmap->GetPixel(16, 5), 14);
  EXPECT_EQ(bitmap->GetPixel(17, 5), 9);
  EXPECT_EQ(bitmap->GetPixel(23, 5), 14);
  EXPECT_EQ(bitmap->GetPixel(24, 5), 0);
  TBytes narrow = File160();
  narrow[size_t(Gmx160PairAt(79, 199))] = 0x40 | (2 << 3) | 5;
  narrow[size_t(Gmx160PairAt(0, 0))] = (7 << 3) | 1;
  bitmap = DecodeFirst("x.c", narrow, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Scorpion GMX 160x200x4 image");
  EXPECT_EQ(bitmap->GetPixel(158, 199), 10);
  EXPECT_EQ(bitmap->GetPixel(159, 199), 13);
  EXPECT_EQ(bitmap->GetPixel(0, 0), 7);
  EXPECT_EQ(bitmap->GetPixel(1, 0), 1);
}

// Both offer the three ZX colour models, linear in force; the aspects are "1:2" and "2:1".
TEST(ScorpionGMXReader, PaletteTypesAndAspects) {
  struct Row {
    TBytes Bytes;
    uint8_t Aspect;
  } rows[] = {{TBytes(Gmx640FileSize, 0), 1}, {File160(), 17}};
  for (const Row &r : rows) {
    TPxMemoryLoadSource source("x.c", r.Bytes.data(), int32_t(r.Bytes.size()), false);
    auto offers = source.MatchSourceEngines(RegisteredReaders());
    ASSERT_TRUE(offers && offers->Count() >= 1);
    TPxSourceEngine &engine = offers->GetEngine(0);
    EXPECT_EQ(engine.PixelAspect, r.Aspect);
    EXPECT_EQ(engine.PaletteTypes, (std::vector<TPxPaletteType>{ptPulsar, ptColoredLinear, ptAlone}));
    EXPECT_EQ(engine.PaletteType, ptColoredLinear);
    EXPECT_EQ(engine.BitsPerPixel, 4);
  }
}
