// The Oric HIRES reader: the exact size and the tape header, pixel bytes, serial attributes reset on every
// line, inverse, and what a refused ".hir" is told.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TNames = std::vector<std::string>;
using TBytes = std::vector<uint8_t>;

// The header the Oric's ROM writes to tape before a block (CSAVE): ASync bytes 0x16, 0x24, two zeros,
// type 0x80 (memory), no autorun, end and start address big-endian, a zero, then the name and its 0.
TBytes TapeHeader(int32_t ASync, uint16_t AEnd, uint16_t AStart, const std::string &AName) {
  TBytes header(static_cast<size_t>(ASync), 0x16);
  header.insert(header.end(), {0x24, 0, 0, 0x80, 0});
  header.insert(header.end(), {static_cast<uint8_t>(AEnd >> 8), static_cast<uint8_t>(AEnd),
                               static_cast<uint8_t>(AStart >> 8), static_cast<uint8_t>(AStart), 0});
  header.insert(header.end(), AName.begin(), AName.end());
  header.push_back(0);
  return header;
}

TBytes Joined(TBytes AHead, const TBytes &ATail) {
  AHead.insert(AHead.end(), ATail.begin(), ATail.end());
  return AHead;
}

// A screen whose lines differ: attributes, pixel bytes, inverse bytes.
TBytes PatternScreen() {
  TBytes screen(8000);
  for (size_t i = 0; i < screen.size(); ++i)
    screen[i] = static_cast<uint8_t>(i % 40 < 2 ? 16 * (i % 40) + (i / 40) % 8 : 0x40 | ((i * 7) & 0xBF));
  return screen;
}

TEST(OricReader, OffersAndDescription) {
  const std::vector<uint8_t> screen(8000, 0x40);
  EXPECT_EQ(OffersOf("TPxOric", "x.hir", screen), (TNames{"TPxOricEngine:10"}));
  EXPECT_EQ(OffersOf("TPxOric", "x.HRS", screen), (TNames{"TPxOricEngine:10"}));
  EXPECT_EQ(OffersOf("TPxOric", "x.scr", screen), (TNames{"TPxOricEngine:8"}));
  EXPECT_EQ(OffersOf("TPxOric", "x.hir", std::vector<uint8_t>(7999)), TNames{});
  EXPECT_EQ(OffersOf("TPxOric", "x.hir", std::vector<uint8_t>(8001)), TNames{});
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.hir", screen, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Oric 240x200x3 image");
  EXPECT_EQ(bitmap->Width(), 240);
  EXPECT_EQ(bitmap->Height(), 200);
  const uint32_t colors[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  ASSERT_EQ(bitmap->Palette().GetCount(), 8);
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(bitmap->Palette().GetRGBQuad(i), colors[i]) << i;
}

// One line's bytes and the colours of its first pixels; the next line starts again at white ink on black
// paper.
TEST(OricReader, AttributesAndInverse) {
  struct TCase {
    const char *Name;
    std::vector<uint8_t> Bytes;
    std::vector<int32_t> Pixels;
  } cases[] = {
      {"pixels: bit 5 leftmost, white ink on black", {0x65}, {7, 0, 0, 7, 0, 7}},
      {"paper 4: blue, also under later pixel bytes", {0x14, 0x61}, {4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 7}},
      {"ink 2", {0x02, 0x60}, {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}},
      {"ink 3, inverse: paper's inverse", {0x11, 0x83}, {1, 1, 1, 1, 1, 1, 6, 6, 6, 6, 6, 6}},
      {"inverse pixels", {0x13, 0x05, 0xE1}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 4, 4, 4, 4, 2}},
      {"mode change 0x1A leaves the colours", {0x12, 0x03, 0x1A, 0x70}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                                                         2, 2, 2, 2, 2, 2, 3, 3, 2, 2, 2, 2}},
      {"character set 0x0A leaves the colours",
       {0x15, 0x0A, 0x60},
       {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 7, 5, 5, 5, 5, 5}},
      {"attribute bits 6 and 7: 0x3F changes nothing", {0x3F, 0x7F}, {0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> screen(8000, 0x40);
    std::copy(c.Bytes.begin(), c.Bytes.end(), screen.begin() + 40);
    screen[80] = 0x7F; // line 2: white ink, black paper again
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.hir", screen);
    ASSERT_TRUE(bitmap);
    for (size_t x = 0; x < c.Pixels.size(); ++x)
      EXPECT_EQ(bitmap->GetPixel(static_cast<int32_t>(x), 1), c.Pixels[x]) << x;
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(bitmap->GetPixel(x, 2), 7) << x;
    EXPECT_EQ(bitmap->GetPixel(6, 2), 0);
  }
}

