/*
 * Pins down how raw Spectrum screen dumps are recognised and decoded. A table of names and sizes
 * goes through Offers with a uniform filler as content, so size and name decide the ranking. The
 * decoding tests build a dump in memory, poke a few pixel and attribute bytes and hand it to
 * Decode, which takes the first-ranked reader; the file name in each test therefore also selects
 * the reader. The last test creates its reader directly, because it must change a setting between
 * two decodings.
 */
#include "PxOpenPlatformZxSpectrum.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TOffers = std::vector<std::string>;

// Which readers offer a file of a size and name, best first (equal ranks in registration order).
struct TOfferCase {
  const char *Name;
  int32_t Size;
  // Each string is a reader's class name, a colon and its rank; an empty list means that no reader
  // offers.
  TOffers Expected;
};

class ZxScreenOffers : public ::testing::TestWithParam<TOfferCase> {};

TEST_P(ZxScreenOffers, RankAndOrder) {
  const TOfferCase &c = GetParam();
  EXPECT_EQ(Offers(c.Name, std::vector<uint8_t>(c.Size, 0x55)), c.Expected);
}

// The exact size admits a reader and the name only moves its rank. At 6912 bytes x.scr gives both
// colour readers 10, so they stay in registration order, while title.flash.scr lifts the flash
// reader to 14, whatever the letter case. The bare name flash.scr gets no lift, and 6911 or 6913
// bytes get no offer. Cases are labelled by index because GoogleTest accepts no dots in such
// labels.
INSTANTIATE_TEST_SUITE_P(
    Table, ZxScreenOffers,
    ::testing::Values(
        TOfferCase{"x.scr", 6912, {"TPxZxSpectrumColorEngine:10", "TPxZxSpectrumFlashColorEngine:10"}},
        TOfferCase{"title.flash.scr", 6912, {"TPxZxSpectrumFlashColorEngine:14", "TPxZxSpectrumColorEngine:10"}},
        TOfferCase{"Title.FLASH.Scr", 6912, {"TPxZxSpectrumFlashColorEngine:14", "TPxZxSpectrumColorEngine:10"}},
        TOfferCase{"flash.scr", 6912, {"TPxZxSpectrumColorEngine:10", "TPxZxSpectrumFlashColorEngine:10"}},
        TOfferCase{"title.flash.bin", 6912, {"TPxZxSpectrumColorEngine:8", "TPxZxSpectrumFlashColorEngine:8"}},
        TOfferCase{"x.scr", 6144, {"TPxZxSpectrumBWEngine:10", "TPxZxSpectrumMulticolorMTLEngine:8"}},
        TOfferCase{"x.bin", 6144, {"TPxZxSpectrumBWEngine:8", "TPxZxSpectrumMulticolorMTLEngine:8"}},
        TOfferCase{"x.lce", 13824, {"TPxZxSpectrumColorInterlacedEngine:10", "TPxZxSpectrumGigaEngine:8"}},
        TOfferCase{"x.img", 13824, {"TPxZxSpectrumGigaEngine:10", "TPxZxSpectrumColorInterlacedEngine:8"}},
        TOfferCase{"x.atr", 768, {"TPxZxSpectrumAtrEngine:10"}}, TOfferCase{"x.scr", 768, {"TPxZxSpectrumAtrEngine:8"}},
        TOfferCase{"x.3", 18432, {"TPxZxSpectrumTricolorEngine:10"}},
        TOfferCase{"x.rgb", 18432, {"TPxZxSpectrumTricolorEngine:10"}},
        TOfferCase{"x.scr", 18432, {"TPxZxSpectrumTricolorEngine:8"}}, TOfferCase{"x.scr", 6913, {}},
        TOfferCase{"x.scr", 6911, {}}, TOfferCase{"x.scr", 0, {}}),
    [](const auto &AInfo) { return "Case" + std::to_string(AInfo.index); });

// Decodes the bytes named AName with the reader that ranks first.
struct TDecoded {
  std::unique_ptr<TPxBitmap> Bitmap;
  std::string Description;
};

// DecodeFirst writes the description through the pointer while it returns the bitmap, so both
// belong to the same reader.
TDecoded Decode(const std::string &AName, const std::vector<uint8_t> &ABytes) {
  TDecoded d;
  d.Bitmap = DecodeFirst(AName, ABytes, &d.Description);
  return d;
}

