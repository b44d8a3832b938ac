// The Specialist palettes, screen layout, cell candidates and the "384x256" and "384x256 MX" engines; the
// ".sps" file reopened; every mode through the developer tool.
#include "PxSavePlatformSpecialist.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformSpecialist.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Tests the writer from the bottom up: palettes, pixel addressing and cell candidates on their own
// first, then whole conversions through engines looked up by mode name. A conversion test edits
// the options in a callback, then inspects the streams and the preview that come back. Black/white
// output also goes through the reader, so both sides must agree on the layout, while the colour
// modes can be judged by their preview alone. Palette order matters throughout, because candidates
// and preview pixels are palette indices.
const TPxDestEngineClass &Mode(std::string_view AName) {
  return RegisteredMode("Specialist", AName);
}

} // namespace

TEST(SpecialistPalettes, EveryMode) {
  struct Row {
    TPxPaletteMode Mode;
    std::vector<uint32_t> Colors;
  } rows[] = {
      {TPxPaletteMode::BlackWhite, {0x000000, 0xFFFFFF}},
      {TPxPaletteMode::Gray, {0xC0C0C0, 0x000000, 0xFFFFFF, 0x808080}},
      {TPxPaletteMode::Colors5, {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x000000}},
      {TPxPaletteMode::Colors8, {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000}},
      {TPxPaletteMode::Color,
       {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x000000, 0xFFFFFF, 0xFFFF80, 0x80FFFF,
        0x80FF80, 0xFF80FF, 0xFF8080, 0x8080FF, 0x808080}},
  };
  // One palette serves all rows, so colours left from the previous mode would show up as extra
  // entries, just like the added (1, 2, 3).
  TPxPalette256 palette;
  for (const Row &r : rows) {
    palette.AddRGB(1, 2, 3); // cleared first
    FillSpecialistPalette(r.Mode, palette);
    EXPECT_EQ(PaletteQuads(palette), r.Colors) << PxPaletteModeName(r.Mode);
  }
  // A palette mode without a Specialist table must raise error 87 instead of returning with some
  // palette.
  ExpectOSError([&] { FillSpecialistPalette(TPxPaletteMode::RGB, palette); }, 87u);
}

// Column-major: pixel (x, y) is bit 7 - x mod 8 of byte (x div 8) * 256 + y.
TEST(SpecialistScreen, CornerPixels) {
  struct Row {
    int32_t X, Y;
    // Mirroring replaces x by 383 - x before the address is formed. Pixel (9, 3) becomes x = 374 =
    // 46 * 8 + 6, which is bit 1 of byte 46 * 256 + 3, hence mask 0x02.
    bool Mirror;
    int32_t Byte;
    uint8_t Mask;
  } rows[] = {
      {0, 0, false, 0, 0x80},         {383, 0, false, 47 * 256, 0x01},  {0, 255, false, 255, 0x80},
      {383, 255, false, 12287, 0x01}, {9, 3, false, 259, 0x40},         {0, 0, true, 47 * 256, 0x01},
      {383, 255, true, 255, 0x80},    {9, 3, true, 46 * 256 + 3, 0x02},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> memory(SpecialistScreenSize, 0);
    TPxSpecialistBWScreen screen(memory.data());
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, r.Y, 1);
    // Reading must apply the same mirroring as writing, or this would look at the opposite edge.
    EXPECT_EQ(screen.GetPixel(r.X, r.Y), 1);
    std::vector<uint8_t> expected(SpecialistScreenSize, 0);
    expected[r.Byte] = r.Mask;
    // The whole memory is compared, so a write that also touches a neighbouring byte or bit fails.
    EXPECT_EQ(memory, expected) << r.X << ", " << r.Y << (r.Mirror ? " mirrored" : "");
    screen.SetPixel(r.X, r.Y, 0);
    EXPECT_EQ(memory, std::vector<uint8_t>(SpecialistScreenSize, 0));
  }
}

