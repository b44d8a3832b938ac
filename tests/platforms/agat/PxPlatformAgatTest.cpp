// The Agat character set, palettes, ".fil" header and trailer, palette nibbles, row orders and the
// accepted (mode, palette) pairs.
#include "PxPlatformAgat.h"

#include "PxPalette.h"
#include "SysUtils.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

TBytes NameBytes(const std::string &ABareName) {
  TBytes header(AgatFilHeaderSize);
  InitFilHeader(header.data(), 0);
  SetFilName(header.data(), ABareName);
  return TBytes(header.begin(), header.begin() + AgatFilNameLength);
}

TBytes Padded(TBytes ABytes, size_t ALength, uint8_t AFill) {
  ABytes.resize(ALength, AFill);
  return ABytes;
}

} // namespace

TEST(AgatCharacters, BothWays) {
  struct Row {
    char16_t Char;
    uint8_t Code;
  } rows[] = {{u'`', 0x40}, {u'a', 0x41}, {u'z', 0x5A}, {u'{', 0x5B}, {u'}', 0x5D},   {u'ю', 0x60},   {u'а', 0x61},
              {u'ъ', 0x7F}, {u' ', 0xA0}, {u'*', 0xAA}, {u'0', 0xB0}, {u'A', 0xC1},   {u'_', 0xDF},   {u'Ю', 0xE0},
              {u'А', 0xE1}, {u'Ъ', 0xFF}, {u'€', 0xDF}, {u'é', 0xDF}, {0xD83D, 0xDF}, {0xDE00, 0xDF}, {u'\n', 0xDF}};
  for (const Row &r : rows)
    EXPECT_EQ(UnicodeToAgatChar(r.Char), r.Code) << int(r.Char);
  // Every code of the three tables decodes to a character that encodes back to it, but for the second
  // backtick (0x5E), whose first position is 0x40.
  for (int code = 0; code < 256; ++code) {
    const char16_t c = AgatCharToUnicode(static_cast<uint8_t>(code));
    const bool inTables = (code >= 0x40 && code <= 0x5E) || (code >= 0x60 && code <= 0x7F) || code >= 0xA0;
    if (!inTables)
      EXPECT_EQ(c, u'_') << code;
    else if (code == 0x5E)
      EXPECT_EQ(c, u'`');
    else
      EXPECT_EQ(UnicodeToAgatChar(c), code) << code;
  }
}

TEST(AgatCharacters, NamesAndComments) {
  EXPECT_EQ(NameBytes("pic.fil"), Padded({0x50, 0x49, 0x43}, 30, 0xA0));
  EXPECT_EQ(NameBytes("PIC.fil"), Padded({0xD0, 0xC9, 0xC3}, 30, 0xA0));
  // Only the last extension goes; a companion keeps its frame number.
  EXPECT_EQ(NameBytes("p.0.fil"), Padded({0x50, 0xAE, 0xB0}, 30, 0xA0));
  EXPECT_EQ(NameBytes("ab"), Padded({0x41, 0x42}, 30, 0xA0));
  EXPECT_EQ(NameBytes(std::string(40, 'x') + ".fil"), TBytes(30, 0x58));

  TBytes trailer(AgatFilTrailerSize);
  InitFilTrailer(trailer.data(), 0x50, 0x80, "Да 1");
  EXPECT_EQ(TBytes(trailer.begin(), trailer.begin() + 4), (TBytes{0xD6, 0xD2, 0x50, 0x80}));
  EXPECT_EQ(TBytes(trailer.begin() + 4, trailer.begin() + 60), TBytes(56, 0));
  EXPECT_EQ(TBytes(trailer.begin() + 60, trailer.end()), Padded({0xE4, 0x61, 0xA0, 0xB1}, 192, 0xAA));
  EXPECT_EQ(AgatBytesToText(trailer.data() + 60, 6), "Да 1**");
  // A character beyond the 16-bit range is two units, both stored as the underscore; 192 units at most.
  InitFilTrailer(trailer.data(), 0, 0, "\xF0\x9F\x98\x80" + std::string(300, 'b'));
  EXPECT_EQ(TBytes(trailer.begin() + 60, trailer.end()), Padded({0xDF, 0xDF}, 192, 0x42));
  EXPECT_EQ(trailer.size(), size_t(AgatFilTrailerSize));
}

TEST(AgatFil, Header) {
  TBytes header(AgatFilHeaderSize, 0x77);
  InitFilHeader(header.data(), 8960);
  TBytes expected(30, 0xA0);
  expected.resize(44, 0);
  expected[39] = 4;
  expected[41] = 32;
  expected[42] = 0x00;
  expected[43] = 0x23;
  EXPECT_EQ(header, expected);
}