// Screens saved with the Oric's tape header open from the byte after the name when the header's end and
// start addresses span exactly the 8000 bytes that follow; under other names only the bare dump is offered.
TEST(OricReader, TapeHeaderForms) {
  const TBytes screen = PatternScreen();
  const struct {
    const char *What;
    std::string Name;
    TBytes Bytes;
    TNames Offers;
  } cases[] = {
      {"three sync bytes, a name", "x.hir", Joined(TapeHeader(3, 0xBF40, 0xA000, "PIC"), screen), {"TPxOricEngine:11"}},
      {"as .hrs", "x.HRS", Joined(TapeHeader(3, 0xBF40, 0xA000, "PICTURE1"), screen), {"TPxOricEngine:11"}},
      {"one sync byte, no name", "x.hir", Joined(TapeHeader(1, 0xBF40, 0xA000, ""), screen), {"TPxOricEngine:11"}},
      {"saved from another address", "x.hir", Joined(TapeHeader(4, 0x5F40, 0x4000, "P"), screen), {"TPxOricEngine:11"}},
      {"another extension", "x.tap", Joined(TapeHeader(3, 0xBF40, 0xA000, "PIC"), screen), {}},
      {"end address inclusive: 7999 bytes", "x.hir", Joined(TapeHeader(3, 0xBF3F, 0xA000, "PIC"), screen), {}},
      {"one byte more than the span", "x.hir", Joined(Joined(TapeHeader(3, 0xBF40, 0xA000, "PIC"), screen), {0}), {}},
      {"one byte less",
       "x.hir",
       Joined(TapeHeader(3, 0xBF40, 0xA000, "PIC"), TBytes(screen.begin(), screen.end() - 1)),
       {}},
      {"no sync byte", "x.hir", Joined(TapeHeader(0, 0xBF40, 0xA000, "PIC"), screen), {}},
      {"no mark",
       "x.hir",
       Joined(TBytes{0x16, 0x16, 0x16, 0x25, 0, 0, 0x80, 0, 0xBF, 0x40, 0xA0, 0, 0, 'P', 0}, screen),
       {}},
  };
  std::unique_ptr<TPxBitmap> bare = DecodeFirst("x.hir", screen);
  ASSERT_TRUE(bare);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(OffersOf("TPxOric", c.Name, c.Bytes), c.Offers);
    if (c.Offers.empty())
      continue;
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(c.Name, c.Bytes, &description);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(description, "Oric 240x200x3 image");
    EXPECT_EQ(CompareBitmaps(*bare, *bitmap), "");
  }
  // The fixtures: one screen, bare and after its tape header.
  std::unique_ptr<TPxBitmap> screenFixture = DecodeFirst("screen.hir", ReadTestFile("oric/screen.hir"));
  std::unique_ptr<TPxBitmap> tapeFixture = DecodeFirst("tape.hir", ReadTestFile("oric/tape.hir"));
  ASSERT_TRUE(screenFixture && tapeFixture);
  EXPECT_EQ(CompareBitmaps(*screenFixture, *tapeFixture), "");
}

// A ".hir" or ".hrs" that no reader takes says what an Oric screen has; other names stay unknown.
TEST(OricReader, RefusalMessage) {
  const struct {
    std::string Name;
    TBytes Bytes;
    std::string Message;
  } cases[] = {
      {"x.hir", TBytes(7680, 0x40),
       "An Oric .hir screen has 8000 bytes (with or without its tape header); this file has 7680"},
      {"x.HRS", Joined(TapeHeader(3, 0xBF3F, 0xA000, "PIC"), TBytes(7999, 0x40)),
       "An Oric .hrs screen has 8000 bytes (with or without its tape header); this file has 8016"},
      {"x.xyz", TBytes(7680, 0x40), "Unknown image type"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RefusalMessage(c.Name, c.Bytes), c.Message) << c.Name;
}

} // namespace
