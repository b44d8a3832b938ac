// The TI-99/4A and Geneve 9640 readers: tables with their companions, F18A palettes, multicolour frames,
// MyArt/YAPP run words and their detection, FRACTALS! pictures.
#include "PxOpenPlatformTI99.h"

#include "MsxFileSet.h"
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformTI99.h"
#include "PxSourceEngines.h"
#include "ReaderExercise.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

namespace {

using TFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A TIFILES program file of ADataSize bytes (the file AFileSize long, 0: header + data).
std::vector<uint8_t> TiFile(int32_t ADataSize, int32_t AFileSize = 0) {
  std::vector<uint8_t> file(static_cast<size_t>(AFileSize ? AFileSize : 128 + ADataSize), 0);
  InitTiFilesProgramHeader(file.data(), ADataSize);
  return file;
}

std::vector<std::string> OffersOfSet(const TFiles &AFiles) {
  TMsxFileSet files(AFiles);
  std::vector<std::string> offers;
  std::unique_ptr<TPxSourceEngineList> list = files.MatchSourceEngines(RegisteredReaders());
  for (int32_t i = 0; list && i < list->Count(); ++i) {
    const TPxSourceEngine &engine = list->GetEngine(i);
    if (engine.Class().ClassName().substr(0, 5) == "TPxTi")
      offers.push_back(std::string(engine.Class().ClassName()) + ":" + std::to_string(engine.MatchFlags));
  }
  return offers;
}

struct TOpened {
  std::string Description;
  std::unique_ptr<TPxBitmap> Bitmap;
};

TOpened OpenSet(const TFiles &AFiles) {
  TMsxFileSet files(AFiles);
  std::unique_ptr<TPxSourceEngineList> list = files.MatchSourceEngines(RegisteredReaders());
  if (!list || list->Count() == 0)
    return {};
  return {list->GetEngine(0).Description, list->GetEngine(0).GetBitmap()};
}

// Graphics 6 data of AHeight rows of one run each, and its TIFILES data file.
std::vector<uint8_t> G6Data(int32_t AHeight, int32_t AExtra = 0) {
  std::vector<uint8_t> data{0, 0xFA};
  for (int32_t i = 0; i < 16; ++i) {
    data.push_back(static_cast<uint8_t>(i % 8 << 4));
    data.push_back(static_cast<uint8_t>(i % 8));
  }
  for (int32_t y = 0; y < AHeight; ++y) {
    data.push_back(static_cast<uint8_t>((y % 16) << 4 | 0x02));
    data.push_back(0);
  }
  data.insert(data.end(), static_cast<size_t>(AExtra), 0);
  return data;
}

std::vector<uint8_t> DataFile(const std::vector<uint8_t> &AData) {
  std::vector<uint8_t> file(128 + (AData.size() + 255) / 256 * 256, 0);
  InitTiFilesDataHeader(file.data(), static_cast<int32_t>(AData.size()));
  std::copy(AData.begin(), AData.end(), file.begin() + 128);
  return file;
}

// What opening "pic.TIAP" (APattern) beside AFiles tells the user while the companion named ACut is cut to
// ALength bytes (-1: there but unreadable): the first offer's description and what it says of a companion
// it does without; or, when nothing opens it, no description and the refusal.
struct TTold {
  std::string Description, Text;
};

TTold OpenWithCut(const std::vector<uint8_t> &APattern, const TFiles &AFiles, const std::string &ACut,
                  int32_t ALength) {
  std::vector<TPxLoadSourceRec> companions;
  for (const auto &[name, bytes] : AFiles) {
    const TPxLoadSourceRec file{name, PxLowerExtension(name), bytes.data(), static_cast<int32_t>(bytes.size())};
    companions.push_back(name == ACut ? CompanionCutTo(file, ALength) : file);
  }
  TPxCompanionLoadSource source("pic.TIAP", APattern.data(), static_cast<int32_t>(APattern.size()), companions);
  const TFirstOffer opened = OpenFirstOffer(source);
  return {opened.Description, opened.Refusal + opened.EarlyEnd};
}

} // namespace