TEST(AgatPalettes, ByType) {
  struct Row {
    TPxPaletteType Type;
    std::vector<uint32_t> Colors;
  } rows[] = {
      {ptColored16,
       {0x000000, 0xD90000, 0x00D900, 0xD9D900, 0x0000D9, 0xD900D9, 0x00D9D9, 0xD9D9D9, 0x262626, 0xFF2626, 0x26FF26,
        0xFFFF26, 0x2626FF, 0xFF26FF, 0x26FFFF, 0xFFFFFF}},
      {ptColored15,
       {0x000000, 0xD90000, 0x00D900, 0xD9D900, 0x0000D9, 0xD900D9, 0x00D9D9, 0xD9D9D9, 0xFF2626, 0x26FF26, 0xFFFF26,
        0x2626FF, 0xFF26FF, 0x26FFFF, 0xFFFFFF}},
      {ptColored8, {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}},
      // The 0xD9 level brought to full brightness.
      {ptColoredBRGB, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}},
      {ptColoredWRGB, {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF}},
      {ptGray16,
       {0x000000, 0x828282, 0x595959, 0xDDDDDD, 0x414141, 0xC2C2C2, 0x979797, 0xF1F1F1, 0x272727, 0xB9B9B9, 0x949494,
        0xF4F4F4, 0x6C6C6C, 0xE5E5E5, 0xC5C5C5, 0xFFFFFF}},
  };
  TPxPalette256 palette;
  for (const Row &r : rows) {
    FillAgatPalette(palette, r.Type);
    EXPECT_EQ(PaletteQuads(palette), r.Colors) << int(r.Type);
  }
  // The scaled grey palettes: 8 greys up to white; four greys from black, or from white down to black.
  FillAgatPalette(palette, ptGray8);
  ASSERT_EQ(palette.GetCount(), 8);
  EXPECT_EQ(palette.GetRGBQuad(0), 0x000000u);
  EXPECT_EQ(palette.GetRGBQuad(7), 0xFFFFFFu);
  FillAgatPalette(palette, ptGrayBRGB);
  ASSERT_EQ(palette.GetCount(), 4);
  EXPECT_EQ(palette.GetRGBQuad(0), 0x000000u);
  EXPECT_EQ(palette.GetRGBQuad(1), 0xFFFFFFu);
  FillAgatPalette(palette, ptGrayWRGB);
  ASSERT_EQ(palette.GetCount(), 4);
  EXPECT_EQ(palette.GetRGBQuad(0), 0xFFFFFFu);
  EXPECT_EQ(palette.GetRGBQuad(3), 0x000000u);

  for (TPxPaletteType type : {ptColored4096, ptRGB444, ptColored5}) {
    EXPECT_EQ(OSErrorCodeOf([&] { FillAgatPalette(palette, type); }), 87u) << int(type);
    EXPECT_EQ(palette.GetCount(), 0);
  }
}

TEST(AgatPalettes, GreysAndBlackWhite) {
  TPxPalette256 palette;
  FillAgatGrayPalette(palette, ptColored16);
  EXPECT_EQ(PaletteQuads(palette), (std::vector<uint32_t>{0x000000, 0x262626, 0xD9D9D9, 0xFFFFFF}));
  // Black is the only neutral colour: the darkest and the lightest colour instead.
  FillAgatGrayPalette(palette, ptColoredBRGB);
  EXPECT_EQ(PaletteQuads(palette), (std::vector<uint32_t>{0x000000, 0x00FF00}));
  FillAgatBlackWhitePalette(palette, ptColored16);
  EXPECT_EQ(PaletteQuads(palette), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  // No black in "white, red, green, blue": blue is the darkest.
  FillAgatBlackWhitePalette(palette, ptColoredWRGB);
  EXPECT_EQ(PaletteQuads(palette), (std::vector<uint32_t>{0x0000FF, 0xFFFFFF}));
  EXPECT_EQ(OSErrorCodeOf([&] { FillAgatGrayPalette(palette, ptColored4096); }), 87u);
}

TEST(AgatFil, PaletteNibbles) {
  // Entry i of levels (i, 15 - i, i / 2): exact 4-bit colours.
  TPxPalette256 palette;
  for (int i = 0; i < 16; ++i)
    palette.AddRGB(static_cast<uint8_t>(17 * i), static_cast<uint8_t>(17 * (15 - i)),
                   static_cast<uint8_t>(17 * (i / 2)));
  TBytes trailer(AgatFilTrailerSize, 0);
  SetFilPaletteNibbles(trailer.data(), palette);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(trailer[4 + i], (2 * i) * 16 + 2 * i + 1) << i;
    EXPECT_EQ(trailer[20 + i], (15 - 2 * i) * 16 + 14 - 2 * i) << i;
    EXPECT_EQ(trailer[36 + i], i * 16 + i) << i;
  }
  EXPECT_EQ(TBytes(trailer.begin() + 12, trailer.begin() + 20), TBytes(8, 0));
  EXPECT_EQ(TBytes(trailer.begin() + 44, trailer.begin() + 60), TBytes(16, 0));
  // A colour between levels takes the nearest one; the Agat colour level 0xD9 is level 13 (0xDD).
  TPxPalette256 agat;
  FillAgatPalette(agat, ptColored16);
  SetFilPaletteNibbles(trailer.data(), agat);
  EXPECT_EQ(trailer[4], 0x0D); // entries 0 (black) and 1 (red)
  EXPECT_EQ(trailer[8], 0x2F); // entries 8 (0x26 grey) and 9 (bright red)
  // No room beyond 16 entries.
  palette.AddRGB(1, 2, 3);
  EXPECT_THROW(SetFilPaletteNibbles(trailer.data(), palette), Exception);
}

