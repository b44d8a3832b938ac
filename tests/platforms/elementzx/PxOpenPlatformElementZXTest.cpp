// The eLeMeNt ZX readers: recognition by size and last byte, descriptions, and the decoding of every
// format from hand-made files.
#include "PxOpenPlatformElementZX.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPlatformElementZX.h"
#include "PxPlatformZxSpectrum.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TOffers = std::vector<std::string>;

// Packs the displayed colour as 0xRRGGBB, so that expectations can be written as one hex literal.
uint32_t ShownCode(const TPxBitmap &ABitmap, int32_t X, int32_t Y) {
  const TPxStdRGBColor c = ShownColor(ABitmap, X, Y);
  return (uint32_t{c.R} << 16) | (uint32_t{c.G} << 8) | c.B;
}

std::vector<uint8_t> Filled(int32_t ASize, uint8_t AByte) {
  return std::vector<uint8_t>(size_t(ASize), AByte);
}

} // namespace

// An offer ends in its score: 10 when the extension belongs to the format, 8 when the size fits
// under another name. 12288 bytes fit both Timex HiColor and HRC, so there the extension decides
// which comes first. In the layer formats the last byte is the transparent colour and must be in
// range: up to 15 for the attribute screens, up to 31 for HRXC, and one more removes the offer.
TEST(ElementZxReaders, OffersBySizeExtensionAndLastByte) {
  struct TCase {
    const char *Name;
    int32_t Size;
    uint8_t Last;
    TOffers Expected;
  } cases[] = {
      {"x.sgs", 13824, 0, {"TPxElementZXSCRGigaEngine:10"}},
      {"x.scr", 13824, 0, {"TPxElementZXSCRGigaEngine:8"}},
      {"x.skl", 13825, 15, {"TPxElementZXSCRLayerEngine:10"}},
      {"x.skl", 13825, 16, {}},
      {"x.thc", 12288, 0, {"TPxElementZXTimexHiColorEngine:10", "TPxElementZXHRCEngine:8"}},
      {"x.hrc", 12288, 0, {"TPxElementZXHRCEngine:10", "TPxElementZXTimexHiColorEngine:8"}},
      {"x.bin", 12288, 0, {"TPxElementZXTimexHiColorEngine:8", "TPxElementZXHRCEngine:8"}},
      {"x.thr", 12289, 0, {"TPxElementZXTimexHiResEngine:10"}},
      {"x.rds", 6160, 0, {"TPxElementZXRadastanEngine:10"}},
      {"x.hrc", 15360, 0, {"TPxElementZXHRCEngine:10"}},
      {"x.hgs", 30720, 0, {"TPxElementZXHRCGigaEngine:10"}},
      {"x.hkl", 30721, 15, {"TPxElementZXHRCLayerEngine:10"}},
      {"x.hkl", 30721, 0xFF, {}},
      {"x.hrx", 15456, 0, {"TPxElementZXHRXCEngine:10"}},
      {"x.xkl", 30913, 31, {"TPxElementZXHRXCLayerEngine:10"}},
      {"x.dat", 30913, 31, {"TPxElementZXHRXCLayerEngine:8"}},
      {"x.xkl", 30913, 32, {}},
      {"x.hrx", 15455, 0, {}},
  };
  for (const TCase &c : cases) {
    std::vector<uint8_t> bytes = Filled(c.Size, 0);
    bytes.back() = c.Last;
    EXPECT_EQ(OffersOf("TPxElementZX", c.Name, bytes), c.Expected) << c.Name << ", " << c.Size << ", " << int(c.Last);
  }
}

// The size alone separates the two HRC forms: 12288 bytes are the bitmap at one bit per pixel, and
// 15360 add 3072 attribute bytes, 64 columns by 48 rows.
TEST(ElementZxReaders, Descriptions) {
  struct TCase {
    const char *Name;
    int32_t Size;
    const char *Description;
    uint8_t Aspect;
  } cases[] = {
      {"a.sgs", 13824, "eLeMeNt ZX 256x192x4 Giga image", 10},
      {"a.skl", 13825, "eLeMeNt ZX 256x192x4 Layer image", 10},
      {"a.thc", 12288, "eLeMeNt ZX 256x192x4 Timex HiColor image", 10},
      {"a.thr", 12289, "eLeMeNt ZX 512x192x1 Timex HiRes image", 1},
      {"a.rds", 6160, "eLeMeNt ZX 128x96x4 Radastan image", 10},
      {"a.hrc", 12288, "eLeMeNt ZX 512x192x1 HRC image", 1},
      {"a.hrc", 15360, "eLeMeNt ZX 512x192x4 HRC image", 1},
      {"a.hgs", 30720, "eLeMeNt ZX 512x192x4 HRC Giga image", 1},
      {"a.hkl", 30721, "eLeMeNt ZX 512x192x4 HRC Layer image", 1},
      {"a.hrx", 15456, "eLeMeNt ZX 512x192x4 HRXC image", 1},
      {"a.xkl", 30913, "eLeMeNt ZX 512x192x4 HRXC Layer image", 1},
  };
  for (const TCase &c : cases) {
    const std::vector<uint8_t> bytes = Filled(c.Size, 0);
    TPxMemoryLoadSource source(c.Name, bytes.data(), c.Size, false);
    auto offers = source.MatchSourceEngines(RegisteredReaders());
    ASSERT_TRUE(offers && offers->Count() >= 1) << c.Name;
    // Offers come best first, so entry 0 is the engine of the file's own extension.
    TPxSourceEngine &engine = offers->GetEngine(0);
    EXPECT_EQ(engine.Description, c.Description);
    EXPECT_EQ(engine.PixelAspect, c.Aspect) << c.Description;
    // Even a file of zeros must decode to a bitmap.
    EXPECT_TRUE(engine.GetBitmap()) << c.Description;
  }
}

