// The ATM Turbo ".grf" header, screen planes and attribute runs, both modes, every written file reopened,
// and the file sizes through the developer tool.
#include "PxSavePlatformATMTurbo.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformATMTurbo.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const TPxDestEngineClass &PreviewMode() {
  return RegisteredMode("ATM Turbo", "320x200x4");
}
const TPxDestEngineClass &GrfMode() {
  return RegisteredMode("ATM Turbo", "640x200x4");
}

std::string Digits(const std::vector<uint8_t> &AHeader, size_t AEntry) {
  return std::string(AHeader.begin() + 3 * AEntry, AHeader.begin() + 3 * AEntry + 3);
}

// A valid header of B bytes per row and H lines: all digits "0".
std::vector<uint8_t> Header(uint8_t ABytesPerRow, uint8_t AHeight) {
  std::vector<uint8_t> header(AtmGrfHeaderSize);
  InitAtmGrfHeader(header.data(), 8 * ABytesPerRow, AHeight);
  return header;
}

} // namespace

// The palette digits are green, red, blue; entry 1 is "333" until a colour replaces it; the border byte is
// the index of the nearest entry.
TEST(ATMTurboGrf, HeaderBytes) {
  TPxPalette256 master;
  master.FillCube64RGB();
  std::vector<uint8_t> header(AtmGrfHeaderSize, 0xEE);
  InitAtmGrfHeader(header.data(), 633, 200);
  EXPECT_EQ(std::string(header.begin(), header.begin() + 51), "000333" + std::string(42, '0') + "GRF");
  EXPECT_EQ(header[130], 80);
  EXPECT_EQ(header[131], 200);
  for (size_t at = 51; at < 130; ++at)
    ASSERT_EQ(header[at], 0) << at;

  TPxPalette256 one;
  one.AddRGB(0xAA, 0x55, 0xFF);
  BuildAtmGrfHeader(header.data(), 640, 200, master, one, {0, 0, 0});
  EXPECT_EQ(Digits(header, 0), "123");
  EXPECT_EQ(Digits(header, 1), "333");
  EXPECT_EQ(Digits(header, 2), "000");

  TPxPalette256 three;
  three.AddRGB(0, 0, 0);
  three.AddRGB(0xFF, 0xAA, 0x55);
  three.AddRGB(0x55, 0xFF, 0xFF);
  BuildAtmGrfHeader(header.data(), 640, 200, master, three, {0xF0, 0xA0, 0x60});
  EXPECT_EQ(Digits(header, 0), "000");
  EXPECT_EQ(Digits(header, 1), "231");
  EXPECT_EQ(Digits(header, 2), "313");
  EXPECT_EQ(header[51], 1);
  EXPECT_EQ(header[52], 1);

  TPxPalette256 seventeen;
  for (int i = 0; i < 17; ++i)
    seventeen.AddStdRGB(master.GetStdRGB(i));
  EXPECT_EQ(OSErrorCodeOf([&] { BuildAtmGrfHeader(header.data(), 640, 200, master, seventeen, {0, 0, 0}); }), 13u);
  TPxPalette256 foreign;
  foreign.AddRGB(1, 2, 3);
  EXPECT_THROW(BuildAtmGrfHeader(header.data(), 640, 200, master, foreign, {0, 0, 0}), Exception);
}

// A file holds the header, the pixel plane and at least one run: a picture whose attributes pack into one run
// is exactly that long.
TEST(ATMTurboGrf, HeaderCheck) {
  std::vector<uint8_t> four = Header(80, 200);
  four[17] = '4';
  std::vector<uint8_t> slash = Header(80, 200);
  slash[47] = '/';
  struct Row {
    const char *Case;
    std::vector<uint8_t> Header;
    int64_t Size;
    bool Valid;
  } rows[] = {
      {"one run", Header(1, 8), 134 + 8, true},
      {"one byte short", Header(1, 8), 133 + 8, false},
      {"640 x 200", Header(80, 200), 16258, true},
      {"128 bytes per row", Header(128, 255), 134 + 128 * 255, true},
      {"a 4", four, 16258, false},
      {"below 0", slash, 16258, false},
      {"129 bytes per row", Header(129, 8), 10000, false},
      {"no bytes per row", Header(0, 8), 10000, false},
      {"height 0", Header(80, 0), 20000, false},
      {"shorter than a header", Header(1, 1), 131, false},
  };
  for (const Row &r : rows)
    EXPECT_EQ(CheckAtmGrfHeader(r.Header.data(), r.Size), r.Valid) << r.Case;
}