// At 6912 bytes the name has to choose between the plain and the flash reader, so the two rows of
// that size must give different texts.
TEST(ZxScreenReaders, DescriptionsFollowSizeAndKind) {
  struct TCase {
    const char *Name;
    int32_t Size;
    const char *Description;
  } cases[] = {
      {"a.scr", 6144, "ZX Spectrum 256x192x1 B/W image"},
      {"a.scr", 6912, "ZX Spectrum 256x192x4 image"},
      {"a.flash.scr", 6912, "ZX Spectrum 256x192x8 FlashColor image"},
      {"a.lce", 13824, "ZX Spectrum 256x384x4 interlaced image"},
      {"a.atr", 768, "ZX Spectrum 256x192x4 image"},
      {"a.rgb", 18432, "ZX Spectrum 256x192x3 tricolor image"},
  };
  for (const TCase &c : cases) {
    const TDecoded d = Decode(c.Name, std::vector<uint8_t>(c.Size, 0x33));
    EXPECT_EQ(d.Description, c.Description) << c.Name;
    ASSERT_TRUE(d.Bitmap) << c.Name;
  }
}

TEST(ZxScreenReaders, BlackAndWhiteRowsAreTheScreenLinesInZxOrder) {
  std::vector<uint8_t> bytes(ZxBitmapSize);
  for (int32_t i = 0; i < ZxBitmapSize; ++i)
    bytes[i] = static_cast<uint8_t>(i * 5 + (i >> 8));
  const TDecoded d = Decode("a.scr", bytes);
  ASSERT_TRUE(d.Bitmap);
  // The lines sampled below straddle the borders of the address scheme: 63 ends the first third of
  // the screen at offset 2016 and 64 starts the second at 2048.
  EXPECT_EQ(d.Bitmap->BitsPerPixel(), 1);
  // Line 9 is line 1 of character row 1: 256 + 32 bytes in.  Set bits are black (entry 1).
  for (int32_t y : {0, 1, 9, 63, 64, 191})
    for (int32_t x = 0; x < 256; ++x)
      ASSERT_EQ(d.Bitmap->GetPixel(x, y), (bytes[ZxLineAddress(y) + x / 8] >> (7 - x % 8)) & 1) << x << "," << y;
  EXPECT_EQ(d.Bitmap->Palette().GetRGBQuad(0), 0xFFFFFFu & 0xFFFFFF);
  EXPECT_EQ(d.Bitmap->Palette().GetRGBQuad(1), 0u);
}

// A colour index is the 3-bit ink or paper plus 8 when the cell is bright.
TEST(ZxScreenReaders, ColorCellsTakeInkAndPaperWithBright) {
  std::vector<uint8_t> screen(ZxScreenSize, 0);
  screen[ZxLineAddress(8) + 1] = 0xF0;         // character row 1, column 1, its first line
  screen[6144 + 32 + 1] = 0x40 | (2 << 3) | 5; // bright, paper red, ink cyan
  const TDecoded d = Decode("a.scr", screen);
  ASSERT_TRUE(d.Bitmap);
  // 0xF0 sets pixels 8 to 11, which take ink 5 + 8 = 13; pixels 12 to 15 are clear and take paper
  // 2 + 8 = 10.
  EXPECT_EQ(d.Bitmap->GetPixel(8, 8), 13);
  EXPECT_EQ(d.Bitmap->GetPixel(12, 8), 10);
  EXPECT_EQ(d.Bitmap->GetPixel(8, 9), 10);
  EXPECT_EQ(d.Bitmap->GetPixel(0, 0), 0);
}

// The flash reader's index is a pair, 16 * paper + ink, into a palette of 256 mixes. A cell that
// doesn't flash uses the same palette by pairing a colour with itself, 16 * c + c = 17 * c.
TEST(ZxScreenReaders, FlashingCellsShowThePaperInkMix) {
  std::vector<uint8_t> screen(ZxScreenSize, 0);
  const uint8_t flashing = 0x80 | 0x40 | (1 << 3) | 6; // bright blue paper, bright yellow ink
  screen[6144 + 0] = flashing;                         // cell 0: pixel bytes 0
  screen[6144 + 1] = flashing;                         // cell 1: pixel bytes 0xFF
  screen[6144 + 2] = 0x40 | (1 << 3) | 6;              // cell 2: the same colours, not flashing
  for (int32_t l = 0; l < 8; ++l) {
    screen[ZxLineAddress(l) + 1] = 0xFF;
    screen[ZxLineAddress(l) + 2] = 0xF0;
  }
  const TDecoded d = Decode("a.flash.scr", screen);
  ASSERT_TRUE(d.Bitmap);
  // A clear pixel of a flashing cell gives entry 0, not its paper colour.
  EXPECT_EQ(d.Bitmap->GetPixel(3, 3), 0);            // black
  // Paper 1 + 8 = 9 and ink 6 + 8 = 14 give entry 158.
  EXPECT_EQ(d.Bitmap->GetPixel(11, 3), 16 * 9 + 14); // paper-ink mix
  EXPECT_EQ(d.Bitmap->GetPixel(16, 0), 17 * 14);     // ink with itself
  EXPECT_EQ(d.Bitmap->GetPixel(23, 0), 17 * 9);      // paper with itself
  TPxPalette256 mixes;
  FillZxGigascreenAveragePalette(mixes, ptColoredLinear);
  EXPECT_EQ(d.Bitmap->Palette().GetRGBQuad(16 * 9 + 14), mixes.GetRGBQuad(16 * 9 + 14));
}

