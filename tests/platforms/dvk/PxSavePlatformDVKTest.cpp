/*
 * Converts pictures with the registered DVK KCGD mode and checks the options, the bytes of the
 * resulting "pic" stream and the picture read back from it. Convert applies a test's edit to the
 * default options and returns the streams, the preview and the final options together. The file
 * tests decode pixels through the registers at the end of the stream, while the round trip hands
 * the stream to the reader and compares with the preview. The last test runs whole conversions
 * from option strings and checks file sizes.
 */
#include "PxSavePlatformDVK.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformDVK.h"
#include "PxStreams.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char *Platform = "DVK KCGD";
constexpr const char *Mode = "400x240x4";

// A conversion of the platform's mode AMode with its default options changed by AEdit.
TConversion Convert(std::string_view AMode, const TBitmap32 &APicture,
                    const std::function<void(TPxDestEngineOptions &)> &AEdit = {}) {
  return ConvertWithMode(RegisteredMode(Platform, AMode), APicture, AEdit);
}

// Fresh options without a conversion, so the setters can be checked alone. The result of
// FindEngine is used unchecked, so Platform and Mode must name a registered engine.
std::unique_ptr<TPxDestEngineOptions> Options() {
  return PxDestEngineRegistry().FindEngine(Platform, Mode)->CreateOptions();
}

// Widths hold whole groups of four pixels; the board shows at most 400 x 240.
TEST(DvkOptions, DefaultsSizesAndStartingPalettes) {
  auto options = Options();
  EXPECT_EQ(options->PaletteType(), ptColoredEMUStudio);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_EQ(options->ErrorDiffusion(), 90);
  EXPECT_EQ(options->MaxColorCount(), 15);
  EXPECT_EQ(options->GetWidth(), 400);
  EXPECT_EQ(options->GetHeight(), 240);
  // Widths round up to a multiple of four, 1 to 4 and 397 to 400, but the screen limit wins: 401
  // gives 400, not 404.
  const struct { int32_t Typed, Stored; } widths[] = {{397, 400}, {1, 4}, {8, 8}, {401, 400}, {2048, 400}};
  for (const auto &w : widths) {
    options->SetWidth(w.Typed);
    EXPECT_EQ(options->GetWidth(), w.Stored) << w.Typed;
  }
  options->SetHeight(241);
  EXPECT_EQ(options->GetHeight(), 240);
  // First lists just the leading entries. The four greys are the four levels of the EMUStudio
  // palette type, and the RGB mode has no palette at all.
  const struct {
    TPxPaletteMode Mode;
    std::vector<uint32_t> First;
    int32_t Count;
  } modes[] = {{TPxPaletteMode::BlackWhite, {0x000000, 0xFFFFFF}, 2},
               {TPxPaletteMode::Gray, {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF}, 4},
               {TPxPaletteMode::Color, {0x000000, 0x800000}, 64},
               {TPxPaletteMode::RGB, {}, 0}};
  for (const auto &m : modes) {
    {
      // The inner block destroys the update object before the palette is read below.
      TPxOptionsUpdate update(*options);
      options->SetPaletteMode(m.Mode);
    }
    ASSERT_EQ(options->GetPalette().GetCount(), m.Count) << int(m.Mode);
    for (size_t i = 0; i < m.First.size(); ++i)
      EXPECT_EQ(options->GetPalette().GetRGBQuad(static_cast<int>(i)), m.First[i]) << int(m.Mode);
    // The master palette keeps all 64 colours in every mode, even when the working palette is
    // empty.
    EXPECT_EQ(options->GetMasterPalette().GetCount(), 64);
  }
}

// Four colours in the bottom-left group: the file's first pixel word holds them, leftmost in the top
// nibble, each a register that selects that colour.
TEST(DvkFile, FirstWordIsTheBottomLeftGroup) {
  TBitmap32 picture = FilledPicture(400, 240, 0xFF000000u | 0x000000);
  // Each channel is 0 or 0xFF, levels the EMUStudio palette has, so the colours can be compared
  // exactly.
  const uint32_t colors[4] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
  for (int32_t x = 0; x < 4; ++x)
    picture.SetPixel(x, 239, 0xFF000000u | colors[x]);
  // Without dithering, no error from neighbouring pixels can alter the four colours under test.
  TConversion c = Convert(Mode, picture, [](TPxDestEngineOptions &o) { o.SetDitherMethod(TPxDitherMethod::None); });
  const std::vector<uint8_t> file = StreamBytes(*c.Streams, "pic");
  ASSERT_EQ(file.size(), 48020u);
  EXPECT_EQ(file[0] | (file[1] << 8), 400);
  EXPECT_EQ(file[2] | (file[3] << 8), 240);
  auto palette = std::make_unique<TPxPalette256>();
  FillDvkPalette(ptColoredEMUStudio, *palette);
  // The 16 registers are the last bytes of the file, after the 4 header bytes and 240 lines of 200
  // bytes.
  const uint8_t *registers = file.data() + file.size() - 16;
  for (int32_t x = 0; x < 4; ++x) {
    // The word is low byte first; x = 0 shifts by 12 for the top nibble and x = 3 by 0 for the
    // lowest. The lookup goes through the register, so the test does not depend on which pixel
    // value a colour was given.
    const int32_t pixel = ((file[4] | (file[5] << 8)) >> (12 - 4 * x)) & 15;
    EXPECT_EQ(palette->GetRGBQuad(registers[pixel]), colors[x]) << x;
  }
  // The next line up is black.
  EXPECT_EQ(palette->GetRGBQuad(registers[(file[4 + 200 + 1] >> 4) & 15]), 0u);
}