// Column-major planes: pixel (x, y) in byte (x div 8) x H + y, the attribute of cell (c, y) 2 x PlaneSize
// further; mirrored, x and the cell column count from the right.
TEST(ATMTurboScreen, PlanesAndMirroredAddresses) {
  constexpr int32_t Width = 24, Height = 5, Plane = 3 * 5;
  struct Row {
    int32_t X, Y;
    bool Mirror;
    int32_t Byte;
    uint8_t Mask;
    int32_t Attribute;
  } rows[] = {
      {0, 0, false, 0, 0x80, 2 * Plane},        {9, 0, false, 5, 0x40, 2 * Plane + 5},
      {23, 4, false, 14, 0x01, 2 * Plane + 14}, {0, 0, true, 10, 0x01, 2 * Plane + 10},
      {23, 4, true, 4, 0x80, 2 * Plane + 4},
  };
  const uint8_t blank = AtmAttribute(3, 12);
  EXPECT_EQ(blank, 0x5C);
  for (const Row &r : rows) {
    std::vector<uint8_t> memory(3 * Plane, 0xEE);
    std::memset(memory.data(), 0, 2 * Plane);
    TPxATMMultiColorScreen screen(Width, Height, memory.data(), 3, 12);
    EXPECT_EQ(screen.PlaneSize(), Plane);
    std::vector<uint8_t> expected(memory);
    std::fill(expected.begin() + 2 * Plane, expected.end(), blank);
    ASSERT_EQ(memory, expected);
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, r.Y, 1);
    screen.SetAttr(r.X / 8, r.Y, AtmAttribute(15, 9)); // 0xF9
    EXPECT_EQ(screen.GetPixel(r.X, r.Y), 1);
    EXPECT_EQ(screen.GetAttr(r.X / 8, r.Y), 0xF9);
    expected[static_cast<size_t>(r.Byte)] = r.Mask;
    expected[static_cast<size_t>(r.Attribute)] = 0xF9;
    EXPECT_EQ(memory, expected) << r.X << ", " << r.Y << (r.Mirror ? " mirrored" : "");
  }
}

// Runs stop at 255 attributes; the runs follow the pixel plane.
TEST(ATMTurboScreen, AttributeRuns) {
  struct Row {
    int32_t Width, Height;
    std::vector<std::pair<int32_t, uint8_t>> Plane; // (count, attribute) in column order
    std::vector<uint8_t> Runs;
  } rows[] = {
      {8, 255, {{255, 0x07}}, {255, 0x07}},
      {16, 128, {{256, 0x07}}, {255, 0x07, 1, 0x07}},
      {8, 8, {{3, 1}, {1, 2}, {4, 1}}, {3, 1, 1, 2, 4, 1}},
      {640, 200, {{16000, 0x38}}, {}},
  };
  for (const Row &r : rows) {
    const int32_t plane = (r.Width / 8) * r.Height;
    std::vector<uint8_t> memory(3 * static_cast<size_t>(plane));
    TPxATMMultiColorScreen screen(r.Width, r.Height, memory.data(), 0, 1);
    int32_t at = 0;
    for (auto [count, attribute] : r.Plane)
      for (int32_t i = 0; i < count; ++i, ++at)
        screen.SetAttr(at / r.Height, at % r.Height, attribute);
    screen.SetMirror(true);
    const int32_t length = screen.PackAttributes();
    EXPECT_FALSE(screen.Mirror());
    std::vector<uint8_t> runs = r.Runs;
    if (runs.empty()) { // 62 runs of 255 and one of 190
      for (int i = 0; i < 62; ++i)
        runs.insert(runs.end(), {255, 0x38});
      runs.insert(runs.end(), {190, 0x38});
    }
    EXPECT_EQ(length, plane + static_cast<int32_t>(runs.size())) << r.Width << " x " << r.Height;
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + plane, memory.begin() + plane + static_cast<int64_t>(runs.size())),
              runs);
  }
}

