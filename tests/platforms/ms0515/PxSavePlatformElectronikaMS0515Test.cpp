/*
 * Checks the Elektronika MC 0515 writer from its parts up to whole files: the palette, the screen
 * memory, the candidate colour pairs of a cell, then conversions, the option panel and reopened
 * files. In the colour mode a screen is 16000 bytes in which a bitmap byte and an attribute byte
 * alternate, so the tests find attributes at odd offsets. Most conversions go through Convert and
 * many share one test picture. The one test that changes the global processor count sets it back
 * to 0 afterwards.
 */
#include "PxSavePlatformElectronikaMS0515.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPlatformElectronikaMS0515.h"
#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

constexpr const char *Platform = "Elektronika MC 0515";

// A conversion of the platform's mode AMode with its default options changed by AEdit.
TConversion Convert(std::string_view AMode, const TBitmap32 &APicture,
                    const std::function<void(TPxDestEngineOptions &)> &AEdit = {}) {
  // Finds the mode in the registry under the platform's name, so the tests use the engines as
  // registered and not ones they build themselves.
  return ConvertWithMode(RegisteredMode(Platform, AMode), APicture, AEdit);
}

TEST(Ms0515Palette, DarkAndBrightColours) {
  auto palette = std::make_unique<TPxPalette256>();
  // Entries 0-7 are the dark colours at level BC and 8-15 the bright ones at FF. Entry 14 = 8 + 6
  // has the red and green bits and is bright yellow; entry 8, bright black, is still 000000.
  FillMs0515Palette(*palette);
  ASSERT_EQ(palette->GetCount(), 16);
  // Bit 0 blue, bit 1 red, bit 2 green.
  EXPECT_EQ(palette->GetRGBQuad(1), 0x0000BCu);
  EXPECT_EQ(palette->GetRGBQuad(2), 0xBC0000u);
  EXPECT_EQ(palette->GetRGBQuad(4), 0x00BC00u);
  EXPECT_EQ(palette->GetRGBQuad(7), 0xBCBCBCu);
  EXPECT_EQ(palette->GetRGBQuad(8), 0x000000u);
  EXPECT_EQ(palette->GetRGBQuad(14), 0xFFFF00u);
}

// Bitmap and attribute bytes alternate along a line; the leftmost pixel is bit 7; a mirrored row addresses
// pixel 319 - x and attribute column 39 - c.  Every byte starts as 0x47.
TEST(Ms0515Screen, PairsBitsAndMirroredColumns) {
  // Filled with 0 first, so the 16000 bytes of 47 counted below must have been written by the
  // constructor.
  std::vector<uint8_t> file(16000, 0);
  TPxMS0515Screen screen(file.data());
  EXPECT_EQ(std::count(file.begin(), file.end(), 0x47), 16000);
  screen.SetPixel(9, 1, 0);
  // Pixel 9 lies in column 1, whose bitmap byte is 2 x 1 behind the line start at 80. It is the
  // second pixel from the left there, bit 6, so 47 becomes 07.
  EXPECT_EQ(file[80 + 2], 0x47 & ~0x40);
  screen.SetAttr(3, 2, 0x12);
  EXPECT_EQ(file[160 + 7], 0x12);
  screen.SetMirror(true);
  // Mirroring turns column 0 into 39, whose attribute is byte 79 of the line. Pixels and
  // attributes have to be mirrored together, or a cell would get its neighbour's colours.
  screen.SetAttr(0, 0, 0x21);
  EXPECT_EQ(file[2 * 39 + 1], 0x21) << "column 39 - 0";
  screen.SetAttr(39, 0, 0x22);
  EXPECT_EQ(file[1], 0x22);
  EXPECT_EQ(screen.GetAttr(0, 0), 0x21);
  screen.SetPixel(0, 0, 0);
  EXPECT_EQ(file[78], 0x46) << "pixel 319 is bit 0 of column 39";
  EXPECT_EQ(screen.GetPixel(0, 0), 0);
  EXPECT_EQ(TPxMS0515Screen::GetSize(), 16000);
}