TEST(Ti99Reader, TablesAndCompanions) {
  const std::vector<uint8_t> table = TiFile(6144), small = TiFile(1536), palette = TiFile(32, 384),
                             shortPalette = TiFile(32), scan = TiFile(6144), wrong = TiFile(6144, 6400),
                             dataSized = TiFile(6000, 6272);
  struct Row {
    TFiles Files;
    std::vector<std::string> Offers;
    const char *Description;
  } rows[] = {
      {{{"pic.tiap", table}}, {"TPxTi9918AEngine:11"}, "TI-99/4A 256x192x4 9918A bitmap B/W image"},
      {{{"pic.TIAP", table}, {"pic.TIAC", table}}, {"TPxTi9918AEngine:11"}, "TI-99/4A 256x192x4 9918A bitmap image"},
      {{{"pic.TIAP", table}, {"pic.TIAC", table}, {"pic.TIAM", palette}},
       {"TPxTi9918AEngine:11"},
       "TI-99/4A 256x192x4 F18A palette bitmap image"},
      {{{"pic.tiap", table}, {"pic.tiac", table}, {"pic.tiam", shortPalette}},
       {"TPxTi9918AEngine:11"},
       "TI-99/4A 256x192x4 F18A palette bitmap image"},
      {{{"pic.tiap", table}, {"pic.tiac", table}, {"pic.tiam", scan}},
       {"TPxTi9918AEngine:11"},
       "TI-99/4A 256x192x4 F18A scanline bitmap image"},
      // A palette without a colour table is not read.
      {{{"pic.tiap", table}, {"pic.tiam", palette}},
       {"TPxTi9918AEngine:11"},
       "TI-99/4A 256x192x4 9918A bitmap B/W image"},
      // A colour table of the wrong size refuses the picture; an F18A palette of the wrong size is left out.
      {{{"pic.tiap", table}, {"pic.tiac", wrong}}, {}, nullptr},
      {{{"pic.tiap", table}, {"pic.tiac", table}, {"pic.tiam", TiFile(32, 400)}},
       {"TPxTi9918AEngine:11"},
       "TI-99/4A 256x192x4 9918A bitmap image"},
      {{{"pic.tiap", dataSized}}, {}, nullptr},
      {{{"pic.tiac", table}}, {}, nullptr},
      {{{"pic.bin", table}}, {}, nullptr},
      {{{"pic.tiap", small}}, {"TPxTi9918A6448Engine:11"}, "TI-99/4A 64x48x4 9918A multicolor image"},
      {{{"pic.tiap", small}, {"pic.tiac", small}},
       {"TPxTi9918A6448Engine:11"},
       "TI-99/4A 64x48x4 9918A multicolor dual image"},
      {{{"pic.tiap", small}, {"pic.tiac", table}}, {}, nullptr},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Files.back().first + " of " + std::to_string(r.Files.size()));
    EXPECT_EQ(OffersOfSet(r.Files), r.Offers);
    if (r.Description) {
      EXPECT_EQ(OpenSet(r.Files).Description, r.Description);
    }
  }
}

