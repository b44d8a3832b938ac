// The TIM reader: offers, sizes and descriptions, pixel block lengths that disagree, CLUT variants, the pixel formats
// of the four modes, and the fixtures against the pixels ImageMagick decodes from them.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using TNames = std::vector<std::string>;

void PutWord(std::vector<uint8_t> &ABytes, uint32_t AValue) {
  ABytes.push_back(static_cast<uint8_t>(AValue));
  ABytes.push_back(static_cast<uint8_t>(AValue >> 8));
}
void PutDWord(std::vector<uint8_t> &ABytes, uint32_t AValue) {
  PutWord(ABytes, AValue & 0xFFFF);
  PutWord(ABytes, AValue >> 16);
}

// A TIM of the given flags, CLUT words (16 or 256 a CLUT; none for direct colour) and pixel bytes of W
// units by H lines.
std::vector<uint8_t> Tim(uint32_t AFlags, const std::vector<uint16_t> &AClut, uint16_t AColors, uint16_t AW,
                         uint16_t AH, const std::vector<uint8_t> &APixels) {
  std::vector<uint8_t> b;
  PutDWord(b, 0x10);
  PutDWord(b, AFlags);
  if (!AClut.empty()) {
    PutDWord(b, static_cast<uint32_t>(AClut.size() * 2 + 12));
    PutWord(b, 0), PutWord(b, 480), PutWord(b, AColors), PutWord(b, static_cast<uint32_t>(AClut.size() / AColors));
    for (uint16_t w : AClut)
      PutWord(b, w);
  }
  PutDWord(b, static_cast<uint32_t>(AW * AH * 2 + 12));
  PutWord(b, 0), PutWord(b, 0), PutWord(b, AW), PutWord(b, AH);
  b.insert(b.end(), APixels.begin(), APixels.end());
  return b;
}

TEST(PlayStationReader, OffersSizesAndDescriptions) {
  struct TCase {
    const char *File;
    const char *Description;
    int32_t Width, Height;
  } cases[] = {
      {"clut4.tim", "PlayStation 12x3x4 image", 12, 3},   {"cluts4.tim", "PlayStation 12x3x4 image", 12, 3},
      {"clut8.tim", "PlayStation 6x3x8 image", 6, 3},     {"direct15.tim", "PlayStation 5x3x15 image", 5, 3},
      {"direct24.tim", "PlayStation 3x4x24 image", 3, 4},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.File);
    const std::vector<uint8_t> file = ReadTestFile(std::string("playstation/") + c.File);
    EXPECT_EQ(Offers("x.tim", file), (TNames{"TPxPlayStationSourceEngine:11"}));
    EXPECT_EQ(Offers("x.bin", file), (TNames{"TPxPlayStationSourceEngine:9"}));
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.tim", file, &description);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(description, c.Description);
    EXPECT_EQ(bitmap->Width(), c.Width);
    EXPECT_EQ(bitmap->Height(), c.Height);
  }
  // A picture beyond the readers' limit (4-bit lines of 65536 pixels) is dropped from the offer.
  EXPECT_EQ(Offers("x.tim", Tim(0x08, std::vector<uint16_t>(16), 16, 16384, 1, std::vector<uint8_t>(32768))), TNames{});
}