TEST(AgatFil, PaletteBytes) {
  struct Row {
    TPxPaletteType Type;
    uint8_t Byte16, Byte4;
  } rows[] = {{ptColored16, 0, 0},   {ptColored15, 0, 0},  {ptColored8, 0, 0},    {ptColored4096, 0xF0, 0xF0},
              {ptGray8, 0x80, 0},    {ptGray16, 0x80, 0},  {ptColoredBRGB, 0, 0}, {ptColoredWRGB, 0, 0x10},
              {ptGrayBRGB, 0, 0x80}, {ptGrayWRGB, 0, 0x90}};
  for (const Row &r : rows) {
    EXPECT_EQ(AgatPaletteByte16(r.Type), r.Byte16) << int(r.Type);
    EXPECT_EQ(AgatPaletteByte4(r.Type), r.Byte4) << int(r.Type);
  }
}

TEST(AgatFil, SplitRows) {
  EXPECT_EQ(AgatSplitDataRow(0, 256), 0);
  EXPECT_EQ(AgatSplitDataRow(1, 256), 128);
  EXPECT_EQ(AgatSplitDataRow(2, 256), 1);
  EXPECT_EQ(AgatSplitDataRow(255, 256), 255);
  for (int32_t y = 0; y < 256; ++y)
    ASSERT_EQ(AgatSplitScreenRow(AgatSplitDataRow(y, 256), 256), y);
}

TEST(AgatFil, AcceptedModes) {
  // Every (length, mode, palette) triple of these: whether the full form takes it.
  const int32_t lengths[] = {2048, 4096, 8192, 8960, 16384, 32768, 1024};
  const uint8_t modes[] = {16, 29, 64, 77, 80, 93, 96, 109, 112, 125, 128, 141, 0, 81};
  const uint8_t palettes[] = {0, 16, 128, 144, 224, 240, 7};
  std::vector<std::string> accepted;
  for (int32_t l : lengths)
    for (uint8_t m : modes)
      for (uint8_t p : palettes)
        if (AgatFilModeAccepted(l, m, p))
          accepted.push_back(std::to_string(l) + "/" + std::to_string(m) + "/" + std::to_string(p));
  const auto any = [](int32_t l, int m) {
    std::vector<std::string> r;
    for (int p : {0, 16, 128, 144, 224, 240, 7})
      r.push_back(std::to_string(l) + "/" + std::to_string(m) + "/" + std::to_string(p));
    return r;
  };
  const auto with = [](int32_t l, int m, std::vector<int> ps) {
    std::vector<std::string> r;
    for (int p : ps)
      r.push_back(std::to_string(l) + "/" + std::to_string(m) + "/" + std::to_string(p));
    return r;
  };
  std::vector<std::string> expected;
  for (auto part :
       {with(2048, 64, {0, 128, 240}), with(4096, 77, {0, 128, 240}), any(8192, 16), with(8192, 80, {0, 128, 240}),
        with(8960, 80, {224}), any(16384, 29), with(16384, 93, {0, 128, 240}), with(16384, 96, {0, 16, 128, 144, 240}),
        any(16384, 112), with(16384, 128, {0, 128, 240}), with(32768, 109, {0, 16, 128, 144, 240}), any(32768, 125),
        with(32768, 141, {0, 128, 240})})
    expected.insert(expected.end(), part.begin(), part.end());
  std::sort(accepted.begin(), accepted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(accepted, expected);
}
