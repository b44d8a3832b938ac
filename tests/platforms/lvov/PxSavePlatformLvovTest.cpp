// The Lvov palette port, the screen layout, the palette list and search and the two ".lvs" engines, and
// every file they write reopened through the registered readers.
#include "PxSavePlatformLvov.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPlatformLvov.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using TBytes = std::vector<uint8_t>;

// The larger of the two modes: 64 bytes per line and 256 lines, followed by the port byte.
const TPxDestEngineClass &LvovMode() {
  return RegisteredMode("Lvov", "256x256x2");
}

// The smaller mode: 50 bytes per line and 225 lines, followed by the port byte.
const TPxDestEngineClass &Lvov2Mode() {
  return RegisteredMode("Lvov", "200x225x2");
}

// The constants stand in the order that sorting produces in the tests below: port 127 decodes to
// White, Yellow, Magenta, Cyan and sorts to Magenta, Cyan, Yellow, White.
constexpr TPxStdRGBColor Black{0, 0, 0}, Blue{0, 0, 0xFF}, Red{0xFF, 0, 0}, Magenta{0xFF, 0, 0xFF}, Green{0, 0xFF, 0},
    Cyan{0, 0xFF, 0xFF}, Yellow{0xFF, 0xFF, 0}, White{0xFF, 0xFF, 0xFF};

// Copies the four decoded colours into a vector, so that a whole palette is compared at once.
// Unsorted, the position is the pixel value; sorted, it is only the display order and no longer
// matches the pixels.
std::vector<TPxStdRGBColor> Decoded(uint8_t APort, bool ASort) {
  TPxStdRGBColor colors[4];
  DecodeLvovPalettePort(colors, APort, ASort);
  return {colors, colors + 4};
}

// Restores the machine's processor count when a test ends.
struct TProcessors {
  explicit TProcessors(int32_t ACount) { SetProcessorCount(ACount); }
  // A count of 0 hands the choice back to the machine. Being in the destructor, this also happens
  // when a failed ASSERT leaves the scope early or an exception passes through.
  ~TProcessors() { SetProcessorCount(0); }
};

} // namespace

TEST(LvovPalettePort, Decoding) {
  // Port 0 yields Magenta for both value 0 and value 1, and sorting keeps the duplicate, so the
  // result has four entries even when fewer colours are distinct.
  struct Row {
    uint8_t Port;
    std::vector<TPxStdRGBColor> Unsorted, Sorted;
  } rows[] = {
      {15, {Black, Blue, Green, Red}, {Black, Blue, Red, Green}},
      {127, {White, Yellow, Magenta, Cyan}, {Magenta, Cyan, Yellow, White}},
      {0, {Magenta, Magenta, Green, Yellow}, {Magenta, Magenta, Green, Yellow}},
      {30, {Red, Blue, Yellow, Black}, {Black, Blue, Red, Yellow}},
      {94, {Magenta, Black, White, Blue}, {Black, Blue, Magenta, White}},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(Decoded(r.Port, false), r.Unsorted) << int(r.Port);
    EXPECT_EQ(Decoded(r.Port, true), r.Sorted) << int(r.Port);
  }
  // Bit 7 is not wired.
  for (int port = 0; port < 128; ++port)
    EXPECT_EQ(Decoded(static_cast<uint8_t>(port | 0x80), false), Decoded(static_cast<uint8_t>(port), false)) << port;

  TPxPalette256 palette;
  // An entry left over from before: the expected four colours below require FillLvovPalette to
  // replace the contents and not append to them.
  palette.AddRGB(1, 2, 3);
  const TPxStdRGBColor colors[4] = {Cyan, Black, White, Red};
  FillLvovPalette(colors, palette);
  // The colours keep the order they were passed in, Cyan first. Sorting belongs to the decoding
  // step, and doing it here would break the link between pixel value and entry.
  EXPECT_EQ(PaletteQuads(palette), (std::vector<uint32_t>{0x00FFFF, 0x000000, 0xFFFFFF, 0xFF0000}));
}

