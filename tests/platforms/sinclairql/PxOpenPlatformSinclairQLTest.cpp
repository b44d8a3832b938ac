// The Sinclair QL readers: the 32768-byte screens of modes 4 and 8 (the extension decides which ranks
// first), the ".pic" header check and the three GD2 decoders.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformSinclairQL.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TBytes = std::vector<uint8_t>;
using TNames = std::vector<std::string>;

// A ".pic" of AWidth x AHeight in AMode, its pixels from AFill.
TBytes Pic(int32_t AWidth, int32_t AHeight, int32_t AMode, uint8_t AFill = 0) {
  TBytes file(size_t(GetQlPicSize(AWidth, AHeight, AMode)), AFill);
  InitQlPicHeader(file.data(), AWidth, AHeight, AMode);
  return file;
}

// The registered engine of class AClass for the bytes (nullptr when it does not take them).
struct TOpened {
  std::unique_ptr<TPxMemoryLoadSource> Source;
  std::unique_ptr<TPxSourceEngineList> Offers;
  TPxSourceEngine *Engine = nullptr;
};
TOpened OpenWith(const std::string &AName, const TBytes &ABytes, const std::string &AClass) {
  TOpened opened;
  opened.Source = std::make_unique<TPxMemoryLoadSource>(AName, ABytes.data(), int32_t(ABytes.size()), false);
  opened.Offers = opened.Source->MatchSourceEngines(RegisteredReaders());
  for (int32_t i = 0; opened.Offers && i < opened.Offers->Count(); ++i)
    if (opened.Offers->GetEngine(i).Class().ClassName() == AClass)
      opened.Engine = &opened.Offers->GetEngine(i);
  return opened;
}

} // namespace

