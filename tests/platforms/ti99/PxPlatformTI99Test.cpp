// The TI-99/4A helpers: TIFILES headers and TI names, the TMS9918A palettes, the Graphics II and
// multicolour screens and the candidate lists of their 8 x 1 cells.
#include "PxPlatformTI99.h"
#include "PxPlatformTMS9918.h"

#include "PxColor.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "SysUtils.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TPxTiDateTime FixedTime() {
  return {2024, 3, 17, 21, 45, 59};
}

struct TFixedClock {
  TFixedClock() { SetTiFilesClock(&FixedTime); }
  ~TFixedClock() { SetTiFilesClock(nullptr); }
};

uint32_t BigWord(const std::vector<uint8_t> &AHeader, size_t AAt) {
  return (uint32_t{AHeader[AAt]} << 8) | AHeader[AAt + 1];
}

} // namespace

// Sector count and end-of-file offset describe the data before padding; a data file also counts its
// 128-byte records (little-endian).
TEST(TiFilesHeader, SizesKindsAndTime) {
  TFixedClock clock;
  struct Row {
    bool Program;
    int32_t Size;
    uint32_t Sectors;
    uint8_t EndOffset;
    uint8_t Flags, PerSector, RecordLength;
    uint32_t Records;
  } rows[] = {
      {true, 0, 0, 0, 1, 0, 0, 0},
      {true, 32, 1, 32, 1, 0, 0, 0},
      {true, 1536, 6, 0, 1, 0, 0, 0},
      {true, 6144, 24, 0, 1, 0, 0, 0},
      {false, 0, 0, 0, 0, 2, 128, 0},
      {false, 458, 2, 202, 0, 2, 128, 4},
      {false, 66560, 260, 0, 0, 2, 128, 520},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << (r.Program ? "program " : "data ") << r.Size);
    std::vector<uint8_t> header(128, 0xEE);
    if (r.Program)
      InitTiFilesProgramHeader(header.data(), r.Size);
    else
      InitTiFilesDataHeader(header.data(), r.Size);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 8), "\x07TIFILES");
    EXPECT_EQ(BigWord(header, 8), r.Sectors);
    EXPECT_EQ(header[10], r.Flags);
    EXPECT_EQ(header[11], r.PerSector);
    EXPECT_EQ(header[12], r.EndOffset);
    EXPECT_EQ(header[13], r.RecordLength);
    EXPECT_EQ(header[14] | (header[15] << 8), int(r.Records));
    EXPECT_EQ(BigWord(header, 28), 0xFFFFu);
    // 21:45:59 and 17 March 2024.
    EXPECT_EQ(BigWord(header, 30), (21u << 11) | (45u << 5) | 29u);
    EXPECT_EQ(BigWord(header, 32), (24u << 9) | (3u << 5) | 17u);
    EXPECT_EQ(std::vector<uint8_t>(header.begin() + 34, header.end()), std::vector<uint8_t>(94, 0));
    std::vector<uint8_t> file = header;
    file.resize(128 + static_cast<size_t>(r.Size));
    EXPECT_EQ(GetTiFilesDataSize(file.data(), file.size()), r.Size);
    // An empty file has no sector and is refused; one byte short of its data too.
    EXPECT_EQ(CheckTiFilesHeader(file.data(), file.size()), r.Size);
    EXPECT_EQ(IsTiFileOfSize(file.data(), file.size(), r.Size), r.Size != 0);
    if (r.Size > 0) {
      EXPECT_EQ(CheckTiFilesHeader(file.data(), file.size() - 1), 0);
    }
  }
  std::vector<uint8_t> header(128);
  for (auto [year, stored] : {std::pair{1999, 99}, std::pair{2024, 24}, std::pair{2000, 0}, std::pair{1980, 80}}) {
    SetTiFilesDateTime(header.data(), {year, 12, 31, 0, 0, 0});
    EXPECT_EQ(BigWord(header, 32) >> 9, uint32_t(stored)) << year;
  }
}