// The candidate cells: dark colours with usage 0, 1, 2, bright with 0 and 3, never both in one cell; one
// colour cells with V1 only.
TEST(Ms0515Cells, CandidateListsPerUsageAndMethod) {
  auto palette = std::make_unique<TPxPalette256>();
  FillMs0515Palette(*palette);
  // Eight colours make 28 unordered pairs of two different ones, and V1 adds 8 cells of a single
  // colour, so 36. With dark and bright together both numbers double, to 56 and 16 + 56 = 72.
  const struct {
    TPxColorUsage Usage;
    int32_t V1, V2;
  } rows[] = {{TPxColorUsage::DarkAndBright, 16 + 56, 56},
              {TPxColorUsage::DarkOnly, 8 + 28, 28},
              {TPxColorUsage::DarkOnlyForceBright, 8 + 28, 28},
              {TPxColorUsage::BrightOnly, 8 + 28, 28}};
  for (const auto &row : rows)
    for (bool v2 : {false, true}) {
      TPxZxSpectrumColorPaletteList list(row.Usage, *palette, v2);
      EXPECT_EQ(list.Count(), v2 ? row.V2 : row.V1) << int(row.Usage) << (v2 ? " V2" : " V1");
      for (int32_t i = 0; i < list.Count(); ++i) {
        const auto &cell = static_cast<const TPxCellPaperIncPalette &>(list.GetPalette(i));
        // An attribute has one bright bit for both of its colours, so a pair that mixes indices
        // below 8 with indices above 7 could not be stored.
        EXPECT_EQ(cell.Index1 > 7, cell.Index2 > 7) << "dark and bright in one cell";
        if (v2) {
          EXPECT_NE(cell.Index1, cell.Index2) << "V2 has no one-colour cell";
        }
        if (row.Usage == TPxColorUsage::BrightOnly) {
          EXPECT_GT(cell.Index1, 7);
        } else if (row.Usage != TPxColorUsage::DarkAndBright) {
          // Includes DarkOnlyForceBright: its candidates are dark ones, and the bright bit that
          // the written files show is added outside this list.
          EXPECT_LT(cell.Index1, 8);
        }
      }
    }
  TPxZxSpectrumGrayPaletteList grayV1(TPxColorUsage::DarkAndBright, *palette, false);
  TPxZxSpectrumGrayPaletteList grayV2(TPxColorUsage::DarkAndBright, *palette, true);
  EXPECT_EQ(grayV1.Count(), 5);
  EXPECT_EQ(grayV2.Count(), 2);
}

// Built at the first call and then shared by the tests of the 320-pixel mode. It is const, so no
// test can change what another one converts.
const TBitmap32 &Detail() {
  static const TBitmap32 picture = TestPattern(320, 200);
  return picture;
}

// Bit 6 of every attribute by colour usage, in colour and in grey: "Bright only" and "force set bright bit"
// set it everywhere, "Dark only" nowhere; the preview uses the colours the attributes name.
TEST(Ms0515Modes, BrightBitPerColourUsage) {
  const struct {
    TPxColorUsage Usage;
    TPxPaletteMode Mode;
    int Bright; // 1 every attribute, 0 none, -1 some of each
  } rows[] = {{TPxColorUsage::DarkAndBright, TPxPaletteMode::Color, -1},
              {TPxColorUsage::DarkOnly, TPxPaletteMode::Color, 0},
              {TPxColorUsage::DarkOnlyForceBright, TPxPaletteMode::Color, 1},
              {TPxColorUsage::BrightOnly, TPxPaletteMode::Color, 1},
              {TPxColorUsage::DarkOnlyForceBright, TPxPaletteMode::Gray, 1}};
  for (const auto &row : rows) {
    TConversion c = Convert("320x200x4", Detail(), [&](TPxDestEngineOptions &o) {
      o.SetColorUsage(row.Usage);
      o.SetPaletteMode(row.Mode);
    });
    const std::vector<uint8_t> file = StreamBytes(*c.Streams, "scr");
    int32_t bright = 0;
    // Attributes are the odd bytes, one for each 8 x 1 cell: 40 columns x 200 lines = 8000, the
    // count expected when all are bright.
    for (int32_t i = 1; i < 16000; i += 2) {
      bright += (file[i] & 0x40) != 0;
      EXPECT_EQ(file[i] & 0x80, 0);
    }
    const std::string what = std::to_string(int(row.Usage)) + ", mode " + std::to_string(int(row.Mode));
    if (row.Bright == 1)
      EXPECT_EQ(bright, 8000) << what;
    else if (row.Bright == 0)
      EXPECT_EQ(bright, 0) << what;
    else
      EXPECT_TRUE(bright > 0 && bright < 8000) << what;
    // When dark and bright cells are mixed there is no single answer for a pixel, so the preview
    // is checked for the uniform rows only.
    if (row.Bright < 0)
      continue;
    // Indices above 7 are the bright colours. The preview must follow the forced bit too, or it
    // would show darker colours than the file.
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x)
        ASSERT_EQ(c.Preview->GetPixel(x, y) > 7, row.Bright == 1) << what << " at " << x << ", " << y;
  }
}