TEST(LvovPaletteList, CodesAndItemTexts) {
  EXPECT_EQ(LvovPortCodes[0], 15);
  EXPECT_EQ(LvovPortCodes[5], 94);
  EXPECT_EQ(LvovPortCodes[41], 127);
  // Two items with the same code would offer the same palette twice and make the search try it
  // twice.
  EXPECT_EQ(std::set<uint8_t>(LvovPortCodes, LvovPortCodes + LvovPortCodeCount).size(), 42u) << "no code twice";
  // Items count from 1 because 0 stands for Auto, so item 6 is LvovPortCodes[5] = 94. The text
  // names the sorted colours, although value 0 of port 94 is Magenta.
  EXPECT_EQ(LvovPaletteItemText(1), "Black/Blue/Red/Green (15)");
  EXPECT_EQ(LvovPaletteItemText(6), "Black/Blue/Magenta/White (94)");
  EXPECT_EQ(LvovPaletteItemText(42), "Magenta/Cyan/Yellow/White (127)");

  auto options = LvovMode().CreateOptions();
  TRecordingPanelBuilder builder;
  LvovMode().DeclareUI(builder, *options);
  // The recorded calls are compared as one list, so the order of the controls matters as much as
  // their arguments. Auto has to come before the 42 numbered items.
  std::vector<std::string> expected = {"AddPositionControls(0x4400)", "AddPaletteSeparator()", "AddPaletteIndexCombo()",
                                       "AddPaletteIndexItem(Auto, -)"};
  for (int32_t index = 1; index <= 42; ++index)
    expected.push_back("AddPaletteIndexItem(" + LvovPaletteItemText(index) + ", 4)");
  expected.insert(expected.end(),
                  {"AddResultPalette(4, 1, 1)", "AddPaletteIndexLabel()", "AddDitheringControls(0, 0)"});
  EXPECT_EQ(builder.Calls, expected);
}

TEST(LvovScreen, PixelBitsMirrorAndPort) {
  // Four pixels share a byte, so a line of 8 is 2 bytes and two lines with the port make 2 x 2 + 1
  // = 5.
  TBytes memory(LvovFileSize(8, 2), 0);
  ASSERT_EQ(memory.size(), 5u);
  TPxLvovScreen screen(8, 2, memory.data(), 0x5E);
  // The constructor already stores the port behind the pixels, before any pixel is set.
  EXPECT_EQ(memory[4], 0x5E);
  screen.SetPixel(0, 0, 1); // bit 3
  screen.SetPixel(1, 0, 2); // bit 6
  screen.SetPixel(2, 0, 3); // bits 5 and 1
  // Pixel k of a byte has its low bit at 3 - k and its high bit at 7 - k. The three writes
  // together give 6A, which shows that each leaves its neighbours' bits alone.
  EXPECT_EQ(memory[0], 0x08 | 0x40 | 0x22);
  EXPECT_EQ(screen.GetPixel(0, 0), 1);
  EXPECT_EQ(screen.GetPixel(1, 0), 2);
  EXPECT_EQ(screen.GetPixel(2, 0), 3);
  // Writing 0 must clear both bits of the pixel, 5 and 1, and turns 6A into 48. A method that only
  // sets bits would fail here.
  screen.SetPixel(2, 0, 0);
  EXPECT_EQ(memory[0], 0x48);
  screen.SetMirror(true);
  screen.SetPixel(0, 1, 3); // x 7: pixel 3 of byte 3, bits 4 and 0
  EXPECT_EQ(memory[3], 0x11);
  EXPECT_EQ(screen.GetPixel(0, 1), 3);
  // 256 x 256 / 4 + 1 = 16385 and 200 x 225 / 4 + 1 = 11251; the last byte is the port.
  EXPECT_EQ(TPxLvovScreen::GetFileSize(256, 256), 16385);
  EXPECT_EQ(TPxLvovScreen::GetFileSize(200, 225), 11251);
}

TEST(LvovEngine, OptionsAndWorkingPalette) {
  struct Row {
    const TPxDestEngineClass &Mode;
    int32_t Width, Height;
  } rows[] = {{Lvov2Mode(), 200, 225}, {LvovMode(), 256, 256}};
  for (const Row &r : rows) {
    auto options = r.Mode.CreateOptions();
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->GetHeight(), r.Height);
    options->SetWidth(100); // fixed
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->PixelAspect(), 14);
    EXPECT_EQ(options->PaletteType(), ptAuto);
    EXPECT_EQ(options->ErrorDiffusion(), 90);
    EXPECT_EQ(options->PaletteIndex(), 0);
    // With Auto the palette is not known until a picture has been searched, so the options show
    // none. Choosing an item fills it at once, as checked below.
    EXPECT_EQ(options->GetPalette().GetCount(), 0) << "Auto";
    {
      TPxOptionsUpdate update(*options);
      options->SetPaletteIndex(1);
    }
    // The working palette is in display order: red comes before green, although for port 15 green
    // is value 2 and red value 3.
    EXPECT_EQ(PaletteQuads(options->GetPalette()), (std::vector<uint32_t>{0x000000, 0x0000FF, 0xFF0000, 0x00FF00}));
    ExpectOSError(
        [&] {
          TPxOptionsUpdate update(*options);
          options->SetPaletteIndex(43);
        },
        87u, nullptr, "an index beyond the list");
  }
}

