// The Profi ".grf" header and 256-colour palette, the colour screen, the candidate lists and the
// "512x240x4" engine in every palette type and mode; every file reopened; sizes through the developer tool.
#include "PxSavePlatformProfi.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformProfi.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const TPxDestEngineClass &ProfiMode() {
  return RegisteredMode("Profi", "512x240x4");
}

TConversion ConvertProfi(const TBitmap32 &APicture, TPxPaletteType AType, TPxPaletteMode AMode,
                         TPxCellMethod AMethod = TPxCellMethod::V1, bool AGrayFlag = false) {
  return ConvertWithMode(ProfiMode(), APicture, [&](TPxDestEngineOptions &AOptions) {
    AOptions.SetWidth(APicture.Width());
    AOptions.SetHeight(APicture.Height());
    AOptions.SetPaletteType(AType);
    AOptions.SetPaletteMode(AMode);
    AOptions.SetCellMethod(AMethod);
    AOptions.SetUseAsGrayPalette(AGrayFlag);
  });
}

std::vector<uint8_t> Bytes(std::initializer_list<std::pair<size_t, uint8_t>> ASet) {
  std::vector<uint8_t> header(ProfiGrfHeaderSize, 0);
  for (auto [at, value] : ASet)
    header[at] = value;
  return header;
}

} // namespace

TEST(ProfiGrf, HeadersAndSizes) {
  uint8_t header[ProfiGrfHeaderSize];
  std::fill(std::begin(header), std::end(header), 0xEE);
  InitGrfHeaderMono(header, 509, 100);
  EXPECT_EQ(std::vector<uint8_t>(header, header + 128),
            Bytes({{0, 0xFD}, {1, 0x01}, {2, 100}, {4, 8}, {6, 64}, {8, 1}}));
  InitGrfHeaderColor(header, 512, 240);
  EXPECT_EQ(std::vector<uint8_t>(header, header + 128), Bytes({{1, 0x02}, {2, 240}, {4, 4}, {6, 128}, {8, 1}}));
  TPxPalette256 profi, colors;
  FillProfi256Palette(profi);
  colors.AddRGB(0, 0, 0);
  colors.AddRGB(0x92, 0xFF, 0x55); // r 4, g 7, b 1
  colors.AddRGB(0xFF, 0xFF, 0xFF);
  InitGrfHeaderPalette(header, 8, 2, profi, colors);
  EXPECT_EQ(std::vector<uint8_t>(header, header + 128),
            Bytes({{0, 8}, {2, 2}, {4, 4}, {6, 2}, {8, 1}, {9, 19}, {10, 0x00}, {11, 0xF1}, {12, 0xFF}}));

  EXPECT_EQ(GetGrfColorSize(512, 240), 30848);
  EXPECT_EQ(GetGrfMonoSize(512, 240), 15488);
  EXPECT_EQ(GetGrfPaletteSize(509, 100), 12928);
  EXPECT_EQ(GetGrfMonoSize(509, 100), 6528);
  EXPECT_EQ(GetGrfHeaderLength(Bytes({{8, 0}}).data()), 128);
  EXPECT_EQ(GetGrfHeaderLength(Bytes({{8, 2}}).data()), 256);

  // A palette of more than 16 colours, and a colour the Profi cannot show.
  TPxPalette256 many;
  for (int i = 0; i < 17; ++i)
    many.AddColor(*profi.GetPColor(i));
  ExpectOSError([&] { InitGrfHeaderPalette(header, 8, 2, profi, many); }, 13u);
  TPxPalette256 foreign;
  foreign.AddRGB(1, 2, 3);
  EXPECT_THROW(InitGrfHeaderPalette(header, 8, 2, profi, foreign), Exception);
}