// Cell method V2 never gives a cell two equal colours; V1 may.  One and two processors write the same.
TEST(Ms0515Modes, NoEqualPairUnderV2AndTheSameFileOnTwoProcessors) {
  std::vector<uint8_t> files[2];
  for (int32_t i = 0; i < 2; ++i) {
    // The first run uses one processor and the second two; the files must not depend on how the
    // work was divided.
    SetProcessorCount(i + 1);
    TConversion c = Convert("320x200x4", Detail(), [](TPxDestEngineOptions &o) { o.SetCellMethod(TPxCellMethod::V2); });
    files[i] = StreamBytes(*c.Streams, "scr");
  }
  SetProcessorCount(0);
  EXPECT_EQ(files[0], files[1]);
  // Bits 0-2 and 3-5 are the two colours of a cell. Comparing them without bit 6 is enough, as
  // that bit applies to both.
  for (int32_t i = 1; i < 16000; i += 2)
    ASSERT_NE(files[0][i] & 7, (files[0][i] >> 3) & 7) << "attribute " << i;
}

// "Black/white" writes the bitmap alone: a white picture is all FF 47 pairs.
TEST(Ms0515Modes, BlackAndWhiteKeepsTheBlankAttributes) {
  TConversion c = Convert("320x200x4", FilledPicture(320, 200, 0xFF000000u | 0xFFFFFF),
                          [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::BlackWhite); });
  const std::vector<uint8_t> file = StreamBytes(*c.Streams, "scr");
  ASSERT_EQ(file.size(), 16000u);
  for (int32_t i = 0; i < 16000; i += 2) {
    ASSERT_EQ(file[i], 0xFF) << i;
    // 47 has bit 6 set, set pixels in colour 7 and clear pixels in colour 0. That is bright white
    // on black, so the FF beside it shows as white.
    ASSERT_EQ(file[i + 1], 0x47) << i;
  }
  EXPECT_EQ(OSErrorCodeOf([] {
              Convert("320x200x4", Detail(), [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Custom); });
            }),
            87u);
}