// A pixel block length field that disagrees with W x H (the format's SDK ships such textures) while the
// file holds every pixel: the picture W x H make, offered without the size sign; with a pixel missing, no
// offer.
TEST(PlayStationReader, PixelLengthThatDisagrees) {
  for (const char *name : {"clut4.tim", "cluts4.tim", "clut8.tim", "direct15.tim", "direct24.tim"}) {
    const std::vector<uint8_t> file = ReadTestFile(std::string("playstation/") + name);
    std::unique_ptr<TPxBitmap> expected = DecodeFirst("x.tim", file);
    ASSERT_TRUE(expected) << name;
    const size_t block = (file[4] & 0x0F) >= 8 ? 8 + (file[8] | (file[9] << 8) | (file[10] << 16)) : 8;
    const uint32_t length = file[block] | (file[block + 1] << 8) | (file[block + 2] << 16);
    ASSERT_LE(block + length, file.size()) << name;
    struct TCase {
      const char *What;
      uint32_t Length;
      size_t Missing; // pixel bytes left out (0: the whole file)
      TNames Tim, Bin;
    } const cases[] = {
        {"without the block header",
         length - 12,
         0,
         {"TPxPlayStationSourceEngine:3"},
         {"TPxPlayStationSourceEngine:1"}},
        {"0", 0, 0, {"TPxPlayStationSourceEngine:3"}, {"TPxPlayStationSourceEngine:1"}},
        {"beyond the file", length + 1000, 0, {"TPxPlayStationSourceEngine:3"}, {"TPxPlayStationSourceEngine:1"}},
        {"0, a byte missing", 0, 1, {}, {}},
        {"one short, matching the bytes there", length - 1, 1, {}, {}},
    };
    for (const TCase &c : cases) {
      SCOPED_TRACE(std::string(name) + ", length " + c.What);
      std::vector<uint8_t> bytes = file;
      if (c.Missing > 0)
        bytes.resize(block + length - c.Missing);
      for (int i = 0; i < 4; ++i)
        bytes[block + i] = static_cast<uint8_t>(c.Length >> (8 * i));
      EXPECT_EQ(Offers("x.tim", bytes), c.Tim);
      EXPECT_EQ(Offers("x.bin", bytes), c.Bin);
      if (c.Tim.empty())
        continue;
      std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.tim", bytes);
      ASSERT_TRUE(bitmap);
      EXPECT_EQ(CompareBitmaps(*expected, *bitmap), "");
    }
  }
}

// Every CLUT of a file is a variant carrying its number; the chosen one colours the same pixel values.
TEST(PlayStationReader, ClutVariants) {
  const std::vector<uint8_t> file = ReadTestFile("playstation/cluts4.tim");
  TPxMemoryLoadSource source("x.tim", file.data(), static_cast<int32_t>(file.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() == 1);
  TPxSourceEngine &engine = offers->GetEngine(0);
  ASSERT_EQ(engine.PaletteVariantCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(engine.GetPaletteVariant(i), "Clut " + std::to_string(i + 1));
    EXPECT_EQ(engine.GetPaletteVariantBlock(i), i);
  }
  // The CLUT entries as the file holds them: entry e of CLUT k at 20 + 2 x (16k + e).
  const auto entry = [&](int32_t AClut, int32_t AEntry) {
    const size_t at = 20 + 2 * static_cast<size_t>(16 * AClut + AEntry);
    const int32_t w = file[at] | (file[at + 1] << 8);
    const auto level = [](int32_t v) { return static_cast<uint32_t>(((v & 31) * 255 + 15) / 31); };
    return (level(w) << 16) | (level(w >> 5) << 8) | level(w >> 10);
  };
  std::unique_ptr<TPxBitmap> first = engine.GetBitmap();
  ASSERT_TRUE(first);
  for (const char *name : {"Clut 1", "Clut 2", "Clut 3"}) {
    SCOPED_TRACE(name);
    const int32_t clut = name[5] - '1';
    engine.PaletteVariant = name;
    std::unique_ptr<TPxBitmap> bitmap = engine.GetBitmap();
    ASSERT_TRUE(bitmap);
    TPxPalette256 listed;
    engine.SelectPaletteVariant(clut, listed);
    ASSERT_EQ(bitmap->Palette().GetCount(), 16);
    ASSERT_EQ(listed.GetCount(), 16);
    for (int32_t e = 0; e < 16; ++e) {
      EXPECT_EQ(bitmap->Palette().GetRGBQuad(e), entry(clut, e)) << e;
      EXPECT_EQ(listed.GetRGBQuad(e), entry(clut, e)) << e;
    }
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 12; ++x)
        EXPECT_EQ(bitmap->GetPixel(x, y), first->GetPixel(x, y));
  }
  engine.PaletteVariant = "Clut 4";
  EXPECT_THROW(engine.GetBitmap(), Exception);
  // One CLUT: no variants.
  const std::vector<uint8_t> one = ReadTestFile("playstation/clut4.tim");
  TPxMemoryLoadSource oneSource("x.tim", one.data(), static_cast<int32_t>(one.size()), false);
  offers = oneSource.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() == 1);
  EXPECT_EQ(offers->GetEngine(0).PaletteVariantCount(), 0);
}