// Names: the header's 10 blanks filled with the sanitised name; a table's name gets "_" and its letter
// after at most 8 characters, and a stem that already ends in "_P" gives three distinct names.
TEST(TiFilesHeader, FileNames) {
  struct Row {
    const char *Stem;
    const char *Names[3]; // P, C, M
  } rows[] = {
      {"CASTLE", {"CASTLE_P", "CASTLE_C", "CASTLE_M"}},
      {"WINTER_P", {"WINTER_P", "WINTER_C", "WINTER_M"}},
      {"VERYLONGNAME_P", {"VERYLONG_P", "VERYLONG_C", "VERYLONG_M"}},
      {"VERYLONGNAME", {"VERYLONG_P", "VERYLONG_C", "VERYLONG_M"}},
      {"A.B.C", {"A_B_C_P", "A_B_C_C", "A_B_C_M"}},
      {"P", {"P_P", "P_C", "P_M"}},
      {"Ёлka", {"__ka_P", "__ka_C", "__ka_M"}},
  };
  for (const Row &r : rows)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(TiPcmFileName(r.Stem, "PCM"[k]), r.Names[k]) << r.Stem;

  EXPECT_EQ(SanitizeTiFileName(std::string("a.b\x01\x7F\x80z", 7)), "a_b_\x7F_z");
  EXPECT_EQ(TiFileNameFromUtf8("caf\xC3\xA9\xE2\x82\xAC!\xFF"), "caf__!_");
  std::vector<uint8_t> header(128, 0);
  SetTiFileName(header.data(), "PICTURE.MyArtG6FA");
  EXPECT_EQ(std::string(header.begin() + 16, header.begin() + 26), "PICTURE_My");
  SetTiFileName(header.data(), "AB");
  EXPECT_EQ(std::string(header.begin() + 16, header.begin() + 28), std::string("AB        \0\0", 12));
}

// The four tables, "Calculated" added as linear values; the modes' selections and the excluded colour 0.
TEST(Ti99Palettes, TypesAndModes) {
  TPxPalette256 palette;
  FillTi99Palette(palette, ptTI99Convert9918, TPxPaletteMode::Color);
  EXPECT_EQ(PaletteQuads(palette),
            (std::vector<uint32_t>{0x000000, 0x000000, 0x20C840, 0x58D878, 0x5050E8, 0x7870F8, 0xD05048, 0x40E8F0,
                                   0xF85050, 0xF87878, 0xD0C050, 0xE0C880, 0x20B038, 0xC858B8, 0xC8C8C8, 0xF8F8F8}));
  for (int32_t i = 0; i < 16; ++i)
    EXPECT_EQ(palette.GetPColor(i)->Excluded, i == 0) << i;
  struct Row {
    TPxPaletteType Type;
    int32_t Index;
    uint32_t Color;
  } colors[] = {
      {ptTI99MSX, 1, 0x010101},  {ptTI99MSX, 2, 0x3EB849},   {ptTI99MSX, 13, 0xB766B5},
      {ptTI99Adam, 4, 0x5D4EFF}, {ptTI99Adam, 11, 0xD3DA76}, {ptTI99Adam, 1, 0x000000},
  };
  for (const Row &r : colors) {
    FillTi99Palette(palette, r.Type, TPxPaletteMode::Color);
    EXPECT_EQ(PaletteQuads(palette)[static_cast<size_t>(r.Index)], r.Color) << int(r.Type) << " " << r.Index;
  }
  FillTi99Palette(palette, ptTI99Calculated, TPxPaletteMode::Color);
  const TPxLinRGBColor green = palette.GetPColor(2)->GetLinRGB();
  EXPECT_EQ(green.R, 0.2756);
  EXPECT_EQ(green.G, 0.7165);
  EXPECT_EQ(green.B, 0.2286);
  EXPECT_EQ(palette.GetPColor(14)->GetLinRGB().G, 0.8);

  for (auto [mode, expected] : {std::pair{TPxPaletteMode::BlackWhite, std::vector<uint32_t>{0x010101, 0xFFFFFF}},
                                std::pair{TPxPaletteMode::Gray, std::vector<uint32_t>{0x010101, 0xCCCCCC, 0xFFFFFF}},
                                std::pair{TPxPaletteMode::Custom, std::vector<uint32_t>{}}}) {
    FillTi99Palette(palette, ptTI99MSX, mode);
    EXPECT_EQ(PaletteQuads(palette), expected) << PxPaletteModeName(mode);
  }
  for (TPxPaletteMode mode : {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color})
    EXPECT_EQ(OSErrorCodeOf([&] { FillTi99Palette(palette, ptMSX9938, mode); }), 87u);
  EXPECT_EQ(OSErrorCodeOf([&] { FillTi99Palette(palette, ptMSX9938, TPxPaletteMode::Colors8); }), 0u);
}