TEST(Ms0515Panel, RelatedControls) {
  const TPxDestEngineClass &engine = *PxDestEngineRegistry().FindEngine(Platform, "320x200x4");
  auto options = engine.CreateOptions();
  // A cell is one attribute's reach: eight pixels wide and a single line high.
  EXPECT_EQ(options->GetCellWidth(), 8);
  EXPECT_EQ(options->GetCellHeight(), 1);
  EXPECT_FALSE(options->LimitErrorInsideBlock());
  EXPECT_EQ(options->DitherMethod(), TPxDitherMethod::JarvisJudiceNinke);
  TRecordingPanelBuilder builder;
  engine.DeclareUI(builder, *options);
  EXPECT_EQ(builder.Calls, (std::vector<std::string>{"AddPositionControls(0x0)", "AddPaletteSeparator()",
                                                     "AddPaletteModeControls(0x4003)", "AddColorUsageControls(1)",
                                                     "AddDitheringControls(1, 1)"}));
  // Stands in for the panel and claims to have each control, so that the engine has no reason to
  // skip one. Only the enabled states are recorded; visibility and alerts are ignored.
  struct TControls : IPxPanelControls {
    std::map<TPxPanelControl, bool> Enabled;
    bool HasControl(TPxPanelControl) const override { return true; }
    void SetControlEnabled(TPxPanelControl AControl, bool AEnabled) override { Enabled[AControl] = AEnabled; }
    void SetControlVisible(TPxPanelControl, bool) override {}
    void SetControlAlert(TPxPanelControl, bool) override {}
  };
  // Grey still works in cells, so the error limits stay available while the colour usage does not.
  // Black and white writes no attributes, and both are switched off.
  const struct {
    TPxPaletteMode Mode;
    bool Usage, Limits;
  } rows[] = {{TPxPaletteMode::BlackWhite, false, false},
              {TPxPaletteMode::Gray, false, true},
              {TPxPaletteMode::Color, true, true}};
  for (const auto &row : rows) {
    options->SetPaletteMode(row.Mode);
    // A new recorder for each row, so that no state from the previous palette mode remains.
    TControls controls;
    engine.UpdateControlStates(controls, *options);
    EXPECT_EQ(controls.Enabled[TPxPanelControl::ColorUsageCombo], row.Usage) << int(row.Mode);
    EXPECT_EQ(controls.Enabled[TPxPanelControl::LimitErrorInsideBlockCheckBox], row.Limits) << int(row.Mode);
    EXPECT_EQ(controls.Enabled[TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox], row.Limits) << int(row.Mode);
  }
}

TEST(Ms0515RoundTrip, EveryModeOpensWithThePreviewedPicture) {
  const TBitmap32 wide = TestPattern(640, 200);
  // An empty Set converts with the defaults. Indices is false where the reader's values differ
  // from the preview's: a preview of values 0 and 1 comes back as 8 and 15 and can match in colour
  // only.
  const struct {
    const char *Mode;
    std::function<void(TPxDestEngineOptions &)> Set;
    const char *Reader;
    bool Indices;
  } cases[] = {
      {"320x200x4", {}, "TPxMS0515Engine", true},
      {"320x200x4", [](TPxDestEngineOptions &o) { o.SetCellMethod(TPxCellMethod::V2); }, "TPxMS0515Engine", true},
      {"320x200x4", [](TPxDestEngineOptions &o) { o.SetColorUsage(TPxColorUsage::DarkOnlyForceBright); },
       "TPxMS0515Engine", true},
      {"320x200x4", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Gray); }, "TPxMS0515Engine", true},
      // A plain black-and-white preview; the file shows entries 15 and 8 (white and black) of the colours.
      {"320x200x4", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::BlackWhite); }, "TPxMS0515Engine",
       false},
      {"640x200x1", {}, "TPxMS0515BWEngine", true},
  };
  for (const auto &row : cases) {
    // The first digit of the mode's name selects the picture, so that each mode gets one of its
    // own native width.
    TConversion c = Convert(row.Mode, row.Mode[0] == '6' ? wide : Detail(), row.Set);
    // The reader has to be named because the length of 16000 bytes fits both the colour and the
    // black-and-white reading; the first reader offered would be wrong for the 640-pixel mode.
    std::unique_ptr<TPxBitmap> read =
        ReopenWith("picture.scr", StreamBytes(*c.Streams, "scr"), row.Reader, c.Options->PaletteType());
    ASSERT_TRUE(read) << row.Mode;
    EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true, .Values = row.Indices}), "") << row.Mode;
  }
}

TEST(Ms0515TestPictures, FileSizesOfEveryMode) {
  // No setting may change the size: 640 / 8 bitmap bytes or 40 pairs make 80 bytes per line, and
  // 80 x 200 = 16000.
  const std::vector<std::vector<std::string>> settings = {{}, {"PaletteMode=0"}, {"PaletteMode=1", "CellMethod=1"}};
  for (const char *mode : {"320x200x4", "640x200x1"})
    for (size_t s = 0; s < settings.size(); ++s)
      EXPECT_EQ(CheckNativeFiles(ConvertTestPicture(Platform, mode, settings[s], "fruits.jpg"), {{"scr", 16000}}), "")
          << mode << ", settings " << s;
}

} // namespace