// V1 lists the single colours as well as the pairs, V2 only the pairs where free pairing is
// allowed: 4 grays give 4 + 6 = 10 or 6, 16 colours give 16 + 120 = 136 or 120. With 5 or 8
// colours the first index is fixed to black (4 or 7) and the second runs over the palette, so the
// method changes nothing.
TEST(SpecialistCells, CandidatesPerModeAndMethod) {
  struct Row {
    TPxPaletteMode Mode;
    TPxCellMethod Method;
    int32_t Count;
    std::pair<int32_t, int32_t> First, Last;
  } rows[] = {
      {TPxPaletteMode::Gray, TPxCellMethod::V1, 10, {0, 0}, {2, 3}},
      {TPxPaletteMode::Gray, TPxCellMethod::V2, 6, {0, 1}, {2, 3}},
      {TPxPaletteMode::Colors5, TPxCellMethod::V1, 5, {4, 0}, {4, 4}},
      {TPxPaletteMode::Colors5, TPxCellMethod::V2, 5, {4, 0}, {4, 4}},
      {TPxPaletteMode::Colors8, TPxCellMethod::V1, 8, {7, 0}, {7, 7}},
      {TPxPaletteMode::Colors8, TPxCellMethod::V2, 8, {7, 0}, {7, 7}},
      {TPxPaletteMode::Color, TPxCellMethod::V1, 136, {0, 0}, {14, 15}},
      {TPxPaletteMode::Color, TPxCellMethod::V2, 120, {0, 1}, {14, 15}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << PxPaletteModeName(r.Mode) << " V" << int(r.Method) + 1);
    TPxPalette256 palette;
    FillSpecialistPalette(r.Mode, palette);
    TPxSpecialistColorPaletteList list(r.Mode, palette, r.Method);
    ASSERT_EQ(list.Count(), r.Count);
    const auto pair = [&](int32_t AIndex) {
      // The cast is unchecked and relies on the list holding TPxCellPaperIncPalette entries.
      const auto &cell = static_cast<const TPxCellPaperIncPalette &>(list.GetPalette(AIndex));
      return std::pair{cell.Index1, cell.Index2};
    };
    EXPECT_EQ(pair(0), r.First);
    EXPECT_EQ(pair(r.Count - 1), r.Last);
    std::set<std::pair<int32_t, int32_t>> distinct;
    for (int32_t i = 0; i < r.Count; ++i)
      distinct.insert(pair(i));
    // The set drops repeats, so its size equals the count only if no index pair occurs twice.
    EXPECT_EQ(distinct.size(), size_t(r.Count));
  }
  TPxPalette256 palette;
  FillSpecialistPalette(TPxPaletteMode::Colors8, palette);
  // The palette passed here is a usable one of 8 colours; it is the black/white mode, which has no
  // cell colours to choose, that must be refused.
  EXPECT_THROW(TPxSpecialistColorPaletteList(TPxPaletteMode::BlackWhite, palette, TPxCellMethod::V1), EOSError);
}

