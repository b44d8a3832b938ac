// The readers of the MSX pattern-mode screens (SCREEN 2, 3, 4) and of CMP, STP and Dynamic Publisher
// pictures: recognition, the MSX/MSX2 decision, the tables, the sprite walk, and damaged or short files.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformMSX.h"
#include "PxPlatformMSXPattern.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A BSAVE screen of ASize bytes (start 0, execution 0) with the name table 00..FF three times.
std::vector<uint8_t> PatternFile(int32_t ASize) {
  std::vector<uint8_t> file(static_cast<size_t>(ASize), 0);
  WriteBsaveHeader(file.data(), ASize - 7, 0);
  if (ASize > 7 + MsxScr2NameAddress + MsxScr2NameTableSize)
    for (int32_t k = 0; k < MsxScr2NameTableSize; ++k)
      file[7 + MsxScr2NameAddress + k] = static_cast<uint8_t>(k);
  return file;
}

const std::vector<std::string> PatternReaders{"TPxSC2Engine", "TPxSC3Engine", "TPxSC4Engine"};

} // namespace

TEST(MsxPatternReaders, Recognition) {
  struct TRow {
    const char *Name;
    int32_t Size;
    std::vector<std::string> Offers;
  };
  for (const TRow &row : {
           TRow{"a.sc2", 14343, {"TPxSC2Engine:11", "TPxSC4Engine:9"}},
           TRow{"a.bin", 14343, {"TPxSC2Engine:9", "TPxSC4Engine:9"}},
           TRow{"a.bin", 16391, {"TPxSC2Engine:9", "TPxSC3Engine:9", "TPxSC4Engine:9"}},
           TRow{"a.grp", 16391, {"TPxSC2Engine:11", "TPxSC3Engine:9", "TPxSC4Engine:9"}},
           TRow{"a.sc4", 14400, {"TPxSC4Engine:3"}},
           TRow{"a.sc4", 7 + 0x3800 - 1, {}},
           TRow{"a.sc3", 1543, {"TPxSC3Engine:11"}},
           TRow{"a.s03", 1600, {"TPxSC3Engine:3"}},
           TRow{"a.sr3", 1542, {}},
           TRow{"a.bin", 1543, {"TPxSC3Engine:9"}},
       }) {
    EXPECT_EQ(OffersOf(PatternReaders, row.Name, PatternFile(row.Size)), row.Offers) << row.Name << " " << row.Size;
  }
  // Another extension needs the whole header; an own one only the id.
  std::vector<uint8_t> shifted = PatternFile(14343);
  shifted[1] = 0x10;
  EXPECT_EQ(OffersOf(PatternReaders, "a.bin", shifted), std::vector<std::string>{});
  EXPECT_EQ(OffersOf(PatternReaders, "a.sc2", shifted), std::vector<std::string>{"TPxSC2Engine:11"});
}

TEST(MsxPatternReaders, Screen2TablesAndTheMsx2Decision) {
  // Column 3 of character row 9 (the second third) names pattern 35; its line 1 (picture line 73) is at
  // 8 x (256 + 35) + 1.
  std::vector<uint8_t> file = PatternFile(14343);
  const int32_t at = 8 * (256 + 35) + 1;
  file[7 + at] = 0xA0;
  file[7 + MsxScr2ColorAddress + at] = 0x4C; // 1 bits colour 4, 0 bits colour 12
  std::string description;
  std::unique_ptr<TPxBitmap> plain = DecodeFirst("a.sc2", file, &description);
  ASSERT_TRUE(plain);
  EXPECT_EQ(description, "MSX 256x192x4 screen 2 image");
  EXPECT_EQ(plain->GetPixel(24, 73), 4);
  EXPECT_EQ(plain->GetPixel(25, 73), 12);
  EXPECT_EQ(plain->GetPixel(26, 73), 4);
  EXPECT_EQ(plain->GetPixel(31, 73), 12);
  TPxPalette256 defaults;
  FillMsxDefaultPalette(defaults);
  EXPECT_EQ(PaletteQuads(plain->Palette()), PaletteQuads(defaults));
  // Valid registers at 0x1B80 make it an MSX2 file with that palette.
  for (int32_t i = 0; i < 16; ++i)
    file[7 + MsxScr2PaletteAddress + 2 * i + 1] = static_cast<uint8_t>(i & 7);
  std::unique_ptr<TPxBitmap> msx2 = DecodeFirst("a.sc2", file, &description);
  EXPECT_EQ(description, "MSX2 256x192x4 screen 2 image");
  EXPECT_EQ(msx2->Palette().GetStdRGB(7), MakeStdRGBColor(0, 255, 0));
  // SCREEN 4 files are always MSX2 ones; an empty palette area gives the MSX2 default palette.
  std::unique_ptr<TPxBitmap> screen4 = DecodeFirst("a.sc4", PatternFile(16391), &description);
  EXPECT_EQ(description, "MSX2 256x192x4 screen 4 image");
  EXPECT_EQ(screen4->Palette().GetCount(), 16);
}