// Every colour of the palette through its header byte and back; the index order r, g, b.
TEST(ProfiGrf, AllColoursThroughThePaletteByte) {
  TPxPalette256 profi;
  FillProfi256Palette(profi);
  ASSERT_EQ(profi.GetCount(), 256);
  const uint8_t level3[8] = {0x00, 0x24, 0x49, 0x6D, 0x92, 0xB6, 0xDB, 0xFF}, level2[4] = {0, 0x55, 0xAA, 0xFF};
  std::set<uint8_t> bytes;
  for (int i = 0; i < 256; ++i) {
    const TPxStdRGBColor color = profi.GetStdRGB(i);
    EXPECT_EQ(color.R, level3[i >> 5]);
    EXPECT_EQ(color.G, level3[(i >> 2) & 7]);
    EXPECT_EQ(color.B, level2[i & 3]);
    const uint8_t byte = ProfiPaletteByte(i);
    bytes.insert(byte);
    const TPxStdRGBColor back = ProfiPaletteByteColor(byte);
    EXPECT_TRUE(back.R == color.R && back.G == color.G && back.B == color.B) << i;
  }
  EXPECT_EQ(bytes.size(), 256u);
  EXPECT_EQ(ProfiPaletteByte(4 * 32 + 7 * 4 + 1), 0xF1);
}

TEST(ProfiGrf, AttributeBits) {
  struct Row {
    int32_t Paper, Ink;
    uint8_t Attribute;
  } rows[] = {{0, 1, 0x01}, {1, 0, 0x08}, {7, 7, 0x3F}, {8, 0, 0x80}, {0, 8, 0x40}, {15, 15, 0xFF}, {10, 13, 0xD5}};
  for (const Row &r : rows)
    EXPECT_EQ(ProfiAttribute(r.Paper, r.Ink), r.Attribute) << r.Paper << " " << r.Ink;
}

// A 509-pixel line has 64 columns; x and the column run backwards under the mirror flag.
TEST(ProfiScreen, PixelAndAttributeAddresses) {
  struct Row {
    int32_t X, Y;
    bool Mirror;
    size_t Pixel, Attribute;
    uint8_t Mask;
  } rows[] = {
      {0, 0, false, 0, 1, 0x80},    {7, 1, false, 128 + 0, 128 + 1, 0x01},
      {8, 0, false, 2, 3, 0x80},    {508, 2, false, 256 + 126, 256 + 127, 0x08},
      {0, 0, true, 126, 127, 0x08}, {508, 2, true, 256, 256 + 1, 0x80},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> bytes(128 * 3, 0), expected(128 * 3, 0);
    TPxProfiColorScreen screen(509, 3, bytes.data());
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, r.Y, 1);
    screen.SetAttr(r.X / 8, r.Y, 0x5A);
    expected[r.Pixel] = r.Mask;
    expected[r.Attribute] = 0x5A;
    EXPECT_EQ(bytes, expected) << r.X << ", " << r.Y << (r.Mirror ? " mirrored" : "");
    EXPECT_EQ(screen.GetPixel(r.X, r.Y), 1);
    EXPECT_EQ(screen.GetAttr(r.X / 8, r.Y), 0x5A);
    screen.SetPixel(r.X, r.Y, 2); // only 1 sets the bit
    EXPECT_EQ(screen.GetPixel(r.X, r.Y), 0);
  }
}