TEST(ElementZxReaders, GigaAndLayerScreens) {
  // Giga: frame 1 ink blue (1) everywhere, frame 2 paper red (2): entry 16 x 1 + 2.
  std::vector<uint8_t> sgs = Filled(13824, 0);
  // A frame is 6144 bitmap bytes and 768 attributes, 6912 in all, so the second frame starts
  // there. Its bitmap stays clear and shows paper.
  std::fill(sgs.begin(), sgs.begin() + 6144, 0xFF);
  std::fill(sgs.begin() + 6144, sgs.begin() + 6912, 0x01);
  std::fill(sgs.begin() + 6912 + 6144, sgs.end(), 0x10);
  auto giga = DecodeFirst("a.sgs", sgs);
  ASSERT_TRUE(giga);
  EXPECT_EQ(giga->GetPixel(100, 100), 18);
  // Blue and red are each lit in one frame of the two, so each channel shows half of 0xB6, which
  // is 0x5B.
  EXPECT_EQ(ShownCode(*giga, 100, 100), 0x5B005Bu);

  // Layer: layer 1 paper black and ink green over layer 2 paper yellow; transparent byte 0 or 8 lets the
  // black show through, 4 the green.
  struct TCase {
    // With 4 the roles swap: the green ink at x = 7 gives way to yellow and the black paper at x =
    // 0 stays.
    uint8_t Transparent;
    uint32_t Paper, Ink;
  } cases[] = {{0, 0xB6B600, 0x00B600}, {8, 0xB6B600, 0x00B600}, {4, 0x000000, 0xB6B600}};
  for (const TCase &c : cases) {
    std::vector<uint8_t> skl = Filled(13825, 0);
    // The byte 0x0F puts paper in pixels 0 to 3 and ink in pixels 4 to 7, so x = 0 and x = 7
    // sample one of each.
    std::fill(skl.begin(), skl.begin() + 6144, 0x0F);
    std::fill(skl.begin() + 6144, skl.begin() + 6912, 0x04);
    // The fill stops one byte short, because the last byte belongs to the transparent colour and
    // not to the attributes.
    std::fill(skl.begin() + 6912 + 6144, skl.end() - 1, 0x30);
    skl.back() = c.Transparent;
    auto layer = DecodeFirst("a.skl", skl);
    ASSERT_TRUE(layer);
    EXPECT_EQ(ShownCode(*layer, 0, 0), c.Paper) << int(c.Transparent);
    EXPECT_EQ(ShownCode(*layer, 7, 0), c.Ink) << int(c.Transparent);
  }
}