// Pixel (x, y) of a table: byte (y div 8) x 256 + (x div 8) x 8 + y mod 8; the mirror flag turns x and the
// cell column round.
TEST(TmsScreens, AddressesValuesAndMirror) {
  struct Row {
    int32_t X, Y;
    bool Mirror;
    int32_t Byte;
    uint8_t Mask;
  } rows[] = {
      {0, 0, false, 0, 0x80},  {255, 191, false, 6143, 0x01},        {9, 10, false, 256 + 8 + 2, 0x40},
      {0, 0, true, 248, 0x01}, {255, 191, true, 23 * 256 + 7, 0x80},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> pattern(6144, 0), colors(6144, 0);
    TPxTiColorScreen screen(pattern.data(), colors.data());
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, r.Y, 1);
    screen.SetAttr(r.X / 8, r.Y, 0x5A);
    EXPECT_EQ(pattern[static_cast<size_t>(r.Byte)], r.Mask) << r.X << ", " << r.Y;
    EXPECT_EQ(colors[static_cast<size_t>(r.Byte)], 0x5A) << r.X << ", " << r.Y;
    EXPECT_EQ(screen.GetPixel(r.X, r.Y), 1);
    EXPECT_EQ(screen.GetAttr(r.X / 8, r.Y), 0x5A);
    // The black-and-white table sets the bit for the dark value 0.
    std::vector<uint8_t> bw(6144, 0);
    TPxTiBWScreen bwScreen(bw.data());
    bwScreen.SetMirror(r.Mirror);
    bwScreen.SetPixel(r.X, r.Y, 0);
    EXPECT_EQ(bw[static_cast<size_t>(r.Byte)], r.Mask);
    EXPECT_EQ(bwScreen.GetPixel(r.X, r.Y), 0);
    bwScreen.SetPixel(r.X, r.Y, 1);
    EXPECT_EQ(bw, std::vector<uint8_t>(6144, 0));
  }
  // Nibbles: palette index 14 is colour 15, index 0 colour 1; even x in the high nibble.
  std::vector<uint8_t> table(1536, 0), second(1536, 0);
  TPxTi9918A6448Screen blocks(table.data());
  blocks.SetPixel(0, 0, 14);
  blocks.SetPixel(3, 9, 0);
  EXPECT_EQ(table[0], 0xF0);
  EXPECT_EQ(table[TmsNibbleByte(3, 9)], 0x01);
  EXPECT_EQ(TmsNibbleByte(3, 9), 1 + 8 + 256);
  EXPECT_EQ(blocks.GetPixel(0, 0), 0);
  // Two frames: the mix 3 x 15 + 7 writes colour 4 into the first table and 8 into the second.
  TPxTi9918A6448GigaScreen giga(table.data(), second.data());
  giga.SetPixel(5, 47, 3 * 15 + 7);
  EXPECT_EQ(table[TmsNibbleByte(5, 47)], 0x04);
  EXPECT_EQ(second[TmsNibbleByte(5, 47)], 0x08);
}

// 120 candidates with one-colour cells and 105 without over colours 1..15; the grey list; the list over
// any palette and its translation into a fixed palette.
TEST(TmsCells, CandidateLists) {
  TPxPalette256 palette;
  FillTi99Palette(palette, ptTI99Convert9918, TPxPaletteMode::Color);
  struct Row {
    int Kind; // 0 colour, 1 grey
    bool WithSingle;
    int32_t Count;
    std::vector<std::pair<int32_t, int32_t>> First;
  } rows[] = {
      {0, true, 120, {{1, 1}, {2, 2}}},
      {0, false, 105, {{1, 2}, {1, 3}}},
      {1, true, 6, {{1, 1}, {14, 14}, {15, 15}, {1, 14}, {1, 15}, {14, 15}}},
      {1, false, 3, {{1, 14}, {1, 15}, {14, 15}}},
  };
  for (const Row &r : rows) {
    std::unique_ptr<TPxCellPaletteList> list;
    if (r.Kind == 0)
      list = std::make_unique<TPxTiColorPaletteList>(palette, r.WithSingle);
    else
      list = std::make_unique<TPxTiGrayPaletteList>(palette, r.WithSingle);
    ASSERT_EQ(list->Count(), r.Count);
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (int32_t i = 0; i < list->Count(); ++i) {
      const auto &cell = static_cast<const TPxCellPaperIncPalette &>(list->GetPalette(i));
      pairs.insert({cell.Index1, cell.Index2});
      EXPECT_GT(cell.Index1, 0);
      EXPECT_LE(cell.Index1, cell.Index2);
      if (i < static_cast<int32_t>(r.First.size())) {
        EXPECT_EQ((std::pair{cell.Index1, cell.Index2}), r.First[static_cast<size_t>(i)]) << i;
      }
    }
    EXPECT_EQ(pairs.size(), size_t(r.Count));
  }
  TPxPalette256 three, fixed;
  for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu})
    three.AddRGB(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
  for (uint32_t c : {0x000000u, 0x0000FFu, 0x00FF00u, 0xFF0000u})
    fixed.AddRGB(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
  TPxTiColorPaletteListEx own(three, nullptr, true), translated(three, &fixed, false);
  ASSERT_EQ(own.Count(), 6);
  ASSERT_EQ(translated.Count(), 3);
  const auto &first = static_cast<const TPxCellPaperIncPalette &>(translated.GetPalette(0));
  EXPECT_EQ((std::pair{first.Index1, first.Index2}), (std::pair{3, 2}));
  TPxPalette256 missing;
  missing.AddRGB(1, 2, 3);
  EXPECT_THROW(TPxTiColorPaletteListEx(missing, &fixed, false), Exception);
}