TEST(MsxPatternReaders, Screen3Blocks) {
  std::vector<uint8_t> file = PatternFile(1543);
  file[7] = 0x5A;
  file[7 + 256 + 8 * 31 + 7] = 0x3E;
  std::string description;
  std::unique_ptr<TPxBitmap> b = DecodeFirst("a.sc3", file, &description);
  ASSERT_TRUE(b);
  EXPECT_EQ(description, "MSX 64x48x4 screen 3 image");
  EXPECT_EQ(b->GetPixel(0, 0), 5);
  EXPECT_EQ(b->GetPixel(1, 0), 10);
  EXPECT_EQ(b->GetPixel(62, 15), 3);
  EXPECT_EQ(b->GetPixel(63, 15), 14);
  EXPECT_EQ(b->GetPixel(2, 0), 0);
}

TEST(MsxPatternReaders, SpriteListsEndAt208InScreen2And216InScreen4) {
  // Entry 0 has Y 208, entry 1 a solid sprite of colour 9 at X 40, Y 19 (rows 20..35).
  std::vector<uint8_t> file = PatternFile(16391);
  const auto entry = [&](int32_t ATable, int32_t AIndex, uint8_t AY) {
    uint8_t *e = file.data() + 7 + ATable + 4 * AIndex;
    e[0] = AY, e[1] = 40, e[2] = 4, e[3] = 9;
  };
  for (int32_t table : {MsxScr2SpriteAttributes, MsxScr4SpriteAttributes}) {
    entry(table, 0, 208);
    entry(table, 1, 19);
  }
  for (int32_t i = 0; i < 32; ++i)
    file[7 + MsxScr2SpritePatterns + 8 * 4 + i] = 0xFF;
  for (int32_t i = 0; i < 32 * 16; ++i)
    file[7 + MsxScr4SpriteAttributes - 512 + i] = 9; // mode-2 colour lines
  std::unique_ptr<TPxBitmap> screen2 = DecodeFirst("a.sc2", file);
  std::unique_ptr<TPxBitmap> screen4 = DecodeFirst("a.sc4", file);
  ASSERT_TRUE(screen2 && screen4);
  EXPECT_EQ(screen2->GetPixel(45, 25), 0);
  EXPECT_EQ(screen4->GetPixel(45, 25), 9);
  EXPECT_EQ(screen4->GetPixel(56, 25), 0);
  // 216 ends the SCREEN 4 list.
  file[7 + MsxScr4SpriteAttributes] = 216;
  EXPECT_EQ(DecodeFirst("a.sc4", file)->GetPixel(45, 25), 0);
  // Under another extension no sprites are drawn.
  file[7 + MsxScr4SpriteAttributes] = 208;
  EXPECT_EQ(DecodeFirst("a.sr4", file)->GetPixel(45, 25), 0);
}

namespace {

std::vector<uint8_t> Cmp(uint8_t ALineBytes, uint8_t ALines, uint8_t AKeyLines, std::vector<uint8_t> AStream) {
  std::vector<uint8_t> file(3 + AStream.size());
  file[0] = ALineBytes, file[1] = ALines, file[2] = AKeyLines;
  std::copy(AStream.begin(), AStream.end(), file.begin() + 3);
  return file;
}

} // namespace