// 4 bits: the left pixel in the low nibble; 8 bits: a byte a pixel; 15 bits: bit 15 not shown; 24 bits:
// three bytes a pixel, lines of 2W bytes whose filler byte is skipped.
TEST(PlayStationReader, PixelFormats) {
  std::vector<uint16_t> clut(16);
  for (uint16_t i = 0; i < 16; ++i)
    clut[i] = static_cast<uint16_t>(i * 2); // red levels
  std::unique_ptr<TPxBitmap> four = DecodeFirst("x.tim", Tim(0x08, clut, 16, 1, 1, {0x21, 0x43}));
  ASSERT_TRUE(four);
  for (int32_t x = 0; x < 4; ++x)
    EXPECT_EQ(four->GetPixel(x, 0), x + 1) << x;

  std::vector<uint16_t> clut256(256, 0x7FFF);
  std::unique_ptr<TPxBitmap> eight = DecodeFirst("x.tim", Tim(0x09, clut256, 256, 1, 2, {7, 200, 0, 255}));
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->GetPixel(1, 0), 200);
  EXPECT_EQ(eight->GetPixel(1, 1), 255);
  EXPECT_EQ(eight->Palette().GetCount(), 256);

  // The same colour with and without bit 15.
  std::unique_ptr<TPxBitmap> direct = DecodeFirst("x.tim", Tim(0x02, {}, 0, 2, 1, {0x1F, 0x7C, 0x1F, 0xFC}));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->GetPixel(0, 0), 0xFF00FF);
  EXPECT_EQ(direct->GetPixel(1, 0), 0xFF00FF);

  struct TCase {
    uint16_t W;
    int32_t Width;
  } widths[] = {{2, 1}, {3, 2}, {5, 3}, {480, 320}, {482, 321}};
  for (const TCase &c : widths) {
    SCOPED_TRACE(c.W);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.W) * 2 * 2);
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<uint8_t>(i * 7);
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.tim", Tim(0x03, {}, 0, c.W, 2, pixels));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->Width(), c.Width);
    // The last pixel of line 0 and the first of line 1, which starts 2W bytes in.
    const size_t last = static_cast<size_t>(c.Width - 1) * 3, next = static_cast<size_t>(c.W) * 2;
    EXPECT_EQ(bitmap->GetPixel(c.Width - 1, 0), (pixels[last] << 16) | (pixels[last + 1] << 8) | pixels[last + 2]);
    EXPECT_EQ(bitmap->GetPixel(0, 1), (pixels[next] << 16) | (pixels[next + 1] << 8) | pixels[next + 2]);
  }
  EXPECT_EQ(Offers("x.tim", Tim(0x03, {}, 0, 1, 2, {1, 2, 3, 4})), TNames{});
}

// ImageMagick's pixels of each fixture (make-fixtures.sh keeps them as x.txt beside x.tim): it expands
// 5-bit levels as (v shl 3) or (v shr 2), so a channel may differ by one.
TEST(PlayStationReader, SameAsImageMagick) {
  for (const char *name : {"clut4", "clut8", "direct15", "direct24"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> text = ReadTestFile(std::string("playstation/") + name + ".txt");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.tim", ReadTestFile(std::string("playstation/") + name + ".tim"));
    ASSERT_TRUE(bitmap);
    std::string line;
    std::getline(lines, line);
    int32_t width = 0, height = 0, pixels = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "# ImageMagick pixel enumeration: %d,%d,", &width, &height), 2) << line;
    EXPECT_EQ(width, bitmap->Width());
    EXPECT_EQ(height, bitmap->Height());
    while (std::getline(lines, line)) {
      int32_t x, y, r, g, b;
      ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d)", &x, &y, &r, &g, &b), 5) << line;
      const TPxStdRGBColor shown = ShownColor(*bitmap, x, y);
      EXPECT_NEAR(shown.R, r, 1) << line;
      EXPECT_NEAR(shown.G, g, 1) << line;
      EXPECT_NEAR(shown.B, b, 1) << line;
      ++pixels;
    }
    EXPECT_EQ(pixels, width * height);
  }
}

} // namespace