TEST(ElementZxReaders, TimexRadastanAndHrcScreens) {
  // Timex hi-res with ink colour 1: blue ink on yellow paper.
  std::vector<uint8_t> thr = Filled(12289, 0);
  thr[0] = 0x80;
  // The ink number starts at bit 3, and the paper is its complement: 7 - 1 = 6, yellow.
  thr.back() = 1 << 3;
  auto hires = DecodeFirst("a.thr", thr);
  ASSERT_TRUE(hires);
  EXPECT_EQ(ShownCode(*hires, 0, 0), 0x0000FFu);
  EXPECT_EQ(ShownCode(*hires, 1, 0), 0xFFFF00u);

  // Timex hi-colour: the attribute of line 1 (at 6144 + 256) makes its ink bright red.
  std::vector<uint8_t> thc = Filled(12288, 0);
  thc[size_t(ZxLineAddress(1))] = 0x80;
  // 0x42 is the bright bit 0x40 with ink 2 and paper 0. Each pixel line has its own attributes, at
  // the same interleaved address as its bitmap bytes.
  thc[size_t(6144 + ZxLineAddress(1))] = 0x42;
  auto hicolor = DecodeFirst("a.thc", thc);
  ASSERT_TRUE(hicolor);
  EXPECT_EQ(ShownCode(*hicolor, 0, 1), 0xFF0000u);
  EXPECT_EQ(ShownCode(*hicolor, 1, 1), 0x000000u);

  // Radastan: the left pixel in the high nibble, palette codes in GRB332.
  std::vector<uint8_t> rds = Filled(6160, 0);
  rds[64] = 0x12;
  // The palette follows the 6144 pixel bytes. In GRB332 the top three bits are green, so 0xE0 is
  // pure green, and the low two are blue, so 0x03 is pure blue.
  rds[6144 + 1] = 0xE0;
  rds[6144 + 2] = 0x03;
  auto radastan = DecodeFirst("a.rds", rds);
  ASSERT_TRUE(radastan);
  EXPECT_EQ(radastan->GetPixel(0, 1), 1);
  EXPECT_EQ(radastan->GetPixel(1, 1), 2);
  EXPECT_EQ(ShownCode(*radastan, 0, 1), 0x00FF00u);
  EXPECT_EQ(ShownCode(*radastan, 1, 1), 0x0000FFu);

  // HRC: one bit per pixel in black and white (white first), or with the attributes of 8 x 4 cells.
  std::vector<uint8_t> mono = Filled(12288, 0);
  // HRC lines also run in plain order, 64 bytes each, without the Spectrum interleave. A set bit
  // is black here and a clear one white.
  mono[64] = 0x80;
  auto bw = DecodeFirst("a.hrc", mono);
  ASSERT_TRUE(bw);
  EXPECT_EQ(ShownCode(*bw, 0, 1), 0x000000u);
  EXPECT_EQ(ShownCode(*bw, 1, 1), 0xFFFFFFu);
  std::vector<uint8_t> hrc = Filled(15360, 0xFF);
  std::fill(hrc.begin() + 12288, hrc.end(), 0x07);
  hrc[12288 + 64 + 63] = 0x0A;
  auto color = DecodeFirst("a.hrc", hrc);
  ASSERT_TRUE(color);
  EXPECT_EQ(ShownCode(*color, 511, 4), 0xB60000u);
  EXPECT_EQ(ShownCode(*color, 511, 3), 0xB6B6B6u);
}

TEST(ElementZxReaders, HrxcScreens) {
  std::vector<uint8_t> hrx = Filled(15456, 0);
  hrx[0] = 0x80;
  // The low nibble is the ink entry, 3, and the high nibble picks the paper from the upper 16
  // entries: 16 + 4 = 20.
  hrx[12288] = 0x43;
  // Entry 3 = (1, 2, 3) and entry 20 = (10, 20, 30), stored blue, green, red.
  for (const auto &[entry, r, g, b] : {std::tuple{3, 1, 2, 3}, std::tuple{20, 10, 20, 30}}) {
    // The 32 palette entries of three bytes start at 15360 and end the file at 15456; entry 3 lies
    // at 15369 to 15371.
    hrx[size_t(15360 + 3 * entry)] = uint8_t(b);
    hrx[size_t(15361 + 3 * entry)] = uint8_t(g);
    hrx[size_t(15362 + 3 * entry)] = uint8_t(r);
  }
  auto hrxc = DecodeFirst("a.hrx", hrx);
  ASSERT_TRUE(hrxc);
  EXPECT_EQ(hrxc->GetPixel(0, 0), 3);
  EXPECT_EQ(hrxc->GetPixel(1, 0), 20);
  EXPECT_EQ(ShownCode(*hrxc, 0, 0), 0x010203u);
  EXPECT_EQ(ShownCode(*hrxc, 1, 3), 0x0A141Eu);

  // Layer: transparent index 31 shows layer 2 wherever layer 1 has a clear bit under high nibble 15.
  std::vector<uint8_t> xkl = Filled(30913, 0);
  xkl[0] = 0x80;
  // 0xF5 gives ink 5 and paper 16 + 15 = 31, the transparent index, so clear bits open onto layer
  // 2. There 0x21 over a clear bitmap shows paper 16 + 2 = 18.
  std::fill(xkl.begin() + 12288, xkl.begin() + 15360, 0xF5);
  std::fill(xkl.begin() + 15456 + 12288, xkl.begin() + 15456 + 15360, 0x21);
  xkl.back() = 31;
  auto layer = DecodeFirst("a.xkl", xkl);
  ASSERT_TRUE(layer);
  // Both layers keep their own 32 colours: layer 2 uses entries 0 to 31 and layer 1 entries 32 to
  // 63, so ink 5 of layer 1 reads as 37.
  EXPECT_EQ(layer->Palette().GetCount(), 64);
  EXPECT_EQ(layer->GetPixel(0, 0), 32 + 5);
  EXPECT_EQ(layer->GetPixel(1, 0), 16 + 2);
}
