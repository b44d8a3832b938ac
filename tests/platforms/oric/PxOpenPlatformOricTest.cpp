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

// Screens saved with the Oric's tape header open from the byte after the name when the header names the
// screen at 0xA000 (a 48K Oric) or at 0x2000 (a 16K one), its end as the last byte (as the Oric's own save
// writes it) or the byte after it, and the 8000 bytes follow with at most 16 more; under other names only
// the bare dump is offered.
TEST(OricReader, TapeHeaderForms) {
  const TBytes screen = PatternScreen();
  const TBytes tail(16, 0x55);
  const auto tailOf = [&](size_t ACount) {
    return TBytes(tail.begin(), tail.begin() + static_cast<ptrdiff_t>(ACount));
  };
  const struct {
    const char *What;
    std::string Name;
    TBytes Bytes;
    TNames Offers;
  } cases[] = {
      {"three sync bytes, a name", "x.hir", Joined(TapeHeader(3, 0xBF40, 0xA000, "PIC"), screen), {"TPxOricEngine:11"}},
      {"as .hrs", "x.HRS", Joined(TapeHeader(3, 0xBF40, 0xA000, "PICTURE1"), screen), {"TPxOricEngine:11"}},
      {"one sync byte, no name", "x.hir", Joined(TapeHeader(1, 0xBF40, 0xA000, ""), screen), {"TPxOricEngine:11"}},
      {"end as the last byte", "x.hir", Joined(TapeHeader(3, 0xBF3F, 0xA000, "PIC"), screen), {"TPxOricEngine:11"}},
      {"last byte, 4 bytes after the screen",
       "x.hir",
       Joined(Joined(TapeHeader(3, 0xBF3F, 0xA000, "PIC"), screen), tailOf(4)),
       {"TPxOricEngine:11"}},
      {"byte after, 16 bytes after the screen",
       "x.hir",
       Joined(Joined(TapeHeader(3, 0xBF40, 0xA000, "PIC"), screen), tailOf(16)),
       {"TPxOricEngine:11"}},
      {"17 bytes after the screen",
       "x.hir",
       Joined(Joined(Joined(TapeHeader(3, 0xBF3F, 0xA000, "PIC"), screen), tail), {0}),
       {}},
      {"one byte less",
       "x.hir",
       Joined(TapeHeader(3, 0xBF3F, 0xA000, "PIC"), TBytes(screen.begin(), screen.end() - 1)),
       {}},
      {"16K Oric, end as the last byte",
       "x.hir",
       Joined(TapeHeader(2, 0x3F3F, 0x2000, "PIC"), screen),
       {"TPxOricEngine:11"}},
      {"16K Oric, end as the byte after",
       "x.hir",
       Joined(TapeHeader(3, 0x3F40, 0x2000, "PIC"), screen),
       {"TPxOricEngine:11"}},
      {"16K Oric, 16 bytes after the screen",
       "x.hrs",
       Joined(Joined(TapeHeader(3, 0x3F3F, 0x2000, "PIC"), screen), tailOf(16)),
       {"TPxOricEngine:11"}},
      {"16K Oric, 17 bytes after the screen",
       "x.hir",
       Joined(Joined(Joined(TapeHeader(3, 0x3F40, 0x2000, "PIC"), screen), tail), {0}),
       {}},
      {"16K Oric, 8001 bytes", "x.hir", Joined(TapeHeader(3, 0x3F41, 0x2000, "PIC"), screen), {}},
      {"16K start, 48K end", "x.hir", Joined(TapeHeader(3, 0xBF3F, 0x2000, "PIC"), screen), {}},
      {"48K start, 16K end", "x.hir", Joined(TapeHeader(3, 0x3F3F, 0xA000, "PIC"), screen), {}},
      {"8000 bytes from another address", "x.hir", Joined(TapeHeader(4, 0x5F3F, 0x4000, "P"), screen), {}},
      {"8000 bytes from 0x8000", "x.hir", Joined(TapeHeader(3, 0x9F3F, 0x8000, "P"), screen), {}},
      {"7999 bytes", "x.hir", Joined(TapeHeader(3, 0xBF3E, 0xA000, "PIC"), screen), {}},
      {"8002 bytes", "x.hir", Joined(TapeHeader(3, 0xBF41, 0xA000, "PIC"), screen), {}},
      {"another extension", "x.tap", Joined(TapeHeader(3, 0xBF40, 0xA000, "PIC"), screen), {}},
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
  // The fixtures: one screen, bare and after its tape header in each form and at each machine's address.
  std::unique_ptr<TPxBitmap> screenFixture = DecodeFirst("screen.hir", ReadTestFile("oric/screen.hir"));
  ASSERT_TRUE(screenFixture);
  for (const char *name : {"tape.hir", "tape-last.hir", "tape-after.hir", "tape-16k.hir"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TPxBitmap> tapeFixture = DecodeFirst(name, ReadTestFile(std::string("oric/") + name));
    ASSERT_TRUE(tapeFixture);
    EXPECT_EQ(CompareBitmaps(*screenFixture, *tapeFixture), "");
  }
}

// A ".hir" or ".hrs" that no reader takes says what an Oric screen has and what the file's tape header
// names, or the file's size when it has none; other names stay unknown.
TEST(OricReader, RefusalMessage) {
  const TBytes unterminated = TapeHeader(3, 0xBF3F, 0xA000, "PIC");
  const struct {
    std::string Name;
    TBytes Bytes;
    std::string Message;
  } cases[] = {
      {"x.hir", TBytes(7680, 0x40),
       "An Oric .hir screen has 8000 bytes (with or without its tape header); this file has 7680"},
      // A name that never ends: no header.
      {"x.hir", Joined(TBytes(unterminated.begin(), unterminated.end() - 1), TBytes(7999, 0x40)),
       "An Oric .hir screen has 8000 bytes (with or without its tape header); this file has 8015"},
      {"x.HRS", Joined(TapeHeader(3, 0xBF3F, 0xA000, "PIC"), TBytes(7999, 0x40)),
       "An Oric .hrs screen is the 8000 bytes from 0xA000 to 0xBF3F (0x2000 to 0x3F3F on a 16K Oric); this file's "
       "tape header names 0xA000 to 0xBF3F, but 7999 bytes follow it"},
      {"x.hir", Joined(TapeHeader(3, 0xBF40, 0xA000, "PIC"), TBytes(8017, 0x40)),
       "An Oric .hir screen is the 8000 bytes from 0xA000 to 0xBF3F (0x2000 to 0x3F3F on a 16K Oric); this file's "
       "tape header names 0xA000 to 0xBF40, but 8017 bytes follow it"},
      {"x.hir", Joined(TapeHeader(3, 0x3F3F, 0x2000, "PIC"), TBytes(8017, 0x40)),
       "An Oric .hir screen is the 8000 bytes from 0xA000 to 0xBF3F (0x2000 to 0x3F3F on a 16K Oric); this file's "
       "tape header names 0x2000 to 0x3F3F, but 8017 bytes follow it"},
      {"x.hir", Joined(TapeHeader(3, 0x5F3F, 0x4000, "PIC"), TBytes(8000, 0x40)),
       "An Oric .hir screen is the 8000 bytes from 0xA000 to 0xBF3F (0x2000 to 0x3F3F on a 16K Oric); this file's "
       "tape header names 0x4000 to 0x5F3F"},
      {"x.xyz", TBytes(7680, 0x40), "Unknown image type"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RefusalMessage(c.Name, c.Bytes), c.Message) << c.Name;
}

} // namespace