TEST(ProfiCells, CandidateLists) {
  auto options = ProfiMode().CreateOptions();
  {
    TPxOptionsUpdate update(*options);
    options->SetPaletteType(ptColored15);
  }
  TPxPalette256 &zx = options->GetPalette();
  ASSERT_EQ(zx.GetCount(), 16);
  EXPECT_EQ(TPxProfi16GrayPaletteList(zx, true).Count(), 6);
  EXPECT_EQ(TPxProfi16GrayPaletteList(zx, false).Count(), 3);
  // 15 single colours, then the pairs whose colours no candidate holds yet: (i, 8) repeats (0, i), as 8 is
  // black again, and (0, 8) is black twice.
  TPxProfi16ColorPaletteList v1(zx, true), v2(zx, false);
  EXPECT_EQ(v1.Count(), 15 + 105);
  EXPECT_EQ(v2.Count(), 105);
  std::set<std::pair<int32_t, int32_t>> pairs;
  for (int32_t i = 0; i < v2.Count(); ++i) {
    const auto &cell = static_cast<const TPxCellPaperIncPalette &>(v2.GetPalette(i));
    pairs.insert({cell.Index1, cell.Index2});
    EXPECT_NE(cell.Index1, 8);
  }
  EXPECT_FALSE(pairs.count({0, 8}));
  EXPECT_FALSE(pairs.count({3, 8}));
  EXPECT_TRUE(pairs.count({3, 9}));

  // The 256-colour list over a working palette, indices into the master when given.
  TPxPalette256 profi, working;
  FillProfi256Palette(profi);
  working.AddColor(*profi.GetPColor(255));
  working.AddColor(*profi.GetPColor(0));
  working.AddColor(*profi.GetPColor(100));
  struct Row {
    bool Master, WithSingle;
    std::vector<std::pair<int32_t, int32_t>> Cells;
  } rows[] = {
      {false, true, {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}}},
      {false, false, {{0, 1}, {0, 2}, {1, 2}}},
      {true, false, {{255, 0}, {255, 100}, {0, 100}}},
  };
  for (const Row &r : rows) {
    TPxProfi256ColorPaletteList list(working, r.Master ? &profi : nullptr, r.WithSingle);
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t i = 0; i < list.Count(); ++i) {
      const auto &cell = static_cast<const TPxCellPaperIncPalette &>(list.GetPalette(i));
      cells.emplace_back(cell.Index1, cell.Index2);
    }
    EXPECT_EQ(cells, r.Cells) << r.Master << r.WithSingle;
  }
  // One colour: its single cell also under V2, so the list is never empty.
  TPxPalette256 one;
  one.AddColor(*profi.GetPColor(37));
  TPxProfi256ColorPaletteList single(one, &profi, false);
  ASSERT_EQ(single.Count(), 1);
  EXPECT_EQ(static_cast<const TPxCellPaperIncPalette &>(single.GetPalette(0)).Index1, 37);
}

