// The IBM PC preview modes: CGA palettes and backgrounds, the Auto search, the EGA and VGA palette modes,
// the panels, and that no mode writes a file.
#include "PxSavePlatformIBM.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformIBM.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Looks a mode up by its registered name, so the tests run on the same engine objects that the
// registry hands out and name no engine class.
const TPxDestEngineClass &Mode(std::string_view AName) {
  return RegisteredMode("IBM", AName);
}

// The order is part of the check: EveryModePreviewsOnly compares entry i with the name of registry
// mode i.
const char *const ModeNames[] = {"CGA 320x200x2", "CGA 640x200x1", "EGA 320x200x4", "EGA 640x200x4",
                                 "EGA 640x350x4", "VGA 320x200x8", "VGA 640x480x4"};

} // namespace

TEST(IBMPalettes, CgaTypesAndBackgrounds) {
  // From 8 on, an index here is one below the usual CGA colour number, because dark grey has no
  // entry: light blue is 8 instead of 9 and white is 14 instead of 15. Code that takes the index
  // for a colour number would be off by one.
  EXPECT_EQ(CgaBackgroundColors[8].Name, "Blue");
  EXPECT_EQ(CgaBackgroundColors[14].Name, "White");
  // Entry 0 of each palette is the background and entries 1 to 3 come from the type. The Low and
  // High variants share the hues at two intensities, for example 0xAA0000 against 0xFF5555. With
  // the white background, entries 0 and 3 are equal and both are kept.
  struct Row {
    TPxPaletteType Type;
    int32_t Background;
    std::vector<uint32_t> Colors;
  } rows[] = {
      {ptBackGreenRedYellowLow, 0, {0x000000, 0x00AA00, 0xAA0000, 0xAA5500}},
      {ptBackGreenRedYellowHigh, 6, {0xAA5500, 0x55FF55, 0xFF5555, 0xFFFF55}},
      {ptBackCyanMagentaWhiteLow, 8, {0x5555FF, 0x00AAAA, 0xAA00AA, 0xAAAAAA}},
      {ptBackCyanMagentaWhiteHigh, 14, {0xFFFFFF, 0x55FFFF, 0xFF55FF, 0xFFFFFF}},
      {ptBackCyanRedWhiteLow, 7, {0xAAAAAA, 0x00AAAA, 0xAA0000, 0xAAAAAA}},
      {ptBackCyanRedWhiteHigh, 1, {0x0000AA, 0x55FFFF, 0xFF5555, 0xFFFFFF}},
  };
  for (const Row &r : rows) {
    TPxPalette256 palette;
    FillCgaPalette(palette, r.Type, r.Background);
    EXPECT_EQ(PaletteQuads(palette), r.Colors) << int(r.Type);
  }
  TPxPalette256 palette;
  // The two refusals differ by code: 86 for a type that has no CGA palette, 87 for a background
  // past the last index, 14.
  EXPECT_EQ(OSErrorCodeOf([&] { FillCgaPalette(palette, ptColoredLinear, 0); }), 86u);
  EXPECT_EQ(OSErrorCodeOf([&] { FillCgaPalette(palette, ptBackCyanRedWhiteHigh, 15); }), 87u);
}

// The options' working palette follows the type and background; Auto leaves it empty.
TEST(IBMEngine, CgaOptions) {
  auto options = Mode("CGA 320x200x2").CreateOptions();
  EXPECT_EQ(options->GetWidth(), 320);
  EXPECT_EQ(options->PixelAspect(), 8);
  EXPECT_EQ(options->PaletteType(), ptAuto);
  EXPECT_EQ(options->ErrorDiffusion(), 90);
  EXPECT_EQ(options->GetPalette().GetCount(), 0);
  {
    // The update lives in its own block, so it has ended before the palette is read below.
    TPxOptionsUpdate update(*options);
    options->SetPaletteType(ptBackCyanMagentaWhiteLow);
    options->SetBorderColorIndex(8); // "Blue"
  }
  EXPECT_EQ(PaletteQuads(options->GetPalette()), (std::vector<uint32_t>{0x5555FF, 0x00AAAA, 0xAA00AA, 0xAAAAAA}));
  // Begin and end are called by hand here because the error comes out of EndUpdate, not out of the
  // setter. Thrown from the destructor of a guard, it would by default end the program instead of
  // reaching OSErrorCodeOf.
  options->BeginUpdate();
  options->SetPaletteType(ptColoredLinear);
  EXPECT_EQ(OSErrorCodeOf([&] { options->EndUpdate(); }), 86u);
}