// A colour table that is there but cannot be used (cut short, unreadable, of another form) refuses the
// picture in words that name it: without it the bitmap is another picture, and the multicolour picture
// lacks its second frame.  An F18A palette that cannot be used is left out: the picture shows the chip's
// own palette, as it does without one, and says so.
TEST(Ti99Reader, CompanionsThatCannotBeUsed) {
  const std::vector<uint8_t> table = TiFile(6144), small = TiFile(1536);
  const TFiles bitmap{{"pic.TIAC", table}, {"pic.TIAM", TiFile(32, 384)}};
  const TFiles scanline{{"pic.TIAC", table}, {"pic.TIAM", TiFile(6144)}};
  const TFiles dual{{"pic.TIAC", small}};
  const std::string colorTable =
      "The TI-99/4A bitmap \"pic.TIAP\" cannot be shown without its colour table \"pic.TIAC\", which ";
  const std::string secondFrame =
      "The TI-99/4A multicolour picture \"pic.TIAP\" cannot be shown without its second frame \"pic.TIAC\", which ";
  const std::string palette = "pic.TIAP without its F18A palette \"pic.TIAM\", which ";
  const std::string chipPalette = ": the picture shows the TMS9918A palette";
  const char *const colorBitmap = "TI-99/4A 256x192x4 9918A bitmap image";
  const struct {
    const char *What;
    const std::vector<uint8_t> &Pattern;
    TFiles Files;
    std::string Cut;
    int32_t Length; // -1: unreadable
    const char *Description;
    std::string Text;
  } rows[] = {
      {"empty colour table", table, bitmap, "pic.TIAC", 0, "", colorTable + "ends early (0 of its 6272 bytes)"},
      {"colour table cut in its header", table, bitmap, "pic.TIAC", 100, "",
       colorTable + "ends early (100 of its 6272 bytes)"},
      {"colour table one byte short", table, bitmap, "pic.TIAC", 6271, "",
       colorTable + "ends early (6271 of its 6272 bytes)"},
      {"unreadable colour table", table, bitmap, "pic.TIAC", -1, "", colorTable + "cannot be read"},
      {"colour table of another form",
       table,
       {{"pic.TIAC", TiFile(6000, 6272)}},
       "pic.TIAC",
       6272,
       "",
       colorTable + "is not of that form"},
      {"whole palette", table, bitmap, "pic.TIAM", 384, "TI-99/4A 256x192x4 F18A palette bitmap image", ""},
      {"palette without its padding", table, bitmap, "pic.TIAM", 160, "TI-99/4A 256x192x4 F18A palette bitmap image",
       ""},
      {"empty palette", table, bitmap, "pic.TIAM", 0, colorBitmap, palette + "is not of that form" + chipPalette},
      {"palette cut in its padding", table, bitmap, "pic.TIAM", 200, colorBitmap,
       palette + "ends early (200 of its 384 bytes)" + chipPalette},
      {"palette cut in its colours", table, bitmap, "pic.TIAM", 150, colorBitmap,
       palette + "ends early (150 of its 160 bytes)" + chipPalette},
      {"palette one byte long",
       table,
       {{"pic.TIAC", table}, {"pic.TIAM", TiFile(32, 385)}},
       "pic.TIAM",
       385,
       colorBitmap,
       palette + "has 385 bytes, not 384" + chipPalette},
      {"unreadable palette", table, bitmap, "pic.TIAM", -1, colorBitmap, palette + "cannot be read" + chipPalette},
      {"scanline palettes one byte short", table, scanline, "pic.TIAM", 6271, colorBitmap,
       palette + "ends early (6271 of its 6272 bytes)" + chipPalette},
      // Without a colour table the palette is not read, whole or not.
      {"palette without a colour table",
       table,
       {{"pic.TIAM", TiFile(32, 384)}},
       "pic.TIAM",
       100,
       "TI-99/4A 256x192x4 9918A bitmap B/W image",
       ""},
      {"second frame one byte short", small, dual, "pic.TIAC", 1663, "",
       secondFrame + "ends early (1663 of its 1664 bytes)"},
      {"unreadable second frame", small, dual, "pic.TIAC", -1, "", secondFrame + "cannot be read"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.What);
    const TTold told = OpenWithCut(row.Pattern, row.Files, row.Cut, row.Length);
    EXPECT_EQ(told.Description, row.Description);
    EXPECT_EQ(told.Text, row.Text);
  }
}