TEST(MsxPackedReaders, CmpStreams) {
  // 4 x 2 bytes: group master 0x80 (flag byte of output bytes 0..7 stored), flag 0xA0: bytes 0 and 2.
  const std::vector<uint8_t> stream{0x80, 0xA0, 0x12, 0x34};
  EXPECT_EQ(OffersOf("TPxCMP", "a.cmp", Cmp(4, 2, 2, stream)), std::vector<std::string>{"TPxCMPEngine:11"});
  EXPECT_EQ(OffersOf("TPxCMP", "a.bin", Cmp(4, 2, 2, stream)), std::vector<std::string>{"TPxCMPEngine:9"});
  std::vector<uint8_t> spare = stream;
  spare.push_back(0);
  EXPECT_EQ(OffersOf("TPxCMP", "a.cmp", Cmp(4, 2, 2, spare)), std::vector<std::string>{});
  EXPECT_EQ(OffersOf("TPxCMP", "a.cmp", Cmp(4, 2, 2, {0x80, 0xA0, 0x12})), std::vector<std::string>{});
  EXPECT_EQ(OffersOf("TPxCMP", "a.cmp", Cmp(4, 2, 3, stream)), std::vector<std::string>{});
  // K = H: every line as stored.
  std::string description;
  std::unique_ptr<TPxBitmap> keys = DecodeFirst("a.cmp", Cmp(4, 2, 2, stream), &description);
  ASSERT_TRUE(keys);
  EXPECT_EQ(description, "MSX2 8x2x4 screen 5 image");
  const std::vector<int32_t> row0{1, 2, 0, 0, 3, 4, 0, 0}, row1(8, 0);
  for (int32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(keys->GetPixel(x, 0), row0[x]) << x;
    EXPECT_EQ(keys->GetPixel(x, 1), row1[x]) << x;
  }
  // K = 1: the second line is the XOR with the first.
  std::unique_ptr<TPxBitmap> delta = DecodeFirst("a.cmp", Cmp(4, 2, 1, stream));
  for (int32_t x = 0; x < 8; ++x)
    EXPECT_EQ(delta->GetPixel(x, 1), row0[x]) << x;
  // A master byte 0 stands for 64 zero bytes: 100 bytes (not a multiple of 64) take two groups, the last
  // cut short after 36 bytes; its second flag byte stores byte 64 + 8 + 1.
  std::unique_ptr<TPxBitmap> groups = DecodeFirst("a.cmp", Cmp(50, 2, 2, {0x00, 0x40, 0x40, 0x77}));
  ASSERT_TRUE(groups);
  for (int32_t x = 0; x < 100; ++x)
    EXPECT_EQ(groups->GetPixel(x, 0), 0) << x;
  EXPECT_EQ(groups->GetPixel(2 * 23, 1), 7);
  EXPECT_EQ(groups->GetPixel(2 * 23 + 1, 1), 7);
  EXPECT_EQ(groups->GetPixel(2 * 24, 1), 0);
}

TEST(MsxPackedReaders, StpPictures) {
  // 16 x 1 pixels: 4 bytes of pixels, files of 8 to 12 bytes.
  for (size_t size = 6; size <= 14; ++size) {
    std::vector<uint8_t> file(size, 0);
    file[0] = 16, file[2] = 1;
    EXPECT_EQ(OffersOf("TPxSTP", "a.stp", file).size(), size >= 8 && size <= 12 ? 1u : 0u) << size;
  }
  const std::vector<uint8_t> file{16, 0, 1, 0, 0x55, 0xAA, 0x0F, 0xC3};
  EXPECT_EQ(OffersOf("TPxSTP", "a.bin", file), std::vector<std::string>{"TPxSTPEngine:9"});
  std::string description;
  std::unique_ptr<TPxBitmap> b = DecodeFirst("a.stp", file, &description);
  ASSERT_TRUE(b);
  EXPECT_EQ(description, "MSX2 16x1x1 B/W screen 6 image");
  const std::vector<int32_t> expected{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1};
  for (int32_t x = 0; x < 16; ++x)
    EXPECT_EQ(b->GetPixel(x, 0), expected[x]) << x;
  EXPECT_EQ(b->Palette().GetStdRGB(0), MakeStdRGBColor(255, 255, 255));
}

TEST(MsxPackedReaders, PublisherPages) {
  std::vector<uint8_t> page(384, ' ');
  const std::string signature = "DYNAMIC PUBLISHER SCREEN";
  std::copy(signature.begin(), signature.end(), page.begin());
  EXPECT_EQ(OffersOf("TPxPCT", "a.pct", page), std::vector<std::string>{});
  // A run of two 0x0F, then a literal of two bytes, cut short after the first.
  std::vector<uint8_t> file = page;
  file.insert(file.end(), {0x81, 0x0F, 0x01, 0xF1});
  EXPECT_EQ(OffersOf("TPxPCT", "a.pct", file), std::vector<std::string>{"TPxPCTEngine:3"});
  EXPECT_EQ(OffersOf("TPxPCT", "a.bin", file), std::vector<std::string>{"TPxPCTEngine:1"});
  std::string description;
  std::unique_ptr<TPxBitmap> b = DecodeFirst("a.pct", file, &description);
  ASSERT_TRUE(b);
  EXPECT_EQ(description, "MSX2 512x704x1 B/W screen 6 image");
  const std::vector<int32_t> expected{1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0,
                                      0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0};
  for (int32_t x = 0; x < static_cast<int32_t>(expected.size()); ++x)
    EXPECT_EQ(b->GetPixel(x, 0), expected[x]) << x;
  EXPECT_EQ(b->GetPixel(511, 703), 0);
  // The European signature; a run whose value byte is missing ends the page.
  const std::string euro = "E U R O PUBLISHER SCREEN";
  std::copy(euro.begin(), euro.end(), file.begin());
  file.resize(384 + 3);
  file[386] = 0x90;
  std::unique_ptr<TPxBitmap> cut = DecodeFirst("a.pct", file);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->GetPixel(8, 0), 1);
  EXPECT_EQ(cut->GetPixel(16, 0), 0);
}