// Auto tries 44, 46 and 48 on black: a black picture ties them all and 44 wins; a magenta one takes 46.  The
// options end with background 0 whatever was chosen.  Another type converts into its own palette.
TEST(IBMEngine, CgaAutoAndFixedTypes) {
  // Each picture is one flat colour that its palette holds exactly, so dithering has no error to
  // spread and one index must fill the preview. The cyan row also shows the order of the search:
  // 0x55FFFF is in both 46 and 48, and 46 wins because it is tried first.
  struct Row {
    uint32_t Color;
    TPxPaletteType Type;
    std::vector<uint32_t> Palette;
  } rows[] = {
      {0xFF000000, ptAuto, {0x000000, 0x55FF55, 0xFF5555, 0xFFFF55}},
      {0xFFFF55FF, ptAuto, {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}},
      {0xFF55FFFF, ptAuto, {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}},
      {0xFF00AAAA, ptBackCyanMagentaWhiteLow, {0x5555FF, 0x00AAAA, 0xAA00AA, 0xAAAAAA}},
  };
  for (const Row &r : rows) {
    // Background 8 is set for every row, so the Auto rows prove that the search replaces it and
    // the last row proves that a fixed type keeps it.
    TConversion c =
        ConvertWithMode(Mode("CGA 320x200x2"), FilledPicture(320, 200, r.Color), [&](TPxDestEngineOptions &AOptions) {
          AOptions.SetPaletteType(r.Type);
          AOptions.SetBorderColorIndex(8);
        });
    EXPECT_FALSE(c.Streams);
    EXPECT_EQ(PaletteQuads(c.Options->GetPalette()), r.Palette) << std::hex << r.Color;
    EXPECT_EQ(PaletteQuads(c.Preview->Palette()), r.Palette);
    if (r.Type == ptAuto) {
      EXPECT_EQ(c.Options->BorderColorIndex(), 0);
    }
    // The index is the colour's place in the row's palette: black is entry 0, magenta entry 2 of
    // 46, and both cyans entry 1, 0x55FFFF in 46 and 0x00AAAA in the fixed type.
    const int32_t expected = r.Type == ptAuto ? (r.Color == 0xFF000000 ? 0 : r.Color == 0xFFFF55FF ? 2 : 1) : 1;
    // A sample of 23 rows by 46 columns is enough for a flat picture. The step of 7 is odd, so x
    // still meets each of the eight positions within a byte.
    for (int32_t y = 0; y < 200; y += 9)
      for (int32_t x = 0; x < 320; x += 7)
        ASSERT_EQ(c.Preview->GetPixel(x, y), expected) << x << ", " << y;
  }
}

// No mode writes a file; every palette mode a panel offers converts, VGA "Custom" is not offered.
TEST(IBMEngine, EveryModePreviewsOnly) {
  // The calls are compared as a whole list, so their order counts as well as their arguments. EGA
  // 320x200x4 and EGA 640x200x4 have no entry: their panels are not compared, but their
  // conversions are still run.
  const std::map<std::string, std::vector<std::string>> panels = {
      {"CGA 320x200x2",
       {"AddDimensionControls(1)", "AddPositionControls(0x0)", "AddPaletteSeparator()",
        "AddCustomPaletteCombo([14 43 44 45 46 47 48], 14)", "AddCustomControl(TPxCgaBackgroundCombo)",
        "AddCustomControlValues(BorderColorIndex, 0, 14)", "AddResultPalette(4, 1, 1)", "AddDitheringControls(0, 0)"}},
      {"CGA 640x200x1", {"AddDimensionControls(1)", "AddPositionControls(0x403)", "AddDitheringControls(0, 0)"}},
      {"VGA 320x200x8",
       {"AddDimensionControls(1)", "AddPositionControls(0x500)", "AddPaletteSeparator()",
        "AddPaletteModeControls(0x4003)", "AddResultPalette(16, 16, 1)",
        "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)", "AddDitheringControls(0, 0)"}},
      {"VGA 640x480x4",
       {"AddDimensionControls(1)", "AddPositionControls(0x0)", "AddPaletteSeparator()",
        "AddPaletteModeControls(0x4003)", "AddResultPalette(16, 1, 1)",
        "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)", "AddDitheringControls(0, 0)"}},
      {"EGA 640x350x4",
       {"AddDimensionControls(1)", "AddPositionControls(0x410)", "AddPaletteSeparator()",
        "AddPaletteModeControls(0x104003)", "AddResultPalette(16, 1, 1)",
        "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)", "AddDitheringControls(0, 0)"}},
  };
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  const TPxDestSubTypes &modes = registry.GetSubTypes(registry.IndexOf("IBM"));
  // This must stop the test, since the loop indexes both the registry and ModeNames up to 6.
  ASSERT_EQ(modes.Count(), 7);
  for (int32_t i = 0; i < 7; ++i) {
    const std::string name = ModeNames[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(modes.GetModeName(i), name);
    const TPxDestEngineClass &engine = Mode(name);
    auto options = engine.CreateOptions();
    TRecordingPanelBuilder builder;
    engine.DeclareUI(builder, *options);
    if (panels.count(name)) {
      EXPECT_EQ(builder.Calls, panels.at(name));
    }
    // The palette modes to try are derived from the recorded panel. Without palette mode controls
    // only the default mode is converted; 0x4003 gives three modes and 0x104003 adds Custom. A
    // panel with another mask falls back to the default mode alone, so a new mask needs a branch
    // here.
    std::vector<TPxPaletteMode> offered = {options->PaletteMode()};
    for (const std::string &call : builder.Calls)
      if (call == "AddPaletteModeControls(0x104003)")
        offered = {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color, TPxPaletteMode::Custom};
      else if (call == "AddPaletteModeControls(0x4003)")
        offered = {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color};
    const int32_t width = options->GetWidth(), height = options->GetHeight();
    for (TPxPaletteMode mode : offered) {
      TConversion c = ConvertWithMode(engine, TestPattern(width, height),
                                      [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(mode); });
      EXPECT_FALSE(c.Streams) << PxPaletteModeName(mode);
      // The size checks below dereference the preview, so a null one has to end the test here.
      ASSERT_TRUE(c.Preview);
      EXPECT_EQ(c.Preview->Width(), width);
      EXPECT_EQ(c.Preview->Height(), height);
    }
  }
  // Leaving Custom off the panel is not the only barrier: setting it directly makes the conversion
  // fail with 87. The EGA case below does the same with Gray17.
  EXPECT_EQ(OSErrorCodeOf([] {
              ConvertWithMode(Mode("VGA 640x480x4"), TestPattern(640, 480),
                              [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::Custom); });
            }),
            87u);
  EXPECT_EQ(OSErrorCodeOf([] {
              ConvertWithMode(Mode("EGA 320x200x4"), TestPattern(320, 200),
                              [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::Gray17); });
            }),
            87u);
}