// Registers follow the working colours; the rest stay 0.  More than 16 colours cannot reach the file.
TEST(DvkFile, RegistersAndTheColourLimit) {
  const TBitmap32 detail = TestPattern(400, 240);
  // The default limit of 15 colours leaves the last register unused. The pattern must be rich
  // enough to fill the limit, here and with 16 below.
  TConversion fifteen = Convert(Mode, detail);
  ASSERT_EQ(fifteen.Options->GetPalette().GetCount(), 15);
  EXPECT_EQ(StreamBytes(*fifteen.Streams, "pic").back(), 0) << "register 15";
  TConversion sixteen = Convert(Mode, detail, [](TPxDestEngineOptions &o) { o.SetMaxColorCount(16); });
  ASSERT_EQ(sixteen.Options->GetPalette().GetCount(), 16);
  // Index 0 is black in the DVK palette, so a nonzero register means a real colour was placed
  // there.
  EXPECT_NE(StreamBytes(*sixteen.Streams, "pic").back(), 0) << "register 15, the lightest colour";
  // A pixel has four bits and the file 16 registers, so 17 is the first count that cannot be
  // stored.
  for (int32_t count : {17, 20, 256})
    EXPECT_EQ(
        OSErrorCodeOf([&] { Convert(Mode, detail, [&](TPxDestEngineOptions &o) { o.SetMaxColorCount(count); }); }), 87u)
        << count;
  // A picture of few colours is still written under a larger limit.
  TConversion few = Convert(Mode, FilledPicture(400, 240, 0xFF000000u | 0x808080),
                            [](TPxDestEngineOptions &o) { o.SetMaxColorCount(40); });
  // The limit of 40 alone is no error: a flat grey picture needs no more than the 16 registers.
  EXPECT_EQ(StreamBytes(*few.Streams, "pic").size(), 48020u);
  EXPECT_EQ(OSErrorCodeOf(
                [&] { Convert(Mode, detail, [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::RGB); }); }),
            87u);
}

TEST(DvkRoundTrip, EveryModeOpensWithThePreviewedPicture) {
  // 120 is a multiple of four and both sides fit the screen, so the size is kept without rounding
  // or clamping.
  const TBitmap32 detail = TestPattern(120, 50);
  const struct {
    const char *Name;
    std::function<void(TPxDestEngineOptions &)> Set;
    TPxPaletteType Type;
  } cases[] = {
      {"colour", {}, ptColoredEMUStudio},
      {"colour, linear", [](TPxDestEngineOptions &o) { o.SetPaletteType(ptColoredLinear); }, ptColoredLinear},
      {"black and white", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::BlackWhite); },
       ptColoredEMUStudio},
      {"grey", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Gray); }, ptColoredEMUStudio},
      {"two greys",
       [](TPxDestEngineOptions &o) {
         o.SetPaletteMode(TPxPaletteMode::Gray);
         o.SetMaxColorCount(2);
       },
       ptColoredEMUStudio},
  };
  for (const auto &row : cases) {
    TConversion c = Convert(Mode, detail, [&](TPxDestEngineOptions &o) {
      o.SetWidth(detail.Width());
      o.SetHeight(detail.Height());
      // The first case has an empty function, and calling that would throw.
      if (row.Set)
        row.Set(o);
    });
    // The file holds the size, pixels and registers but no palette type, so the reader must be
    // told which one the writer used.
    std::unique_ptr<TPxBitmap> read =
        ReopenWith("picture.pic", StreamBytes(*c.Streams, "pic"), "TPxDVKEngine", row.Type);
    ASSERT_TRUE(read) << row.Name;
    // The preview is the reference, not the source picture, because the conversion has already
    // reduced the colours.
    EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true, .Values = true}), "") << row.Name;
  }
}

TEST(DvkTestPictures, FileSizes) {
  // A line takes two bytes for each group of four pixels: 256 pixels make 128 bytes, and width 41
  // rounds up to 11 groups, giving 22 * 30 + 20 = 680 bytes. Width 397 becomes 400 and keeps the
  // full height.
  const struct {
    std::vector<std::string> Options;
    uintmax_t Size;
  } cases[] = {
      // The 512x480 picture fitted to the screen keeps its shape: 256x240.
      {{}, 128 * 240 + 20},
      {{"PaletteMode=0", "PaletteType=27"}, 128 * 240 + 20},
      {{"LockDimension=1", "Width=397"}, 48020},
      {{"LockDimension=1", "Width=41", "Height=30", "PaletteMode=1"}, 11 * 2 * 30 + 20},
  };
  int run = 0;
  for (const auto &row : cases)
    EXPECT_EQ(CheckNativeFiles(ConvertTestPicture(Platform, Mode, row.Options, "fruits.jpg"), {{"pic", row.Size}}), "")
        << "case " << run++;
}

} // namespace