// The first item (port 15: black, blue, green, red): red is value 3, green value 2.  The sixth writes 0x5E.
TEST(LvovEngine, ChosenPortScreens) {
  // A picture of one palette colour gives one repeated byte: value 3 fills FF, value 2 F0, value 1
  // 0F and value 0 00. For item 6, port 94, white is value 2 and magenta value 0.
  struct Row {
    int32_t Index;
    uint32_t Color;
    uint8_t Fill, Port;
  } rows[] = {{1, 0xFFFF0000, 0xFF, 0x0F},
              {1, 0xFF00FF00, 0xF0, 0x0F},
              {1, 0xFF0000FF, 0x0F, 0x0F},
              {6, 0xFFFFFFFF, 0xF0, 0x5E},
              {6, 0xFFFF00FF, 0x00, 0x5E}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "item " << r.Index << ", colour " << std::hex << r.Color);
    TConversion c = ConvertWithMode(LvovMode(), FilledPicture(256, 256, r.Color),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteIndex(r.Index); });
    ASSERT_TRUE(c.Streams);
    ASSERT_EQ(c.Streams->Count(), 1);
    EXPECT_EQ(c.Streams->GetExtension(0), "lvs");
    // The port takes the place of the last fill byte, so the comparison covers the whole file and
    // not just a sample.
    TBytes expected(16385, r.Fill);
    expected.back() = r.Port;
    EXPECT_EQ(StreamBytes(c.Streams->GetStream(0)), expected);
    // After a conversion the options hold the port code and no longer the item number that was
    // set: item 1 reads back as 15 and item 6 as 94.
    EXPECT_EQ(c.Options->PaletteIndex(), r.Port);
    EXPECT_EQ(c.Options->SecondPaletteIndex(), -1);
  }
  // The result palette is sorted for display; the preview keeps the pixel values' order.
  TConversion c = ConvertWithMode(LvovMode(), TestPattern(256, 256),
                                  [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteIndex(1); });
  EXPECT_EQ(PaletteQuads(c.Options->GetPalette()), (std::vector<uint32_t>{0x000000, 0x0000FF, 0xFF0000, 0x00FF00}));
  EXPECT_EQ(PaletteQuads(c.Preview->Palette()), (std::vector<uint32_t>{0x000000, 0x0000FF, 0x00FF00, 0xFF0000}));
}

// "Auto" picks the same palette alone and on 3 or 16 processors: the search serially below 2 processors,
// in ranges on the pool from 2 on, the earlier range winning ties.
TEST(LvovEngine, AutoSearchSerialAndParallelAgree) {
  const TBitmap32 pattern = TestPattern(256, 256);
  TBytes serialFile;
  int32_t serialPort = 0;
  // One processor comes first, because its port and file are the reference for the two parallel
  // runs.
  for (int32_t processors : {1, 3, 16}) {
    TProcessors guard(processors);
    TConversion c = ConvertWithMode(LvovMode(), pattern);
    const TBytes file = StreamBytes(c.Streams->GetStream(0));
    if (processors == 1) {
      serialFile = file;
      serialPort = c.Options->PaletteIndex();
      // A conversion that left 0 here would still say Auto and not name the port it picked.
      EXPECT_NE(serialPort, 0);
    } else {
      EXPECT_EQ(c.Options->PaletteIndex(), serialPort) << processors << " processors";
      EXPECT_EQ(file, serialFile) << processors << " processors";
    }
  }

  // A white picture: every palette with white dithers it without error, and the first of them wins, also
  // when the others lie in earlier-finishing ranges.
  std::vector<int32_t> withWhite;
  // Collects item numbers, not port codes, since the search functions return item numbers as well.
  // Unsorted decoding is enough, as only the presence of white matters.
  for (int32_t index = 1; index <= LvovPortCodeCount; ++index) {
    const std::vector<TPxStdRGBColor> colors = Decoded(LvovPortCodes[index - 1], false);
    if (std::find(colors.begin(), colors.end(), White) != colors.end())
      withWhite.push_back(index);
  }
  // The range search at the end starts at the second such item, so there must be at least two.
  ASSERT_GE(withWhite.size(), 2u);
  TPxImage white(FilledPicture(256, 256, 0xFFFFFFFF));
  // The search functions are called directly here, without a conversion around them, so the test
  // fills the image's caches itself.
  white.CacheLinearAndLuminance();
  auto options = LvovMode().CreateOptions();
  EXPECT_EQ(TPxLvovEngine::FindBestPort(nullptr, white, *options), withWhite[0]);
  for (int32_t processors : {3, 16}) {
    TProcessors guard(processors);
    EXPECT_EQ(TPxLvovEngine::FindBestPortParallel(nullptr, white, *options), withWhite[0]) << processors;
  }
  TPxPalette256 palette;
  // Starts at a value the search cannot produce, so the 0.0 expected below proves that the error
  // was written.
  double error = -1;
  // The range starts behind the first white palette, so the second one has to win. The result is
  // its number in the whole list, not its offset within the range.
  EXPECT_EQ(TPxLvovEngine::SearchPortRange(nullptr, white, *options, palette, withWhite[1], 42, error), withWhite[1]);
  EXPECT_EQ(error, 0.0);
}