// EGA keeps 16 of the 64 cube colours; VGA 320 x 200 up to 256 of the 6-bit levels, 640 x 480 16; "Gray"
// uses greys only.
TEST(IBMEngine, EgaAndVgaColours) {
  struct Row {
    const char *Mode;
    TPxPaletteMode Palette;
    int32_t MaxColors;
    int32_t Levels; // the channel levels are multiples of 255 / (Levels - 1)
    bool Gray;
  } rows[] = {
      {"EGA 320x200x4", TPxPaletteMode::Color, 16, 4, false},   {"EGA 640x200x4", TPxPaletteMode::Gray, 16, 4, true},
      {"VGA 320x200x8", TPxPaletteMode::Color, 256, 64, false}, {"VGA 320x200x8", TPxPaletteMode::Gray, 256, 64, true},
      {"VGA 640x480x4", TPxPaletteMode::Color, 16, 64, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Mode << " " << PxPaletteModeName(r.Palette));
    // These options serve only to give the picture the mode's own size; the conversion's options
    // come back in c.
    auto options = Mode(r.Mode).CreateOptions();
    TConversion c = ConvertWithMode(Mode(r.Mode), TestPattern(options->GetWidth(), options->GetHeight()),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(r.Palette); });
    const std::vector<uint32_t> colors = PaletteQuads(c.Options->GetPalette());
    EXPECT_GT(colors.size(), 2u);
    EXPECT_LE(colors.size(), size_t(r.MaxColors));
    // Six bits allow only 64 greys, so more than 64 entries shows that the colour mode really uses
    // the larger palette. The Gray row cannot pass this bound and is left out.
    if (!r.Gray && r.MaxColors == 256) {
      EXPECT_GT(colors.size(), 64u);
    }
    for (uint32_t color : colors)
      for (int shift : {0, 8, 16}) {
        const uint32_t level = color >> shift & 0xFF;
        // Rounds the level to its nearest step, and the next line turns the step back into a
        // level; only a level on the grid survives both. With 4 levels, 85 gives step 1 and
        // returns as 85, while 100 also gives step 1 and fails. With 64 levels, 130 gives step 32
        // and returns as 130.
        const uint32_t step = (level * (r.Levels - 1) + 127) / 255;
        ASSERT_EQ(level, (step * 255 + (r.Levels - 1) / 2) / (r.Levels - 1)) << std::hex << color;
        if (r.Gray) {
          // Comparing each channel with the lowest one is enough to prove all three equal.
          ASSERT_EQ(level, color & 0xFF) << std::hex << color;
        }
      }
  }
}