TEST(ATMTurboCells, CandidatesPerMethod) {
  TPxPalette256 palette;
  for (int i = 0; i < 16; ++i)
    palette.AddRGB(static_cast<uint8_t>(i * 16), 0, 0);
  TPxATMMultiColorPaletteList v1(palette, nullptr, true), v2(palette, nullptr, false);
  EXPECT_EQ(v1.Count(), 136);
  EXPECT_EQ(v2.Count(), 120);
  const auto &first = static_cast<const TPxCellPaperIncPalette &>(v2.GetPalette(0));
  EXPECT_EQ(std::pair(first.Index1, first.Index2), std::pair(0, 1));
  // A flat picture's one colour keeps its cell under V2.
  TPxPalette256 single;
  single.AddRGB(0x55, 0x55, 0x55);
  EXPECT_EQ(TPxATMMultiColorPaletteList(single, nullptr, false).Count(), 1);
  // The grey mode's entries are the fixed palette's indices of the working colours.
  TPxPalette256 fixed;
  fixed.AddRGB(0xFF, 0, 0);
  fixed.AddRGB(0x55, 0x55, 0x55);
  TPxATMMultiColorPaletteList gray(single, &fixed, true);
  ASSERT_EQ(gray.Count(), 1);
  EXPECT_EQ(static_cast<const TPxCellPaperIncPalette &>(gray.GetPalette(0)).Index1, 1);
}

TEST(ATMTurboEngine, OptionsAndPanels) {
  auto preview = PreviewMode().CreateOptions();
  EXPECT_EQ(preview->GetWidth(), 320);
  EXPECT_EQ(preview->GetHeight(), 200);
  EXPECT_EQ(preview->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_EQ(preview->ErrorDiffusion(), 90);
  EXPECT_EQ(preview->GetMasterPalette().GetCount(), 64);

  auto grf = GrfMode().CreateOptions();
  EXPECT_EQ(grf->GetWidth(), 640);
  EXPECT_EQ(grf->GetHeight(), 200);
  EXPECT_EQ(grf->GetMaxSize(), PxMakeSize(1024, 255));
  EXPECT_EQ(grf->GetCellWidth(), 8);
  EXPECT_EQ(grf->GetCellHeight(), 1);
  EXPECT_EQ(grf->PixelAspect(), 1);
  EXPECT_EQ(grf->DitherMethod(), TPxDitherMethod::JarvisJudiceNinke);
  EXPECT_FALSE(grf->LimitErrorInsideBlock());
  EXPECT_FALSE(grf->LimitErrorAtBlockBoundary());
  for (auto [requested, stored] : {std::pair{633, 640}, std::pair{640, 640}, std::pair{1, 8}, std::pair{1017, 1024}}) {
    grf->SetWidth(requested);
    EXPECT_EQ(grf->GetWidth(), stored) << requested;
  }

  TRecordingPanelBuilder builder;
  GrfMode().DeclareUI(builder, *grf);
  EXPECT_EQ(builder.Calls,
            (std::vector<std::string>{"AddDimensionControls(1)", "AddPositionControls(0x403)", "AddPaletteSeparator()",
                                      "AddPaletteModeControls(0x104003)", "AddResultPalette(16, 1, 1)",
                                      "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)",
                                      "AddDitheringControls(1, 1)"}));
  for (auto [mode, enabled] : {std::pair{TPxPaletteMode::BlackWhite, false}, std::pair{TPxPaletteMode::Gray, true},
                               std::pair{TPxPaletteMode::Color, true}}) {
    {
      TPxOptionsUpdate update(*grf);
      grf->SetPaletteMode(mode);
    }
    TBlockLimitBoxes boxes;
    GrfMode().UpdateControlStates(boxes, *grf);
    EXPECT_EQ(boxes.Inside, enabled);
    EXPECT_EQ(boxes.Boundary, enabled);
  }
  TPxPalette256 custom;
  int32_t columns = 5;
  GrfMode().FillCustomPalette(*grf, custom, columns);
  EXPECT_EQ(custom.GetCount(), 64);
  EXPECT_EQ(columns, 0);
}

// "320x200x4" previews in every palette mode and writes nothing; an unknown mode is refused.
TEST(ATMTurboEngine, PreviewModeWritesNoFile) {
  for (TPxPaletteMode mode :
       {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color, TPxPaletteMode::Custom}) {
    TConversion c = ConvertWithMode(PreviewMode(), TestPattern(320, 200),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(mode); });
    EXPECT_FALSE(c.Streams) << PxPaletteModeName(mode);
    ASSERT_TRUE(c.Preview);
    EXPECT_LE(c.Options->GetPalette().GetCount(), 16);
    TPxPalette256 master;
    master.FillCube64RGB();
    for (int32_t i = 0; i < c.Options->GetPalette().GetCount(); ++i)
      EXPECT_GE(master.ExactIndexOfStdRGB(c.Options->GetPalette().GetStdRGB(i)), 0);
  }
  for (const TPxDestEngineClass *engine : {&PreviewMode(), &GrfMode()})
    EXPECT_EQ(OSErrorCodeOf([&] {
                ConvertWithMode(
                    *engine, TestPattern(engine == &GrfMode() ? 640 : 320, 200),
                    [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::Gray17); });
              }),
              87u);
}

