// The PP01 colours, planes and "256x256x3" engine; every written file reopened; every mode through the
// developer tool.
#include "PxSavePlatformPP01.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPlatformPP01.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const TPxDestEngineClass &Pp01Mode() {
  return RegisteredMode("PP01", "256x256x3");
}

using TBytes = std::vector<uint8_t>;

// Copies one plane of 8192 bytes, 256 lines of 32 bytes each. The range is not checked, so AFile
// must hold at least AOffset + 8192 bytes.
TBytes Plane(const TBytes &AFile, int32_t AOffset) {
  return TBytes(AFile.begin() + AOffset, AFile.begin() + AOffset + 8192);
}

} // namespace

TEST(PP01Palette, ValueBitsBlueRedGreen) {
  TPxPalette256 palette;
  // An entry already in the palette shows that filling replaces the contents: had it been kept,
  // nine entries would come back, not eight.
  palette.AddRGB(1, 2, 3);
  FillPp01Palette(palette);
  // The index is a sum of value bits: entry 5 is 4 + 1, green and blue, hence 0x00FFFF.
  EXPECT_EQ(PaletteQuads(palette),
            (std::vector<uint32_t>{0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF}));
}

// Pixel (x, y) is bit 7 - x mod 8 of byte x div 8 + 32 y of each plane: red (value bit 1) at 0, green
// (bit 2) at 8192, blue (bit 0) at 16384.
TEST(PP01Screen, CornerPixelsAndPlanes) {
  // Byte is the offset inside a plane, the same for all three. (9, 3) gives 3 * 32 + 9 div 8 = 97
  // and bit 7 - 1 = 6, mask 0x40. Mirrored, x becomes 255 - x, so (255, 255) lands in column 0 of
  // the last line: byte 255 * 32 = 8160, mask 0x80.
  struct Row {
    int32_t X, Y;
    bool Mirror;
    int32_t Value, Byte;
    uint8_t Mask;
  } rows[] = {
      {0, 0, false, 7, 0, 0x80},       {255, 255, false, 7, 8191, 0x01}, {9, 3, false, 2, 97, 0x40},
      {9, 3, false, 4, 97, 0x40},      {9, 3, false, 1, 97, 0x40},       {0, 0, true, 7, 31, 0x01},
      {255, 255, true, 5, 8160, 0x80},
  };
  for (const Row &r : rows) {
    TBytes memory(Pp01FileSize, 0);
    TPxPP01Screen screen(256, 256, memory.data());
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, r.Y, r.Value);
    TBytes expected(Pp01FileSize, 0);
    if (r.Value & 2)
      expected[0 + r.Byte] = r.Mask;
    if (r.Value & 4)
      expected[8192 + r.Byte] = r.Mask;
    if (r.Value & 1)
      expected[16384 + r.Byte] = r.Mask;
    // Comparing the whole buffer also catches a stray write to another byte or plane.
    EXPECT_EQ(memory, expected) << r.X << ", " << r.Y << " value " << r.Value << (r.Mirror ? " mirrored" : "");
    // Value 0 must clear the bits set before in every plane, under the same mirror setting, not
    // merely leave them alone.
    screen.SetPixel(r.X, r.Y, 0);
    EXPECT_EQ(memory, TBytes(Pp01FileSize, 0));
  }
}

TEST(PP01Engine, OptionsAndPanel) {
  auto options = Pp01Mode().CreateOptions();
  EXPECT_EQ(options->GetWidth(), 256);
  EXPECT_EQ(options->GetHeight(), 256);
  // The size is fixed: a new width is ignored without an error.
  options->SetWidth(10);
  EXPECT_EQ(options->GetWidth(), 256);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_EQ(options->ErrorDiffusion(), 90);
  TRecordingPanelBuilder builder;
  Pp01Mode().DeclareUI(builder, *options);
  // The calls are compared in order. 0x4001 has bits 0 and 14 set, the same two numbers that the
  // test pictures below pass as PaletteMode.
  EXPECT_EQ(builder.Calls, (std::vector<std::string>{"AddPositionControls(0x0)", "AddPaletteSeparator()",
                                                     "AddPaletteModeControls(0x4001)", "AddGrayPaletteCheckBox()",
                                                     "AddDitheringControls(0, 0)"}));
}

