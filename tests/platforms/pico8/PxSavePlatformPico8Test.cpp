// The Pico-8 palette and the preview-only "128x128x4" engine.
#include "PxSavePlatformPico8.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPlatformPico8.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const TPxDestEngineClass &Pico8Mode() {
  return RegisteredMode("Pico-8", "128x128x4");
}

// Collects the distinct pixel indices, not the colours. The preview test uses the result twice: as
// a subset of the allowed indices and, by its size, to see that all of them occur.
std::set<int32_t> Values(const TPxBitmap &ABitmap) {
  std::set<int32_t> values;
  for (int32_t y = 0; y < ABitmap.Height(); ++y)
    for (int32_t x = 0; x < ABitmap.Width(); ++x)
      values.insert(ABitmap.GetPixel(x, y));
  return values;
}

// The position in this list is the index seen in previews, so the order matters: the greys of the
// test below are entries 0, 5, 6 and 7.
const std::vector<uint32_t> Pico8Colors = {0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F,
                                           0xC2C3C7, 0xFFF1E8, 0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436,
                                           0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA};

} // namespace

TEST(Pico8Palette, ColoursAndGrays) {
  TPxPalette256 palette;
  // A stray entry shows that filling replaces the contents: appending would leave 17 entries. The
  // grey fill then runs over the 16 colours and must leave just four.
  palette.AddRGB(1, 2, 3);
  FillPico8Palette(palette);
  EXPECT_EQ(PaletteQuads(palette), Pico8Colors);
  FillPico8Grays(palette);
  EXPECT_EQ(PaletteQuads(palette), (std::vector<uint32_t>{0x000000, 0x5F574F, 0xC2C3C7, 0xFFF1E8}));
}

TEST(Pico8Engine, OptionsAndPanel) {
  auto options = Pico8Mode().CreateOptions();
  EXPECT_EQ(options->GetWidth(), 128);
  EXPECT_EQ(options->GetHeight(), 128);
  // The size is fixed, so the new width must be ignored.
  options->SetWidth(64);
  EXPECT_EQ(options->GetWidth(), 128);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_EQ(options->ErrorDiffusion(), 90);
  TRecordingPanelBuilder builder;
  Pico8Mode().DeclareUI(builder, *options);
  EXPECT_EQ(builder.Calls, (std::vector<std::string>{"AddPositionControls(0x0)", "AddPaletteSeparator()",
                                                     "AddPaletteModeControls(0x4003)", "AddDitheringControls(0, 0)"}));
}

// Every mode gives a preview in the 16 colours and no file.  "Gray" matches the four greys by luminance
// and shows them as their console colours; "Black/white" uses colours 0 and 7.
TEST(Pico8Engine, PreviewsInTheConsoleColours) {
  struct Row {
    TPxPaletteMode Mode;
    std::set<int32_t> Allowed;
  } rows[] = {{TPxPaletteMode::BlackWhite, {0, 7}},
              {TPxPaletteMode::Gray, {0, 5, 6, 7}},
              {TPxPaletteMode::Color, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(PxPaletteModeName(r.Mode)));
    TConversion c = ConvertWithMode(Pico8Mode(), TestPattern(128, 128),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(r.Mode); });
    // Without streams the preview is the only result, so everything below is checked on it.
    EXPECT_FALSE(c.Streams);
    ASSERT_TRUE(c.Preview);
    EXPECT_EQ(c.Preview->BitsPerPixel(), 4);
    // The palette stays complete in every mode, so grey pixels must be stored as 0, 5, 6 and 7 and
    // not as 0 to 3, their places in the grey palette.
    EXPECT_EQ(PaletteQuads(c.Preview->Palette()), Pico8Colors);
    const std::set<int32_t> values = Values(*c.Preview);
    // std::includes needs both ranges sorted, which std::set provides.
    EXPECT_TRUE(std::includes(r.Allowed.begin(), r.Allowed.end(), values.begin(), values.end()));
    // Together with the subset check, equal sizes mean that each allowed colour is used; a grey
    // preview of just black and white would pass the line above and fail here.
    EXPECT_EQ(values.size(), r.Allowed.size());
    EXPECT_EQ(c.Options->UseAsGrayPalette(), r.Mode == TPxPaletteMode::Gray);
  }
  // The unsupported mode is set without a check here; the error 87 has to come out of the whole
  // conversion.
  ExpectOSError(
      [] {
        ConvertWithMode(Pico8Mode(), TestPattern(128, 128),
                        [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::Colors8); });
      },
      87u);
}

// The lightness and saturation fixes are applied once, by the engine, and cleared in its copy of the
// options.
TEST(Pico8Engine, FixesAppliedOnce) {
  const TBitmap32 picture = TestPattern(128, 128);
  TConversion c = ConvertWithMode(Pico8Mode(), picture, [](TPxDestEngineOptions &AOptions) {
    AOptions.SetLightnessFix(40);
    AOptions.SetSaturationFix(-30);
  });
  // The zeros also matter to the reference below, which is converted with these same options:
  // fixes left in them could be applied a second time.
  EXPECT_EQ(c.Options->LightnessFix(), 0);
  EXPECT_EQ(c.Options->SaturationFix(), 0);
  // The reference starts from the untouched picture and gets the fixes by hand, once. If the
  // engine skipped or doubled them, its indices would differ.
  TPxImage image(picture);
  image.ApplyLightnessSaturation(40, -30);
  TPxPalette256 colors;
  FillPico8Palette(colors);
  std::unique_ptr<TPxBitmap> expected = image.ConvertToPalette(nullptr, *c.Options, nullptr, &colors, nullptr);
  EXPECT_EQ(CompareIndices(*expected, *c.Preview), "");
}

TEST(Pico8TestPictures, EveryModeMakesOnlyThePreview) {
  // The same three palette modes as in the preview test, given as option text. The empty list
  // expects no native file at all, and any text that CheckNativeFiles returns is a failure.
  for (const char *mode : {"0", "1", "14"})
    for (const std::string &picture : TestPictureNames())
      EXPECT_EQ(CheckNativeFiles(
                    ConvertTestPicture("Pico-8", "128x128x4", {std::string("PaletteMode=") + mode}, picture), {}),
                "")
          << mode << " " << picture;
}