// The grey flag, which neither panel offers (an option file or the developer tool can set it), changes no
// file and no preview: "Gray" sets it anyway.  Under it "Color" and "Custom" once matched by luminance, so
// "320x200x4" previewed false colours and "640x200x4" looked its colours up in the empty fixed palette and
// failed.
TEST(ATMTurboEngine, GrayFlagOnlyInGrayMode) {
  for (const TPxDestEngineClass *engine : {&PreviewMode(), &GrfMode()})
    for (TPxPaletteMode mode :
         {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color, TPxPaletteMode::Custom}) {
      SCOPED_TRACE(testing::Message() << engine->ModeName() << " " << PxPaletteModeName(mode));
      auto convert = [&](bool AGrayFlag) {
        return ConvertWithMode(*engine, TestPattern(64, 12), [&](TPxDestEngineOptions &AOptions) {
          AOptions.SetWidth(64);
          AOptions.SetHeight(12);
          AOptions.SetPaletteMode(mode);
          AOptions.SetUseAsGrayPalette(AGrayFlag);
        });
      };
      TConversion plain = convert(false), flagged;
      EXPECT_NO_THROW(flagged = convert(true));
      if (!flagged.Preview)
        continue;
      ASSERT_EQ(bool(flagged.Streams), bool(plain.Streams));
      if (plain.Streams) {
        EXPECT_EQ(StreamBytes(*flagged.Streams, "grf"), StreamBytes(*plain.Streams, "grf"));
      }
      EXPECT_EQ(CompareIndices(*plain.Preview, *flagged.Preview), "");
      EXPECT_EQ(PaletteQuads(flagged.Preview->Palette()), PaletteQuads(plain.Preview->Palette()));
    }
}

// A uniform 640 x 200 picture: 16000 pixel bytes and the attribute plane in 63 runs.
TEST(ATMTurboEngine, UniformPictureFileSize) {
  TConversion c = ConvertWithMode(GrfMode(), FilledPicture(640, 200, 0xFFAA55FF));
  ASSERT_TRUE(c.Streams);
  const std::vector<uint8_t> file = StreamBytes(*c.Streams, "grf");
  ASSERT_EQ(file.size(), 16258u);
  EXPECT_EQ(Digits(file, 0), "123");
  EXPECT_EQ(std::string(file.begin() + 48, file.begin() + 51), "GRF");
  EXPECT_EQ(file[130], 80);
  EXPECT_EQ(file[131], 200);
  EXPECT_TRUE(CheckAtmGrfHeader(file.data(), static_cast<int64_t>(file.size())));
}