TEST(ProfiEngine, OptionsAndPanel) {
  auto options = ProfiMode().CreateOptions();
  EXPECT_EQ(options->GetWidth(), 512);
  EXPECT_EQ(options->GetHeight(), 240);
  options->SetWidth(509);
  EXPECT_EQ(options->GetWidth(), 509);
  EXPECT_EQ(options->GetCellWidth(), 8);
  EXPECT_EQ(options->PixelAspect(), 6);
  EXPECT_EQ(options->PaletteType(), ptColored16of256);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_EQ(options->DitherMethod(), TPxDitherMethod::JarvisJudiceNinke);
  EXPECT_FALSE(options->LimitErrorInsideBlock());
  EXPECT_FALSE(options->LimitErrorAtBlockBoundary());
  EXPECT_EQ(options->GetPalette().GetCount(), 0);
  EXPECT_EQ(options->GetMasterPalette().GetCount(), 256);
  EXPECT_TRUE(ProfiMode().CanEditCustomPalette(*options));
  TPxPalette256 custom;
  int32_t columns = 5;
  ProfiMode().FillCustomPalette(*options, custom, columns);
  EXPECT_EQ(custom.GetCount(), 256);
  EXPECT_EQ(columns, 0);
  TRecordingPanelBuilder builder;
  ProfiMode().DeclareUI(builder, *options);
  EXPECT_EQ(builder.Calls, (std::vector<std::string>{"AddDimensionControls(1)", "AddPositionControls(0x0)",
                                                     "AddPaletteSeparator()", "AddCustomPaletteCombo([31 32], 32)",
                                                     "AddPaletteModeControls(0x104003)", "AddResultPalette(16, 1, 1)",
                                                     "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)",
                                                     "AddDitheringControls(1, 1)"}));
  {
    TPxOptionsUpdate update(*options);
    options->SetPaletteType(ptColored15);
  }
  EXPECT_FALSE(ProfiMode().CanEditCustomPalette(*options));
  EXPECT_EQ(options->GetPalette().GetCount(), 16);
  EXPECT_EQ(options->GetMasterPalette().GetCount(), 0);
  {
    TPxOptionsUpdate update(*options);
    options->SetPaletteMode(TPxPaletteMode::BlackWhite);
  }
  EXPECT_EQ(PaletteQuads(options->GetPalette()), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
}

// The file of every branch: its size, format, palette flag and palette.
TEST(ProfiEngine, FilesOfEveryTypeAndMode) {
  struct Row {
    TPxPaletteType Type;
    TPxPaletteMode Mode;
    int64_t Size;
    uint8_t Format, Flag;
  } rows[] = {
      {ptColored15, TPxPaletteMode::BlackWhite, 6528, 8, 0},
      {ptColored15, TPxPaletteMode::Gray, 12928, 4, 0},
      {ptColored15, TPxPaletteMode::Color, 12928, 4, 0},
      {ptColored15, TPxPaletteMode::Custom, 12928, 4, 0},
      {ptColored16of256, TPxPaletteMode::BlackWhite, 12928, 4, 19},
      {ptColored16of256, TPxPaletteMode::Gray, 12928, 4, 19},
      {ptColored16of256, TPxPaletteMode::Color, 12928, 4, 19},
      {ptColored16of256, TPxPaletteMode::Custom, 12928, 4, 19},
  };
  TPxPalette256 profi;
  FillProfi256Palette(profi);
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.Type) << " " << PxPaletteModeName(r.Mode));
    TConversion c = ConvertProfi(TestPattern(509, 100), r.Type, r.Mode);
    ASSERT_EQ(c.Streams->Count(), 1);
    EXPECT_EQ(c.Streams->GetStream(0).Extension(), "grf");
    const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
    ASSERT_EQ(int64_t(file.size()), r.Size);
    EXPECT_TRUE(CheckProfiGrfHeader(file.data(), int64_t(file.size())));
    EXPECT_EQ(file[4], r.Format);
    EXPECT_EQ(file[9], r.Flag);
    if (r.Flag) {
      // The header palette is the options' working palette, which the preview shows.
      TPxPalette256 &working = c.Options->GetPalette();
      ASSERT_GE(working.GetCount(), 2);
      ASSERT_LE(working.GetCount(), 16);
      EXPECT_EQ(PaletteQuads(working), PaletteQuads(c.Preview->Palette()));
      for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(file[10 + i],
                  i < working.GetCount() ? ProfiPaletteByte(profi.ExactIndexOfStdRGB(working.GetStdRGB(i))) : 0)
            << i;
    }
  }
  // Any other type or mode.
  for (auto [type, mode] :
       {std::pair{ptColoredLinear, TPxPaletteMode::Color}, std::pair{ptColored16of256, TPxPaletteMode::Colors8}})
    ExpectOSError([&] { ConvertProfi(TestPattern(16, 2), type, mode); }, 87u, nullptr, std::to_string(int(type)));
}

// The grey flag, which the panel does not offer (an option file or the developer tool can set it), changes
// no file and no preview: "Gray" sets it anyway, and under it "16 from 256 colors" once looked the colours
// of "Color" and "Custom" up in the empty fixed palette and failed.
TEST(ProfiEngine, GrayFlagOnlyInGrayMode) {
  for (TPxPaletteType type : {ptColored15, ptColored16of256})
    for (TPxPaletteMode mode :
         {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color, TPxPaletteMode::Custom}) {
      SCOPED_TRACE(testing::Message() << int(type) << " " << PxPaletteModeName(mode));
      const TBitmap32 picture = TestPattern(61, 12);
      TConversion plain = ConvertProfi(picture, type, mode), flagged;
      EXPECT_NO_THROW(flagged = ConvertProfi(picture, type, mode, TPxCellMethod::V1, true));
      if (!flagged.Preview)
        continue;
      EXPECT_EQ(StreamBytes(flagged.Streams->GetStream(0)), StreamBytes(plain.Streams->GetStream(0)));
      EXPECT_EQ(CompareIndices(*plain.Preview, *flagged.Preview), "");
      EXPECT_EQ(PaletteQuads(flagged.Preview->Palette()), PaletteQuads(plain.Preview->Palette()));
    }
}