TEST(SpecialistEngines, OptionsPanelsAndControlStates) {
  struct Row {
    std::string_view Mode;
    TPxPaletteMode Default;
    // The number is a bit mask of the palette modes offered. 0xC1 has bits 0, 6 and 7 set and
    // 0x4002 bits 1 and 14, the same numbers the test picture run passes as PaletteMode for these
    // two engines.
    const char *ModeControls;
    TPxPaletteMode First, Other;
  } rows[] = {
      {"384x256", TPxPaletteMode::Colors8, "AddPaletteModeControls(0xC1)", TPxPaletteMode::BlackWhite,
       TPxPaletteMode::Colors5},
      {"384x256 MX", TPxPaletteMode::Color, "AddPaletteModeControls(0x4002)", TPxPaletteMode::Gray,
       TPxPaletteMode::Color},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.Mode));
    auto options = Mode(r.Mode).CreateOptions();
    EXPECT_EQ(options->GetWidth(), 384);
    EXPECT_EQ(options->GetHeight(), 256);
    // The screen size is fixed, so a width set from outside must have no effect.
    options->SetWidth(100);
    EXPECT_EQ(options->GetWidth(), 384);
    EXPECT_EQ(options->GetCellWidth(), 8);
    EXPECT_EQ(options->GetCellHeight(), 1);
    EXPECT_EQ(options->PixelAspect(), 9);
    EXPECT_EQ(options->PaletteMode(), r.Default);
    EXPECT_FALSE(options->LimitErrorInsideBlock());
    EXPECT_FALSE(options->LimitErrorAtBlockBoundary());
    EXPECT_EQ(options->DitherMethod(), TPxDitherMethod::JarvisJudiceNinke);
    EXPECT_EQ(options->ErrorDiffusion(), 90);
    TPxPalette256 expected;
    FillSpecialistPalette(r.Default, expected);
    // The palette has to match the default mode straight after creation, before any setter has
    // been called.
    EXPECT_EQ(PaletteQuads(options->GetPalette()), PaletteQuads(expected));
    TRecordingPanelBuilder builder;
    Mode(r.Mode).DeclareUI(builder, *options);
    // Comparing the full call list pins the order of the panel groups as well as their arguments.
    EXPECT_EQ(builder.Calls,
              (std::vector<std::string>{"AddPositionControls(0x600)", "AddPaletteSeparator()", r.ModeControls,
                                        "AddResultPalette(16, 1, 1)", "AddDitheringControls(1, 1)"}));
    // The block limits are offered off the combo's first item, and not without diffusion.
    for (auto [mode, dither, enabled] : {std::tuple{r.First, TPxDitherMethod::FloydSteinberg, false},
                                         std::tuple{r.Other, TPxDitherMethod::FloydSteinberg, true},
                                         std::tuple{r.Other, TPxDitherMethod::None, false}}) {
      {
        // The inner block destroys the update object before UpdateControlStates reads the options,
        // so both changes are complete by then.
        TPxOptionsUpdate update(*options);
        options->SetPaletteMode(mode);
        options->SetDitherMethod(dither);
      }
      TBlockLimitBoxes boxes;
      Mode(r.Mode).UpdateControlStates(boxes, *options);
      EXPECT_EQ(boxes.Inside, enabled) << PxPaletteModeName(mode);
      EXPECT_EQ(boxes.Boundary, enabled) << PxPaletteModeName(mode);
    }
  }
}

TEST(SpecialistEngines, BlackWhiteScreenFile) {
  const auto blackWhite = [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite); };
  // White must give set bits and black clear ones. A uniform picture proves only this polarity;
  // the pattern reopened below also tests where each pixel goes.
  for (auto [colour, fill] : {std::pair{0xFFFFFFFFu, uint8_t(0xFF)}, std::pair{0xFF000000u, uint8_t(0)}}) {
    TConversion c = ConvertWithMode(Mode("384x256"), FilledPicture(384, 256, colour), blackWhite);
    ASSERT_TRUE(c.Streams);
    ASSERT_EQ(c.Streams->Count(), 1);
    EXPECT_EQ(c.Streams->GetExtension(0), "sps");
    EXPECT_EQ(StreamBytes(c.Streams->GetStream(0)), std::vector<uint8_t>(SpecialistScreenSize, fill));
  }
  // The file opens again with the preview's colours (the preview is a plain 1-bit picture).
  TConversion c = ConvertWithMode(Mode("384x256"), TestPattern(384, 256), blackWhite);
  std::string reader;
  // The name supplies the extension for recognition, and the reader's class name is returned to
  // show which one took the file.
  std::unique_ptr<TPxBitmap> read = ReopenFirst("picture.sps", StreamBytes(c.Streams->GetStream(0)), ptRGB888, &reader);
  ASSERT_TRUE(read);
  EXPECT_EQ(reader, "TPxSpecialistEngine");
  EXPECT_EQ(CompareColors(*c.Preview, *read), "");
}

