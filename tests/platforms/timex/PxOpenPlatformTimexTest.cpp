// The Timex readers: recognition by size and other tools' names, descriptions and aspects, hi-colour, interlaced,
// hi-res and two-frame hi-res decoding, and the writer's files read back.
#include "PxOpenPlatformTimex.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformTimex.h"
#include "PxPlatformZxSpectrum.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TOffers = std::vector<std::string>;

std::vector<uint8_t> Pattern(int32_t ASize) {
  std::vector<uint8_t> bytes(static_cast<size_t>(ASize));
  for (int32_t i = 0; i < ASize; ++i)
    bytes[size_t(i)] = static_cast<uint8_t>((i * 37 + 11) ^ (i >> 5));
  return bytes;
}

uint32_t Quad(const TPxBitmap &ABitmap, int32_t AIndex) {
  return ABitmap.Palette().GetRGBQuad(AIndex);
}

} // namespace

TEST(TimexReaders, OffersByExactSize) {
  struct TCase {
    const char *Name;
    int32_t Size;
    TOffers Expected;
  } cases[] = {
      {"x.scr", 12288, {"TPxTimexEngine:10"}},
      {"x.bin", 12288, {"TPxTimexEngine:8"}},
      {"x.lce", 24576, {"TPxTimexInterlacedEngine:10"}},
      {"x.scr", 24576, {"TPxTimexInterlacedEngine:8"}},
      {"x.scr", 12289, {"TPxTimexBWEngine:10"}},
      {"x.shr", 12289, {"TPxTimexBWEngine:10"}},
      {"x.hgr", 12289, {"TPxTimexBWEngine:8"}},
      {"x.hgr", 24578, {"TPxTimexBWGigaEngine:10"}},
      {"x.scr", 24578, {"TPxTimexBWGigaEngine:8"}},
      {"x.scr", 12290, {}},
      {"x.hgr", 24577, {}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(OffersOf("TPxTimex", c.Name, std::vector<uint8_t>(size_t(c.Size), 0x55)), c.Expected)
        << c.Name << ", " << c.Size;
}

// The names and forms other tools give the screens, the writer's files renamed: hi-colour ".shc" and
// ".sch", hi-res ".shr" with its mode byte or without it (read as mode byte 0).  Each is offered first,
// above the readers that take a file of that size by its size alone, and shows what the ".scr" shows.
TEST(TimexReaders, OtherToolsNamesAndForms) {
  const std::vector<uint8_t> hiColor = ReadTestFile("timex/hicolor.scr"), hiRes = ReadTestFile("timex/hires.scr");
  ASSERT_EQ(hiColor.size(), 12288u);
  ASSERT_EQ(hiRes.size(), 12289u);
  ASSERT_EQ(hiRes[12288], 0); // the writer's black ink on white paper
  std::vector<uint8_t> whiteOnBlack = hiRes;
  whiteOnBlack[12288] = 0x38;
  const std::vector<uint8_t> hiResPlanes(hiRes.begin(), hiRes.end() - 1);
  struct TCase {
    const char *Name;
    const std::vector<uint8_t> &Bytes;
    const char *First;
    const std::vector<uint8_t> &Shows; // as ".scr"
  } const cases[] = {
      {"x.shc", hiColor, "TPxTimexEngine:10", hiColor},
      {"x.sch", hiColor, "TPxTimexEngine:10", hiColor},
      {"x.shr", whiteOnBlack, "TPxTimexBWEngine:10", whiteOnBlack},
      {"x.shr", hiResPlanes, "TPxTimexBWEngine:10", hiRes},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(c.Bytes.size()) + " bytes");
    const TOffers offers = Offers(c.Name, c.Bytes);
    ASSERT_FALSE(offers.empty());
    EXPECT_EQ(offers[0], c.First);
    std::unique_ptr<TPxBitmap> expected = DecodeFirst("x.scr", c.Shows), read = DecodeFirst(c.Name, c.Bytes);
    ASSERT_TRUE(expected && read);
    EXPECT_EQ(CompareBitmaps(*expected, *read), "");
  }
  // The planes without a mode byte are hi-res only under that name; other names keep the hi-colour reading.
  EXPECT_EQ(OffersOf("TPxTimex", "x.scr", hiResPlanes), (TOffers{"TPxTimexEngine:10"}));
  EXPECT_EQ(OffersOf("TPxTimex", "x.shr", hiResPlanes), (TOffers{"TPxTimexBWEngine:10", "TPxTimexEngine:8"}));
}

TEST(TimexReaders, DescriptionsAndAspects) {
  struct TCase {
    const char *Name;
    int32_t Size;
    const char *Description;
    uint8_t Aspect;
    int32_t Bits;
    size_t PaletteTypes;
  } cases[] = {
      {"a.scr", 12288, "Timex 256x192x4 image", 10, 4, 3},
      {"a.lce", 24576, "Timex 256x384x4 interlaced image", 17, 4, 3},
      {"a.scr", 12289, "Timex 512x192x1 B/W image", 1, 1, 0},
      {"a.hgr", 24578, "Timex 512x192x2 gigascreen image", 1, 4, 0},
  };
  for (const TCase &c : cases) {
    const std::vector<uint8_t> bytes = Pattern(c.Size);
    TPxMemoryLoadSource source(c.Name, bytes.data(), c.Size, false);
    auto offers = source.MatchSourceEngines(RegisteredReaders());
    ASSERT_TRUE(offers && offers->Count() >= 1) << c.Name;
    TPxSourceEngine &engine = offers->GetEngine(0);
    EXPECT_EQ(engine.Description, c.Description);
    EXPECT_EQ(engine.PixelAspect, c.Aspect) << c.Description;
    EXPECT_EQ(engine.PaletteTypes.size(), c.PaletteTypes) << c.Description;
    auto bitmap = engine.GetBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->BitsPerPixel(), c.Bits) << c.Description;
    EXPECT_EQ(bitmap->Width(), engine.Width);
    EXPECT_EQ(bitmap->Height(), engine.Height);
  }
}