TEST(ZxScreenReaders, InterlacedScreensAlternateLines) {
  std::vector<uint8_t> bytes(2 * ZxScreenSize, 0);
  bytes[6144] = 1;                // first screen: ink blue on the top-left cell
  bytes[ZxScreenSize + 6144] = 2; // second screen: ink red
  bytes[ZxLineAddress(0)] = 0x80;
  bytes[ZxScreenSize + ZxLineAddress(0)] = 0x80;
  const TDecoded d = Decode("a.lce", bytes);
  ASSERT_TRUE(d.Bitmap);
  EXPECT_EQ(d.Bitmap->Height(), 384);
  EXPECT_EQ(d.Bitmap->GetPixel(0, 0), 1);
  EXPECT_EQ(d.Bitmap->GetPixel(0, 1), 2);
  EXPECT_EQ(d.Bitmap->GetPixel(0, 2), 0);
}

// The file holds 768 attribute bytes and no pixels, so the reader supplies a pattern that shows
// ink and paper side by side.
TEST(ZxScreenReaders, AttributeOnlyCellsAreCheckerboards) {
  std::vector<uint8_t> bytes(768, 0);
  bytes[33] = (4 << 3) | 3; // row 1, column 1: paper green, ink magenta
  const TDecoded d = Decode("a.atr", bytes);
  ASSERT_TRUE(d.Bitmap);
  // Even lines 0x55 (paper first), odd lines 0xAA.
  EXPECT_EQ(d.Bitmap->GetPixel(8, 8), 4);
  EXPECT_EQ(d.Bitmap->GetPixel(9, 8), 3);
  EXPECT_EQ(d.Bitmap->GetPixel(8, 9), 3);
  EXPECT_EQ(d.Bitmap->GetPixel(9, 9), 4);
}

// The first plane sets bit 1 of the index for both extensions; only the palette changes, making
// entry 2 red for .rgb and blue for .3. Checking the index alone would miss a wrong plane order.
TEST(ZxScreenReaders, TricolorPlanesFollowTheExtension) {
  std::vector<uint8_t> bytes(3 * ZxBitmapSize, 0);
  bytes[0] = 0x80; // first plane only, top-left pixel
  for (const char *name : {"a.rgb", "a.3"}) {
    const TDecoded d = Decode(name, bytes);
    ASSERT_TRUE(d.Bitmap);
    EXPECT_EQ(d.Bitmap->GetPixel(0, 0), 2) << name;
    const TPxStdRGBColor c = d.Bitmap->Palette().GetStdRGB(2);
    const bool isRgb = std::string(name) == "a.rgb";
    EXPECT_EQ(c.R, isRgb ? 255 : 0) << name;
    EXPECT_EQ(c.B, isRgb ? 0 : 255) << name;
    EXPECT_EQ(c.G, 0) << name;
  }
}

TEST(ZxScreenReaders, PaletteTypeChangesColoursNotIndices) {
  const std::vector<uint8_t> screen = PatternScreen(3);
  // The bytes and the source are declared before the reader, so they are destroyed after it.
  TPxMemoryLoadSource source("a.scr", screen.data(), ZxScreenSize, false);
  std::unique_ptr<TPxSourceEngine> engine = ZxSpectrumColorEngineClass().Create(source);
  EXPECT_EQ(engine->PaletteTypes, (std::vector<TPxPaletteType>{ptPulsar, ptColoredLinear, ptAlone}));
  EXPECT_EQ(engine->PaletteType, ptColoredLinear);
  // Both bitmaps come from one reader, so GetBitmap must be repeatable and must use the
  // PaletteType in force at the call.
  std::unique_ptr<TPxBitmap> linear = engine->GetBitmap();
  engine->PaletteType = ptAlone;
  std::unique_ptr<TPxBitmap> alone = engine->GetBitmap();
  // Steps of 7 and 3 share no factor with 8, so the samples reach every line and column position
  // within a cell.
  for (int32_t y = 0; y < 192; y += 7)
    for (int32_t x = 0; x < 256; x += 3)
      ASSERT_EQ(linear->GetPixel(x, y), alone->GetPixel(x, y));
  TPxPalette256 expected;
  FillZxSpectrumPalette(expected, ptAlone);
  EXPECT_EQ(alone->Palette().GetRGBQuad(1), expected.GetRGBQuad(1));
  EXPECT_NE(alone->Palette().GetRGBQuad(1), linear->Palette().GetRGBQuad(1));
}

} // namespace