TEST(SinclairQLReader, ScreenRecognition) {
  const TBytes screen(QlScreenSize, 0);
  struct Row {
    const char *Name;
    TNames Expected;
  } rows[] = {
      {"x.scr4", {"TPxSinclairQL4Engine:10", "TPxSinclairQL8Engine:8"}},
      {"x.QS4", {"TPxSinclairQL4Engine:10", "TPxSinclairQL8Engine:8"}},
      {"x.scr8", {"TPxSinclairQL8Engine:10", "TPxSinclairQL4Engine:8"}},
      {"x.qs8", {"TPxSinclairQL8Engine:10", "TPxSinclairQL4Engine:8"}},
      {"x.scr", {"TPxSinclairQL4Engine:8", "TPxSinclairQL8Engine:8"}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(OffersOf("TPxSinclairQL", r.Name, screen), r.Expected) << r.Name;
  EXPECT_TRUE(OffersOf("TPxSinclairQL", "x.scr4", TBytes(QlScreenSize - 1, 0)).empty());
  EXPECT_TRUE(OffersOf("TPxSinclairQL", "x.scr4", TBytes(QlScreenSize + 1, 0)).empty());
}

// Mode 4: index 2 R + G from the odd and even byte; mode 8: 4 R + 2 G + B, the flash bits ignored.
TEST(SinclairQLReader, ScreenPixels) {
  TBytes screen(QlScreenSize, 0);
  screen[0] = 0x80;         // word 0, even byte: G of mode-4 pixel 0, G of mode-8 pixel 0
  screen[1] = 0x60;         // odd byte: R of mode-4 pixels 1 and 2; R of mode-8 pixel 1 (bit 5), B of pixel 0 (6)
  screen[128 + 126] = 0x55; // line 1, the last word's even byte: every flash bit of mode 8
  screen[128 + 127] = 0x01; // B of mode-8 pixel 255 of line 1, R of mode-4 pixel 511
  auto four = OpenWith("x.scr4", screen, "TPxSinclairQL4Engine");
  ASSERT_TRUE(four.Engine);
  EXPECT_EQ(four.Engine->Description, "Sinclair QL 512x256x2 mode 4 image");
  EXPECT_EQ(four.Engine->PixelAspect, 7);
  auto bitmap = four.Engine->GetBitmap();
  EXPECT_EQ(bitmap->GetPixel(0, 0), 1);
  EXPECT_EQ(bitmap->GetPixel(1, 0), 2);
  EXPECT_EQ(bitmap->GetPixel(2, 0), 2);
  EXPECT_EQ(bitmap->GetPixel(3, 0), 0);
  EXPECT_EQ(bitmap->GetPixel(511, 1), 3);
  EXPECT_EQ(PaletteQuads(bitmap->Palette()), (std::vector<uint32_t>{0x000000, 0x00FF00, 0xFF0000, 0xFFFFFF}));
  auto eight = OpenWith("x.scr8", screen, "TPxSinclairQL8Engine");
  ASSERT_TRUE(eight.Engine);
  EXPECT_EQ(eight.Engine->Description, "Sinclair QL 256x256x3 mode 8 image");
  EXPECT_EQ(eight.Engine->PixelAspect, 13);
  bitmap = eight.Engine->GetBitmap();
  EXPECT_EQ(bitmap->GetPixel(0, 0), 2 + 1);
  EXPECT_EQ(bitmap->GetPixel(1, 0), 4);
  EXPECT_EQ(bitmap->GetPixel(255, 1), 1);
  EXPECT_EQ(bitmap->GetPixel(252, 1), 0);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(5), 0xFF00FFu);
}

// Magic, sizes not 0, the mode's line length and the exact file size.
TEST(SinclairQLReader, PicHeaderCheck) {
  const TBytes good = Pic(7, 3, 32);
  ASSERT_TRUE(CheckQlPicHeader(good.data(), int64_t(good.size())));
  EXPECT_FALSE(CheckQlPicHeader(good.data(), int64_t(good.size()) + 1));
  EXPECT_FALSE(CheckQlPicHeader(good.data(), int64_t(good.size()) - 1));
  struct Row {
    const char *What;
    size_t At;
    uint8_t Value;
  } rows[] = {
      {"magic", 1, 0xFD},     {"width 0", 3, 0},  {"height 0", 5, 0},
      {"line = width", 7, 7}, {"mode 17", 8, 17}, {"mode 16 keeps 2 x width", 8, 16},
  };
  for (const Row &r : rows) {
    TBytes bytes = good;
    bytes[r.At] = r.Value;
    EXPECT_FALSE(CheckQlPicHeader(bytes.data(), int64_t(bytes.size()))) << r.What;
  }
  // A line length that 16 bits would wrap: 2 x 40000 is not 80000 mod 65536.
  TBytes wide(10, 0);
  InitQlPicHeader(wide.data(), 40000, 1, 32);
  wide[6] = uint8_t((80000 & 0xFFFF) >> 8);
  wide[7] = uint8_t(80000 & 0xFF);
  EXPECT_FALSE(CheckQlPicHeader(wide.data(), 10 + 80000));
  const TBytes mode16 = Pic(5, 2, 16);
  EXPECT_TRUE(CheckQlPicHeader(mode16.data(), int64_t(mode16.size())));
}

TEST(SinclairQLReader, PicRecognitionAndDescriptions) {
  EXPECT_EQ(Offers("x.pic", Pic(7, 3, 32)), (TNames{"TPxSinclairQLPICEngine:11"}));
  EXPECT_EQ(Offers("x.bin", Pic(7, 3, 33)), (TNames{"TPxSinclairQLPICEngine:9"}));
  TBytes longer = Pic(7, 3, 16);
  longer.push_back(0);
  EXPECT_TRUE(OffersOf("TPxSinclairQL", "x.pic", longer).empty());
  // A header alone is no picture.
  const TBytes one = Pic(1, 1, 16);
  EXPECT_TRUE(OffersOf("TPxSinclairQL", "x.pic", TBytes(one.begin(), one.begin() + 10)).empty());
  struct Row {
    int32_t Mode;
    const char *Description;
  } rows[] = {{16, "Sinclair QL 7x3x8 mode 16 image"},
              {32, "Sinclair QL 7x3x16 mode 32 image"},
              {33, "Sinclair QL 7x3x16 mode 33 image"}};
  for (const Row &r : rows) {
    auto opened = OpenWith("x.pic", Pic(7, 3, r.Mode), "TPxSinclairQLPICEngine");
    ASSERT_TRUE(opened.Engine) << r.Mode;
    EXPECT_EQ(opened.Engine->Description, r.Description);
    EXPECT_EQ(opened.Engine->PixelAspect, 10);
  }
}

// Mode 16 copies colour numbers; mode 32 reads low byte first, mode 33 high byte first with the shared
// lowest bit.
TEST(SinclairQLReader, PicPixels) {
  TBytes file = Pic(3, 2, 16);
  file[10] = 0xFF;
  file[11] = 0x02;
  file[10 + 3 + 2] = 0x53;
  auto bitmap = DecodeFirst("x.pic", file);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->BitsPerPixel(), 8);
  EXPECT_EQ(bitmap->GetPixel(0, 0), 0xFF);
  EXPECT_EQ(bitmap->GetPixel(2, 1), 0x53);
  EXPECT_EQ(ShownColor(*bitmap, 1, 0).G, 0x24);
  struct Row {
    int32_t Mode;
    uint8_t First, Second;
    uint32_t Quad;
  } rows[] = {
      {32, 0x00, 0xF8, 0xFF0000},                             // red 31
      {32, 0xE0, 0x07, 0x00FF00},                             // green 63
      {32, 0x1F, 0x00, 0x0000FF},                             // blue 31
      {32, 0x21, 0x08, 0x080408},                             // red 1, green 1, blue 1
      {33, 0x00, 0x01, 0x040404},                             // all three at level 1
      {33, 0xFF, 0xFF, 0xFFFFFF}, {33, 0x08, 0x00, 0x000800}, // green bits 15-11 = 1 -> green 2
      {33, 0x00, 0x40, 0x080000},                             // red bits 10-6 = 1 -> red 2
      {33, 0x00, 0x02, 0x000008},                             // blue bits 5-1 = 1 -> blue 2
  };
  for (const Row &r : rows) {
    TBytes pic = Pic(1, 1, r.Mode);
    pic[10] = r.First;
    pic[11] = r.Second;
    auto decoded = DecodeFirst("x.pic", pic);
    ASSERT_TRUE(decoded);
    const TPxStdRGBColor c = ShownColor(*decoded, 0, 0);
    EXPECT_EQ(uint32_t(c.R << 16 | c.G << 8 | c.B), r.Quad) << r.Mode << " " << int(r.First) << " " << int(r.Second);
  }
}