// Every palette mode and cell method: the file reopens with the preview's indices and colours.  The
// 8 x 8 "Black/white" picture packs into one run and is exactly as long as the header check asks.
TEST(ATMTurboEngine, WrittenFilesReopen) {
  struct Row {
    TPxPaletteMode Mode;
    TPxCellMethod Method;
    int32_t Width, Height;
    uint32_t Flat; // 0: the test pattern
  } rows[] = {
      {TPxPaletteMode::Color, TPxCellMethod::V1, 640, 200, 0},
      {TPxPaletteMode::Color, TPxCellMethod::V2, 200, 120, 0},
      {TPxPaletteMode::Custom, TPxCellMethod::V1, 1024, 255, 0},
      {TPxPaletteMode::Gray, TPxCellMethod::V1, 320, 64, 0},
      {TPxPaletteMode::Gray, TPxCellMethod::V2, 64, 32, 0xFF808080},
      {TPxPaletteMode::BlackWhite, TPxCellMethod::V1, 640, 200, 0},
      {TPxPaletteMode::BlackWhite, TPxCellMethod::V1, 8, 8, 0xFFFFFFFF},
      {TPxPaletteMode::Color, TPxCellMethod::V2, 16, 8, 0xFF00AA55},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << PxPaletteModeName(r.Mode) << " V" << int(r.Method) + 1 << " " << r.Width << " x "
                                    << r.Height);
    TConversion c =
        ConvertWithMode(GrfMode(), r.Flat ? FilledPicture(r.Width, r.Height, r.Flat) : TestPattern(r.Width, r.Height),
                        [&](TPxDestEngineOptions &AOptions) {
                          AOptions.SetPaletteMode(r.Mode);
                          AOptions.SetCellMethod(r.Method);
                          AOptions.SetWidth(r.Width);
                          AOptions.SetHeight(r.Height);
                        });
    const std::vector<uint8_t> file = StreamBytes(*c.Streams, "grf");
    if (r.Width == 8) {
      EXPECT_EQ(file.size(), 142u);
    }
    std::string reader;
    std::unique_ptr<TPxBitmap> read = ReopenFirst("picture.grf", file, ptAuto, &reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(reader, "TPxATMTurboMultiColorEngine");
    EXPECT_EQ(CompareIndices(*c.Preview, *read), "");
    EXPECT_EQ(CompareColors(*c.Preview, *read), "");
    std::vector<uint32_t> written = PaletteQuads(c.Preview->Palette()), header = PaletteQuads(read->Palette());
    ASSERT_LE(written.size(), header.size());
    EXPECT_EQ(std::vector<uint32_t>(header.begin(), header.begin() + static_cast<int64_t>(written.size())), written);
  }
}

// The file sizes as the developer tool converts photos: the preview mode writes none; the ".grf" holds the
// header, the pixel plane and between one and one run per attribute.
TEST(ATMTurboTool, FileSizesOfEveryMode) {
  for (const char *picture : {"fruits.jpg", "astronaut.png"}) {
    EXPECT_EQ(ToolConversionSizes("ATM Turbo", "320x200x4", {}, picture), (std::map<std::string, uintmax_t>{}));
    const auto sizes = ToolConversionSizes("ATM Turbo", "640x200x4", {{"Width", "633"}, {"Height", "200"}}, picture);
    ASSERT_EQ(sizes.size(), 1u);
    const uintmax_t size = sizes.at("grf"), plane = 80 * 200;
    EXPECT_GE(size, 132 + plane + 2);
    EXPECT_LE(size, 132 + 3 * plane);
    EXPECT_EQ((size - 132 - plane) % 2, 0u);
  }
}