// The pictures: ink (high nibble) for 1 bits, paper for 0 bits; without a colour table black on white;
// the F18A registers; a palette per line; the multicolour mixes and frames.
TEST(Ti99Reader, Decoding) {
  std::vector<uint8_t> pattern = TiFile(6144), colors = TiFile(6144), palette = TiFile(32, 384), scan = TiFile(6144);
  // Byte column 1 of line 9: offset 256 + 8 + 1.
  const size_t at = 128 + 256 + 8 + 1;
  pattern[at] = 0xF0;
  colors[at] = 0x2B;
  palette[128 + 2 * 2] = 0x0F;      // register 2 red
  palette[128 + 2 * 11 + 1] = 0xF0; // register 11 green
  TOpened bw = OpenSet({{"p.tiap", pattern}});
  ASSERT_TRUE(bw.Bitmap);
  EXPECT_EQ(bw.Bitmap->GetPixel(8, 9), 1);
  EXPECT_EQ(bw.Bitmap->GetPixel(12, 9), 15);
  EXPECT_EQ(bw.Bitmap->Palette().GetRGBQuad(15), 0xF8F8F8u);
  TOpened f18a = OpenSet({{"p.tiap", pattern}, {"p.tiac", colors}, {"p.tiam", palette}});
  ASSERT_TRUE(f18a.Bitmap);
  EXPECT_EQ(f18a.Bitmap->GetPixel(8, 9), 2);
  EXPECT_EQ(f18a.Bitmap->GetPixel(12, 9), 11);
  EXPECT_EQ(f18a.Bitmap->GetStdRGBPixel(8, 9), (TPxStdRGBColor{255, 0, 0}));
  EXPECT_EQ(f18a.Bitmap->GetStdRGBPixel(12, 9), (TPxStdRGBColor{0, 255, 0}));
  // Line 9's registers 2 and 11 in group 9.
  scan[128 + 9 * 32 + 2 * 2 + 1] = 0x0F;
  scan[128 + 9 * 32 + 2 * 11] = 0x0A;
  TOpened lines = OpenSet({{"p.tiap", pattern}, {"p.tiac", colors}, {"p.tiam", scan}});
  ASSERT_TRUE(lines.Bitmap);
  EXPECT_EQ(lines.Bitmap->GetStdRGBPixel(8, 9), (TPxStdRGBColor{0, 0, 255}));
  EXPECT_EQ(lines.Bitmap->GetStdRGBPixel(15, 9), (TPxStdRGBColor{170, 0, 0}));
  EXPECT_EQ(lines.Bitmap->GetStdRGBPixel(8, 8), (TPxStdRGBColor{0, 0, 0}));

  // Multicolour block row 9, byte column 1: pixels 2 and 3.
  std::vector<uint8_t> first = TiFile(1536), second = TiFile(1536);
  first[128 + 1 + 8 + 256] = 0x4F;
  second[128 + 1 + 8 + 256] = 0x80;
  TOpened single = OpenSet({{"m.tiap", first}});
  ASSERT_TRUE(single.Bitmap);
  EXPECT_EQ(single.Bitmap->GetPixel(2, 9), 4);
  EXPECT_EQ(single.Bitmap->GetPixel(3, 9), 15);
  TOpened dual = OpenSet({{"m.tiap", first}, {"m.tiac", second}});
  ASSERT_TRUE(dual.Bitmap && dual.Bitmap->Frames());
  EXPECT_EQ(dual.Bitmap->GetPixel(2, 9), 0x48);
  EXPECT_EQ(dual.Bitmap->GetPixel(3, 9), 0xF0);
  EXPECT_EQ(dual.Bitmap->Frames()->GetBitmap(0).GetPixel(3, 9), 15);
  EXPECT_EQ(dual.Bitmap->Frames()->GetBitmap(1).GetPixel(2, 9), 8);
  // A nibble 0 gives an excluded mix that is still shown.
  EXPECT_TRUE(dual.Bitmap->Palette().GetPColor(0xF0)->Excluded);
  EXPECT_FALSE(dual.Bitmap->Palette().GetPColor(0x48)->Excluded);
}

// Heights from the largest, runs that end exactly first, then up to 253 bytes left over.
TEST(GeneveReader, MyArtDetection) {
  struct Row {
    std::vector<uint8_t> Data;
    int32_t Kind, Height;
  } rows[] = {
      {G6Data(212), 1, 212},
      {G6Data(192), 1, 192},
      {G6Data(424), 1, 424},
      {G6Data(384), 1, 384},
      {G6Data(212, 253), 1, 212},
      {G6Data(212, 254), 0, 0},
      {{0, 0xFA}, 0, 0},
      // 211 rows: too few for 212, so 192 rows with 38 bytes left over.
      {G6Data(211), 1, 192},
  };
  for (const Row &r : rows) {
    const TPxMyArtMode mode = DetectMyArtMode(r.Data.data(), r.Data.size());
    EXPECT_EQ(mode.Kind, r.Kind) << r.Data.size();
    EXPECT_EQ(mode.Height, r.Height) << r.Data.size();
  }
  // Graphics 7: a length byte of 0 stands for 256 pixels.
  std::vector<uint8_t> g7{0, 0xFE};
  for (int32_t y = 0; y < 192; ++y) {
    g7.push_back(static_cast<uint8_t>(y));
    g7.push_back(0);
  }
  EXPECT_EQ(DetectMyArtMode(g7.data(), g7.size()).Kind, 2);
  TOpened picture = OpenSet({{"x.yapp", DataFile(g7)}});
  ASSERT_TRUE(picture.Bitmap);
  EXPECT_EQ(picture.Description, "Geneve 9640 256x192x8 G7 image");
  EXPECT_EQ(picture.Bitmap->GetPixel(255, 100), 100);
  // The extension plays no part; a program header does not pass.
  EXPECT_EQ(OffersOfSet({{"x.bin", DataFile(G6Data(212))}}), std::vector<std::string>{"TPxTiG67Engine:9"});
  std::vector<uint8_t> program = DataFile(G6Data(212));
  program[11] = 0;
  EXPECT_TRUE(OffersOfSet({{"x.bin", program}}).empty());
  TOpened g6 = OpenSet({{"x.MyArtG6FA", DataFile(G6Data(212))}});
  ASSERT_TRUE(g6.Bitmap);
  EXPECT_EQ(g6.Description, "Geneve 9640 512x212x4 G6 image");
  EXPECT_EQ(g6.Bitmap->GetPixel(511, 17), 1);
  EXPECT_EQ(g6.Bitmap->Palette().GetRGBQuad(3), 0x6D6D00u); // red 3, green 3 in bits 2..0, blue 0
}