TEST(PP01Engine, PlanesOfPureColours) {
  // Pure red lights every bit of the plane at 0 alone; with the grey check box the entries become greys of
  // their luminances, but the file still stores the index of the chosen entry.
  for (bool gray : {false, true}) {
    SCOPED_TRACE(gray ? "gray" : "colour");
    TConversion c = ConvertWithMode(Pp01Mode(), FilledPicture(256, 256, 0xFFFF0000),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetUseAsGrayPalette(gray); });
    ASSERT_TRUE(c.Streams);
    EXPECT_EQ(c.Streams->GetExtension(0), "01s");
    const TBytes file = StreamBytes(c.Streams->GetStream(0));
    ASSERT_EQ(file.size(), size_t(Pp01FileSize));
    // Red is index 2, which has only value bit 1 set, so the other two planes stay zero.
    EXPECT_EQ(Plane(file, 0), TBytes(8192, 0xFF));
    EXPECT_EQ(Plane(file, 8192), TBytes(8192, 0));
    EXPECT_EQ(Plane(file, 16384), TBytes(8192, 0));
    TPxPalette256 &palette = c.Preview->Palette();
    ASSERT_EQ(palette.GetCount(), 8);
    for (int i = 0; i < 8; ++i) {
      const TPxStdRGBColor rgb = palette.GetStdRGB(i);
      // Black and white have equal components even without the check box, so entries 0 and 7 are
      // grey in both runs.
      EXPECT_EQ(rgb.R == rgb.G && rgb.G == rgb.B, gray || i == 0 || i == 7) << i;
    }
  }
  // "Black/white" stores values 0 and 7 only.
  TConversion bw = ConvertWithMode(Pp01Mode(), TestPattern(256, 256), [](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
  });
  const TBytes file = StreamBytes(bw.Streams->GetStream(0));
  // 0 and 7 have all three value bits equal, so the three planes must be identical.
  EXPECT_EQ(Plane(file, 0), Plane(file, 8192));
  EXPECT_EQ(Plane(file, 0), Plane(file, 16384));
  std::set<int32_t> values;
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x)
      values.insert(bw.Preview->GetPixel(x, y));
  // Equality with the set also demands that both values occur, so a preview of a single colour
  // would fail.
  EXPECT_EQ(values, (std::set<int32_t>{0, 7}));
  // Modes without PP01 colours.
  ExpectOSError(
      [] {
        ConvertWithMode(Pp01Mode(), TestPattern(256, 256),
                        [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::Gray); });
      },
      87u);
}

// Every file opens again with the preview's indices, and its palette unless the preview shows greys.
TEST(PP01Engine, WrittenFilesReopen) {
  struct Row {
    TPxPaletteMode Mode;
    bool Gray;
  } rows[] = {{TPxPaletteMode::Color, false}, {TPxPaletteMode::Color, true}, {TPxPaletteMode::BlackWhite, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << PxPaletteModeName(r.Mode) << (r.Gray ? " gray" : ""));
    TConversion c = ConvertWithMode(Pp01Mode(), TestPattern(256, 256), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(r.Mode);
      AOptions.SetUseAsGrayPalette(r.Gray);
    });
    std::string reader;
    std::unique_ptr<TPxBitmap> read =
        ReopenFirst("picture.01s", StreamBytes(c.Streams->GetStream(0)), ptRGB888, &reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(reader, "TPxPP01Engine");
    EXPECT_EQ(CompareIndices(*c.Preview, *read), "");
    // The file is three planes and no palette, so the reader can only supply the PP01 colours. A
    // grey preview therefore matches by index but not by colour.
    if (!r.Gray) {
      EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(c.Preview->Palette()));
    }
  }
}

TEST(PP01TestPictures, EveryModeConvertsEveryTestPicture) {
  const std::vector<std::vector<std::string>> settings = {
      {"PaletteMode=0"}, {"PaletteMode=14"}, {"PaletteMode=14", "UseAsGrayPalette=1"}};
  // A failure is labelled with the last option only, so UseAsGrayPalette has to stay last to tell
  // the third setting from the second.
  for (const auto &options : settings)
    for (const std::string &picture : TestPictureNames())
      EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("PP01", "256x256x3", options, picture), {{"01s", 24576}}), "")
          << options.back() << " " << picture;
}