TEST(TimexReaders, HiColourAndInterlacedCells) {
  std::vector<uint8_t> screen(12288, 0);
  screen[size_t(ZxLineAddress(9) + 2)] = 0xF0;
  screen[size_t(TimexHiColorAttrAddress(9, 2))] = 0x40 | (2 << 3) | 5; // bright, paper red, ink cyan
  screen[size_t(TimexHiColorAttrAddress(10, 2))] = (1 << 3) | 6;       // the line below: paper blue
  const auto d = DecodeFirst("a.scr", screen);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetPixel(16, 9), 13);
  EXPECT_EQ(d->GetPixel(20, 9), 10);
  EXPECT_EQ(d->GetPixel(16, 10), 1);
  EXPECT_EQ(d->GetPixel(16, 8), 0);

  // The interlaced pair: line y of the first screen is row 2y, of the second row 2y + 1.
  std::vector<uint8_t> pair(24576, 0);
  std::copy(screen.begin(), screen.end(), pair.begin() + 12288);
  const auto i = DecodeFirst("a.lce", pair);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->GetPixel(16, 19), 13);
  EXPECT_EQ(i->GetPixel(16, 18), 0);
  EXPECT_EQ(i->GetPixel(16, 21), 1);
}

TEST(TimexReaders, HiResModeByteNamesTheInk) {
  // Bits 3-5: the ink colour n, the paper 7 - n, both at full intensity.
  struct TCase {
    uint8_t Mode;
    uint32_t Paper, Ink;
  } cases[] = {
      {0x00, 0xFFFFFF, 0x000000}, {0x38, 0x000000, 0xFFFFFF}, {0x08, 0xFFFF00, 0x0000FF}, {0x17, 0x00FFFF, 0xFF0000}};
  for (const TCase &c : cases) {
    std::vector<uint8_t> bytes(12289, 0);
    bytes[6144] = 0x80; // pixel (8, 0)
    bytes[1] = 0x01;    // pixel (23, 0)
    bytes[12288] = c.Mode;
    const auto d = DecodeFirst("a.scr", bytes);
    ASSERT_TRUE(d) << int(c.Mode);
    EXPECT_EQ(Quad(*d, 0), c.Paper) << int(c.Mode);
    EXPECT_EQ(Quad(*d, 1), c.Ink) << int(c.Mode);
    EXPECT_EQ(d->GetPixel(8, 0), 1);
    EXPECT_EQ(d->GetPixel(23, 0), 1);
    EXPECT_EQ(d->GetPixel(7, 0), 0);
    EXPECT_EQ(d->GetPixel(9, 0), 0);
  }
}

TEST(TimexReaders, TwoHiResFramesMixInLinearLight) {
  std::vector<uint8_t> bytes(24578, 0);
  bytes[0] = 0xC0;         // frame A: pixels 0 and 1 set
  bytes[12289] = 0xA0;     // frame B: pixels 0 and 2 set
  bytes[12289 + 6144] = 1; // frame B: pixel 15 set
  bytes[12288] = 0x00;     // frame A: black ink on white
  bytes[24577] = 0x10;     // frame B: red ink (2) on cyan (5)
  const auto d = DecodeFirst("a.hgr", bytes);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->Palette().GetCount(), 4);
  // Entry 2a + b: frame A colour of bit a with frame B colour of bit b, averaged in linear light
  // (0 and 1 average to 0.5, which is sRGB 188).
  EXPECT_EQ(Quad(*d, 0), 0xBCFFFFu); // white + cyan
  EXPECT_EQ(Quad(*d, 1), 0xFFBCBCu); // white + red
  EXPECT_EQ(Quad(*d, 2), 0x00BCBCu); // black + cyan
  EXPECT_EQ(Quad(*d, 3), 0xBC0000u); // black + red
  const int32_t expected[] = {3, 2, 1, 0};
  for (int32_t x = 0; x < 4; ++x)
    EXPECT_EQ(d->GetPixel(x, 0), expected[x]) << x;
  EXPECT_EQ(d->GetPixel(15, 0), 1);
  ASSERT_TRUE(d->Frames());
  ASSERT_EQ(d->Frames()->Count(), 2);
  const TPxBitmap &a = d->Frames()->GetBitmap(0), &b = d->Frames()->GetBitmap(1);
  EXPECT_EQ(Quad(a, 0), 0xFFFFFFu);
  EXPECT_EQ(Quad(a, 1), 0x000000u);
  EXPECT_EQ(Quad(b, 0), 0x00FFFFu);
  EXPECT_EQ(Quad(b, 1), 0xFF0000u);
  EXPECT_EQ(a.GetPixel(1, 0), 1);
  EXPECT_EQ(b.GetPixel(1, 0), 0);
  EXPECT_EQ(b.GetPixel(15, 0), 1);
}