// The colour modes leave only the preview; "5 colors" and "8 colors" cells show black and one colour.
TEST(SpecialistEngines, ColourModesArePreviewsOnly) {
  struct Row {
    std::string_view Mode;
    TPxPaletteMode PaletteMode;
    // Palette index of black, which a two-colour cell must contain, or -1 where two colours may be
    // paired freely.
    int32_t Black;
  } rows[] = {{"384x256", TPxPaletteMode::Colors5, 4},
              {"384x256", TPxPaletteMode::Colors8, 7},
              {"384x256 MX", TPxPaletteMode::Gray, -1},
              {"384x256 MX", TPxPaletteMode::Color, -1}};
  for (const Row &r : rows)
    for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
      SCOPED_TRACE(testing::Message() << PxPaletteModeName(r.PaletteMode) << " V" << int(method) + 1);
      TConversion c = ConvertWithMode(Mode(r.Mode), TestPattern(384, 256), [&](TPxDestEngineOptions &AOptions) {
        AOptions.SetPaletteMode(r.PaletteMode);
        AOptions.SetCellMethod(method);
      });
      // No file; the mode that writes one in "Black/white" says so.
      EXPECT_EQ(c.Streams ? c.Streams->Count() : 0, 0);
      EXPECT_EQ(PxLeftOutText(c.Streams.get()),
                std::string(r.Mode) == "384x256" ? "the .sps file is written only in the palette mode \"Black/white\""
                                                 : "");
      ASSERT_TRUE(c.Preview);
      // Four bits per pixel hold up to 16 palette indices, enough for the largest of these
      // palettes.
      EXPECT_EQ(c.Preview->BitsPerPixel(), 4);
      EXPECT_EQ(PaletteQuads(c.Preview->Palette()), PaletteQuads(c.Options->GetPalette()));
      EXPECT_EQ(c.Options->UseAsGrayPalette(), r.PaletteMode == TPxPaletteMode::Gray);
      std::set<int32_t> used;
      for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 384; x += 8) {
          std::set<int32_t> cell;
          for (int32_t i = 0; i < 8; ++i)
            cell.insert(c.Preview->GetPixel(x + i, y));
          // ASSERT ends the test at the first bad cell; EXPECT could report up to 12288 of them.
          ASSERT_LE(cell.size(), 2u) << x << ", " << y;
          // A cell of one colour is exempt, since all its pixels may show the colour paired with
          // black.
          if (r.Black >= 0 && cell.size() == 2) {
            ASSERT_TRUE(cell.count(r.Black)) << x << ", " << y;
          }
          used.insert(cell.begin(), cell.end());
        }
      // Two colours would satisfy every cell check, so a third shows that cells really choose
      // different pairs.
      EXPECT_GE(used.size(), 3u);
    }
}

TEST(SpecialistEngines, OneAndTwoProcessorsAgree) {
  const TBitmap32 picture = TestPattern(384, 256);
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
    // Only the cell method is set, so the MX engine runs in its default 16-colour mode.
    const auto edit = [&](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); };
    SetProcessorCount(1);
    TConversion one = ConvertWithMode(Mode("384x256 MX"), picture, edit);
    SetProcessorCount(2);
    TConversion two = ConvertWithMode(Mode("384x256 MX"), picture, edit);
    // The forced count outlives the conversions, so it is set back to 0 before the next round and
    // later tests.
    SetProcessorCount(0);
    // Indices are stricter than colours here: the same pixels must get the same palette entries
    // however the work is split.
    EXPECT_EQ(CompareIndices(*one.Preview, *two.Preview), "") << "V" << int(method) + 1;
  }
}

// Every test picture in every palette mode: "Black/white" writes the 12288-byte screen, the colour modes
// only the preview.
TEST(SpecialistTestPictures, EveryModeConvertsEveryTestPicture) {
  struct Row {
    const char *Mode;
    const char *PaletteMode;
    bool Screen;
  } rows[] = {{"384x256", "0", true},
              {"384x256", "6", false},
              {"384x256", "7", false},
              {"384x256 MX", "1", false},
              {"384x256 MX", "14", false}};
  for (const Row &r : rows)
    for (const std::string &picture : TestPictureNames()) {
      // 12288 bytes are 48 byte columns of 256 lines. The colour modes are checked against an
      // empty map, meaning no file is expected.
      const std::map<std::string, uintmax_t> screen = {{"sps", 12288}};
      EXPECT_EQ(CheckNativeFiles(
                    ConvertTestPicture("Specialist", r.Mode, {std::string("PaletteMode=") + r.PaletteMode}, picture),
                    r.Screen ? screen : std::map<std::string, uintmax_t>{}),
                "")
          << r.Mode << " " << r.PaletteMode << " " << picture;
    }
}