// The hand-built FRACTALS! picture: literal groups of 3 and 4 further pixels take two bytes, then one run.
TEST(GeneveReader, Fractals) {
  const std::vector<uint8_t> file = ReadTestFile("ti99/fractals.ti");
  EXPECT_EQ(Offers("fractals.ti", file), std::vector<std::string>{"TPxTiG6FractalEngine:9"});
  TOpened picture = OpenSet({{"fractals.ti", file}});
  ASSERT_TRUE(picture.Bitmap);
  EXPECT_EQ(picture.Description, "Geneve 9640 512x212x4  FRACTALS! image");
  for (int32_t y : {0, 1, 210, 211}) {
    const int32_t c = y % 16, n = y % 2 == 0 ? 3 : 4;
    for (int32_t x = 0; x <= n; ++x)
      EXPECT_EQ(picture.Bitmap->GetPixel(x, y), (c + x) % 16) << x << ", " << y;
    EXPECT_EQ(picture.Bitmap->GetPixel(n + 1, y), 15 - c) << y;
    EXPECT_EQ(picture.Bitmap->GetPixel(511, y), 15 - c) << y;
  }
  EXPECT_EQ(picture.Bitmap->Palette().GetRGBQuad(1), 0x246DDBu); // red 1, green 3, blue 6
  const std::vector<uint8_t> records = ReadFractalsRecords(file.data() + 128, (file[8] << 8) | file[9]);
  EXPECT_EQ(FractalsComment(records.data(), records.size()), "Fractale n\u00b01 \u2014 \u00e9t\u00e9");
  // Another first byte, or a last row that ends inside a literal group, is refused.
  std::vector<uint8_t> other = file;
  other[128] = 'X';
  EXPECT_TRUE(OffersOf("TPxTi", "fractals.ti", other).empty());
  // Every row takes 6 bytes from offset 255: the last row's run word lies at 1525.  A shorter run and a
  // literal group of 4 pixels leave the row inside the group; a group of 2 ends it.
  std::vector<uint8_t> cut(records.begin(), records.begin() + 1527);
  ASSERT_EQ(cut[1521] & 0x08, 0x08);
  cut[1525] = static_cast<uint8_t>((cut[1525] & 0xF0) | 0x01);
  cut[1526] = 0xF9; // 505 pixels: 510 in the row
  cut.insert(cut.end(), {0x58, 0x03, 0x12, 0x30});
  EXPECT_FALSE(CheckFractals(cut.data(), cut.size()));
  cut[1528] = 0x01;
  EXPECT_TRUE(CheckFractals(cut.data(), cut.size()));
  EXPECT_TRUE(CheckFractals(records.data(), records.size()));
}

// The fixtures as the program finds them on disk: capital extensions, companions of any case.
TEST(Ti99Reader, FixturesOnDisk) {
  struct Row {
    const char *File;
    const char *Description;
  } rows[] = {
      {"f18a.TIAP", "TI-99/4A 256x192x4 F18A palette bitmap image"},
      {"scan.TIAP", "TI-99/4A 256x192x4 F18A scanline bitmap image"},
      {"bw.TIAP", "TI-99/4A 256x192x4 9918A bitmap B/W image"},
      {"dual.TIAP", "TI-99/4A 64x48x4 9918A multicolor dual image"},
      {"g6.MyArtG6FA", "Geneve 9640 512x192x4 G6 image"},
      {"g7i.yapp", "Geneve 9640 256x424x8 G7 image"},
  };
  for (const Row &r : rows) {
    TPxFileLoadSource source(std::string(PX_TEST_DATA) + "/ti99/" + r.File);
    std::unique_ptr<TPxSourceEngineList> list = source.MatchSourceEngines(RegisteredReaders());
    ASSERT_TRUE(list && list->Count() > 0) << r.File;
    EXPECT_EQ(list->GetEngine(0).Description, r.Description);
    EXPECT_TRUE(list->GetEngine(0).GetBitmap()) << r.File;
  }
}