TEST(LvovEngine, CancelledSearchRaisesAbort) {
  // The flag is set before the search starts and is const, so the outcome does not depend on
  // timing. One processor covers the serial path, three the ranges on the pool.
  const std::atomic<uint8_t> cancel{1};
  TPxImage image(TestPattern(256, 256));
  image.CacheLinearAndLuminance();
  auto options = LvovMode().CreateOptions();
  for (int32_t processors : {1, 3}) {
    TProcessors guard(processors);
    EXPECT_THROW(TPxLvovEngine::FindBestPortParallel(&cancel, image, *options), EAbort) << processors;
  }
  EXPECT_THROW(TPxLvovEngine::FindBestPort(&cancel, image, *options), EAbort);
}

// Both modes' files open again with the preview's values and colours, in "Auto" and with a chosen item.
TEST(LvovEngine, WrittenFilesReopen) {
  struct Row {
    const TPxDestEngineClass &Mode;
    int32_t Width, Height, Index;
  } rows[] = {
      {LvovMode(), 256, 256, 0}, {LvovMode(), 256, 256, 17}, {Lvov2Mode(), 200, 225, 0}, {Lvov2Mode(), 200, 225, 42}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Width << " x " << r.Height << ", item " << r.Index);
    TConversion c = ConvertWithMode(r.Mode, TestPattern(r.Width, r.Height),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteIndex(r.Index); });
    const TBytes file = StreamBytes(c.Streams->GetStream(0));
    ASSERT_EQ(file.size(), static_cast<size_t>(LvovFileSize(r.Width, r.Height)));
    std::string reader;
    // No reader is named; the file is opened by the first one offered, and its name is returned to
    // prove that it is the Lvov reader.
    std::unique_ptr<TPxBitmap> read = ReopenFirst("picture.lvs", file, ptAuto, &reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(reader, "TPxLvovEngine");
    EXPECT_EQ(CompareIndices(*c.Preview, *read), "");
    // Both palettes are in the order of the pixel values. This must hold together with the equal
    // indices above, or the picture would reopen in swapped colours.
    EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(c.Preview->Palette()));
    // With Auto the test cannot know the port in advance. For a chosen item it is the code one
    // place lower in the list, so item 42 ends the file with 127.
    if (r.Index > 0) {
      EXPECT_EQ(file.back(), LvovPortCodes[r.Index - 1]);
    }
  }
}

// The file sizes of both modes as the developer tool converts a photo.
TEST(LvovTool, FileSizesOfEveryMode) {
  EXPECT_EQ(ToolConversionSizes("Lvov", "256x256x2", {}, "fruits.jpg"),
            (std::map<std::string, uintmax_t>{{"lvs", 16385}}));
  // The palette choice changes the value of the port byte but not the length of the file.
  EXPECT_EQ(ToolConversionSizes("Lvov", "200x225x2", {{"PaletteIndex", "3"}}, "fruits.jpg"),
            (std::map<std::string, uintmax_t>{{"lvs", 11251}}));
}