// "16 from 256 colors" in "Black/white" with an empty fixed palette: black (00) and white (FF) in the
// header, attribute 01h (paper 0, ink 1) in every column; the pixel bytes started as that attribute, so the
// bits beyond a 13-pixel width keep it.
TEST(ProfiEngine, BlackWhiteWithTwoColourPalette) {
  TConversion c = ConvertProfi(FilledPicture(13, 2, 0xFFFFFFFF), ptColored16of256, TPxPaletteMode::BlackWhite);
  const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
  ASSERT_EQ(file.size(), 128u + 2 * 4);
  EXPECT_EQ(file[9], 19);
  EXPECT_EQ(file[10], 0x00);
  EXPECT_EQ(file[11], 0xFF);
  EXPECT_EQ(file[12], 0x00);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.end()),
            (std::vector<uint8_t>{0xFF, 0x01, 0xF9, 0x01, 0xFF, 0x01, 0xF9, 0x01}));
  EXPECT_EQ(PaletteQuads(c.Options->GetPalette()), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
}

// A flat picture leaves a working palette of one colour; cell method V2, which offers no single-colour
// cells otherwise, still has its one cell.
TEST(ProfiEngine, OneColourPicturesUnderV2) {
  for (TPxPaletteMode mode : {TPxPaletteMode::Color, TPxPaletteMode::Gray}) {
    SCOPED_TRACE(PxPaletteModeName(mode));
    TConversion c = ConvertProfi(FilledPicture(16, 4, 0xFFFFFFFF), ptColored16of256, mode, TPxCellMethod::V2);
    ASSERT_EQ(c.Options->GetPalette().GetCount(), 1);
    const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
    for (size_t at = 129; at < file.size(); at += 2)
      EXPECT_EQ(file[at], 0x00) << at; // paper 0, ink 0
  }
}

// Every type, mode and cell method reopens with the preview's indices; the header palette gives the
// preview's colours and black after them.  "15 colors", which the reader shows in the ZX colours of level
// 205, by indices only; its "Black/white" file by colours.
TEST(ProfiEngine, WrittenFilesReopen) {
  for (TPxPaletteType type : {ptColored15, ptColored16of256})
    for (TPxPaletteMode mode :
         {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color, TPxPaletteMode::Custom})
      for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
        SCOPED_TRACE(testing::Message() << int(type) << " " << PxPaletteModeName(mode) << " V" << int(method) + 1);
        TConversion c = ConvertProfi(TestPattern(509, 40), type, mode, method);
        std::string reader;
        std::unique_ptr<TPxBitmap> read =
            ReopenFirst("picture.grf", StreamBytes(c.Streams->GetStream(0)), type, &reader);
        ASSERT_TRUE(read);
        EXPECT_EQ(reader, "TPxProfiEngine");
        if (type == ptColored15 && mode == TPxPaletteMode::BlackWhite) {
          EXPECT_EQ(CompareColors(*c.Preview, *read), "");
          continue;
        }
        EXPECT_EQ(CompareIndices(*c.Preview, *read), "");
        if (type == ptColored15)
          continue;
        std::vector<uint32_t> expected = PaletteQuads(c.Preview->Palette());
        expected.resize(16, 0);
        EXPECT_EQ(PaletteQuads(read->Palette()), expected);
      }
}

TEST(ProfiTestPictures, MonochromeSizeOfAnOddWidth) {
  EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("Profi", "512x240x4",
                                                {"Width=509", "Height=100", "PaletteType=31", "PaletteMode=0"},
                                                TestPictureNames().front()),
                             {{"grf", 6528}}),
            "");
}
